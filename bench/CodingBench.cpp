// coding_bench: ContentCoding on 1 MiB and 64 MiB of random bytes and of
// English text, each operation next to a reference measured in the same
// binary on the same input:
//   EncodeBase64 (line length 72, CR LF)    vs OpenSSL's EVP_EncodeBlock (no line breaks)
//   DecodeBase64 of our line-broken text    vs EVP_DecodeBlock on the same text unbroken
//   EncodeQuotedPrintable, DecodeQuotedPrintable vs ReferenceCoding, the plain
//                                              byte-at-a-time rendering of the same rules
// Encoders write into a buffer that is cleared, not reallocated, between
// iterations, as EVP_EncodeBlock writes into one fixed block; decoders
// return a new block each time (ours allocate it, EVP_DecodeBlock is given
// one). After the run a summary prints reference median / our median per
// pair. Measure in an optimized build (the native preset) with
// --benchmark_repetitions=10.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <iostream>
#include <random>

#include "CodingInput.h"
#include "RatioReporter.h"
#include "ReferenceCoding.h"
#include "SampleText.h"
#include "coding/ContentCoding.h"
#include "core/Memory.h"
#include "core/StringBuffer.h"

namespace {

using Benchmark = void (*)(benchmark::State&, const CodingInput&);

void Measured(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void OursEncodeBase64(benchmark::State& state, const CodingInput& in) {
  const ContentCoding coding;
  StringBuffer out;
  for (auto _ : state) {
    out.Clear();
    coding.EncodeBase64(in.raw.data(), in.raw.size(), out);
    benchmark::DoNotOptimize(out.GetText());
  }
  Measured(state, in.raw.size());
}

void OpenSslEncodeBase64(benchmark::State& state, const CodingInput& in) {
  std::vector<unsigned char> out(in.base64Flat.size() + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), in.raw.data(), static_cast<int>(in.raw.size())));
    benchmark::ClobberMemory();
  }
  Measured(state, in.raw.size());
}

void OursDecodeBase64(benchmark::State& state, const CodingInput& in) {
  for (auto _ : state) {
    uint32_t count = 0;
    uint8_t* block = ContentCoding::DecodeBase64(in.base64.data(), in.base64.size(), &count);
    benchmark::DoNotOptimize(block);
    QvFree(block);
  }
  Measured(state, in.raw.size());
}

void OpenSslDecodeBase64(benchmark::State& state, const CodingInput& in) {
  std::vector<unsigned char> out(in.base64Flat.size() / 4 * 3 + 3);
  const auto* text = reinterpret_cast<const unsigned char*>(in.base64Flat.data());
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), text, static_cast<int>(in.base64Flat.size())));
    benchmark::ClobberMemory();
  }
  Measured(state, in.raw.size());
}

template <class Coding>
void EncodeQuotedPrintable(benchmark::State& state, const CodingInput& in) {
  const Coding coding;
  StringBuffer out;
  for (auto _ : state) {
    out.Clear();
    coding.EncodeQuotedPrintable(in.raw.data(), in.raw.size(), out);
    benchmark::DoNotOptimize(out.GetText());
  }
  Measured(state, in.raw.size());
}

template <class Coding>
void DecodeQuotedPrintable(benchmark::State& state, const CodingInput& in) {
  for (auto _ : state) {
    uint32_t count = 0;
    uint8_t* block = Coding::DecodeQuotedPrintable(in.quotedPrintable.data(), in.quotedPrintable.size(), &count);
    benchmark::DoNotOptimize(block);
    QvFree(block);
  }
  Measured(state, in.raw.size());
}

void RegisterPair(RatioReporter& reporter, const CodingInput& in, const char* operation, Benchmark ours,
                  const char* referenceLabel, Benchmark reference, double bar) {
  const std::string prefix = std::string(operation) + "/" + in.label + "/";
  const std::string oursName = prefix + "ours";
  const std::string referenceName = prefix + referenceLabel;
  // The inputs outlive the run; capture them by reference (the variadic form would copy them).
  benchmark::RegisterBenchmark(oursName.c_str(), [ours, &in](benchmark::State& state) { ours(state, in); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(referenceName.c_str(),
                               [reference, &in](benchmark::State& state) { reference(state, in); })
      ->Unit(benchmark::kMillisecond);
  reporter.AddPair(oursName, referenceName, bar);
}

std::vector<uint8_t> RandomBytes(size_t size) {
  std::mt19937_64 generator(20240601);
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(generator() >> 56);
  return bytes;
}

std::vector<uint8_t> EnglishBytes(size_t size) {
  const std::string text = qvsample::EnglishText(7, size);
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  constexpr size_t kMiB = 1024 * 1024;
  std::vector<CodingInput> inputs;
  for (size_t size : {1 * kMiB, 64 * kMiB}) {
    const std::string suffix = "/" + std::to_string(size / kMiB) + "MiB";
    inputs.push_back(MakeCodingInput("random" + suffix, RandomBytes(size)));
    inputs.push_back(MakeCodingInput("english" + suffix, EnglishBytes(size)));
  }

  RatioReporter reporter;
  for (const CodingInput& in : inputs) {
    const double qpBar = in.label.rfind("english", 0) == 0 ? 3.0 : 1.5;
    RegisterPair(reporter, in, "EncodeBase64", OursEncodeBase64, "openssl", OpenSslEncodeBase64, 1.0);
    RegisterPair(reporter, in, "DecodeBase64", OursDecodeBase64, "openssl", OpenSslDecodeBase64, 1.0);
    RegisterPair(reporter, in, "EncodeQuotedPrintable", EncodeQuotedPrintable<ContentCoding>, "reference",
                 EncodeQuotedPrintable<ReferenceCoding>, qpBar);
    RegisterPair(reporter, in, "DecodeQuotedPrintable", DecodeQuotedPrintable<ContentCoding>, "reference",
                 DecodeQuotedPrintable<ReferenceCoding>, qpBar);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bool allMet = reporter.PrintSummary(std::cout);
  benchmark::Shutdown();
  return allMet ? 0 : 2;
}
