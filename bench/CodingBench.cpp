// coding_bench: ContentCoding on 1 MiB and 64 MiB of random bytes and of
// English text, each operation next to a reference measured in the same
// binary on the same input:
//   EncodeBase64 (line length 72, CR LF)    vs OpenSSL's EVP_EncodeBlock (no line breaks),
//                                              simdutf's binary_to_base64 (no line breaks; bar 0.8)
//   DecodeBase64 of our line-broken text    vs EVP_DecodeBlock on the same text unbroken,
//                                              simdutf's base64_to_binary on the same
//                                              line-broken text (it skips white space)
//   EncodeQuotedPrintable, DecodeQuotedPrintable vs ReferenceCoding, the plain
//                                              byte-at-a-time rendering of the same rules
// Encoders write into a buffer that is filled once before the timing and
// then cleared, not reallocated, between iterations, as EVP_EncodeBlock
// writes into one fixed block. DecodeBase64 returns a new block each time;
// the decoding references are measured both into one reused block and into
// a new block per call. simdutf runs in each implementation of
// SimdutfReference.h; OpenSSL is the native build's only
// (QV_SYSTEM_REFERENCES). Every reference's block comes from the library's
// allocator (QvBlock.h), as ours do. After the run a summary prints
// reference median / our median per pair. Measure in an optimized build (the native preset) with
// --benchmark_repetitions=10.
#include <benchmark/benchmark.h>
#if QV_SYSTEM_REFERENCES
#include <openssl/evp.h>
#endif

#include <functional>
#include <iostream>
#include <random>
#include <utility>

#include "CodingInput.h"
#include "QvBlock.h"
#include "RatioReporter.h"
#include "SimdutfReference.h"
#include "ReferenceCoding.h"
#include "SampleText.h"
#include "coding/ContentCoding.h"
#include "core/Memory.h"
#include "core/StringBuffer.h"

namespace {

using Benchmark = std::function<void(benchmark::State&, const CodingInput&)>;

void Measured(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void OursEncodeBase64(benchmark::State& state, const CodingInput& in) {
  const ContentCoding coding;
  StringBuffer out;
  coding.EncodeBase64(in.raw.data(), in.raw.size(), out);  // its block is touched, as EVP's vector is
  for (auto _ : state) {
    out.Clear();
    coding.EncodeBase64(in.raw.data(), in.raw.size(), out);
    benchmark::DoNotOptimize(out.GetText());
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

#if QV_SYSTEM_REFERENCES
void OpenSslEncodeBase64(benchmark::State& state, const CodingInput& in) {
  QvBlock<unsigned char> out(in.base64Flat.size() + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), in.raw.data(), static_cast<int>(in.raw.size())));
    benchmark::ClobberMemory();
  }
  Measured(state, in.raw.size());
}

size_t EvpDecodedSize(const CodingInput& in) { return in.base64Flat.size() / 4 * 3 + 3; }

int EvpDecode(const CodingInput& in, unsigned char* out) {
  return EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(in.base64Flat.data()),
                         static_cast<int>(in.base64Flat.size()));
}

// EVP_DecodeBlock into one block used again and again.
void OpenSslDecodeBase64(benchmark::State& state, const CodingInput& in) {
  QvBlock<unsigned char> out(EvpDecodedSize(in));
  for (auto _ : state) {
    benchmark::DoNotOptimize(EvpDecode(in, out.data()));
    benchmark::ClobberMemory();
  }
  Measured(state, in.raw.size());
}

// EVP_DecodeBlock into a new block each time, as DecodeBase64 hands one
// back: above glibc's largest mmap threshold (32 MiB) every new block
// arrives as fresh pages, which cost a fault each on first touch.
void OpenSslDecodeBase64NewBlock(benchmark::State& state, const CodingInput& in) {
  for (auto _ : state) {
    QvBlock<unsigned char> out(EvpDecodedSize(in), QvBlock<unsigned char>::kFresh);
    benchmark::DoNotOptimize(EvpDecode(in, out.data()));
    benchmark::ClobberMemory();
  }
  Measured(state, in.raw.size());
}
#endif  // QV_SYSTEM_REFERENCES

void SimdutfEncodeBase64(benchmark::State& state, const CodingInput& in, const simdutf::implementation& simdutf) {
  QvBlock<char> out(simdutf.base64_length_from_binary(in.raw.size()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        simdutf.binary_to_base64(reinterpret_cast<const char*>(in.raw.data()), in.raw.size(), out.data()));
    benchmark::ClobberMemory();
  }
  Measured(state, in.raw.size());
}

bool SimdutfDecode(const CodingInput& in, const simdutf::implementation& simdutf, QvBlock<char>& out) {
  const simdutf::result result = simdutf.base64_to_binary(in.base64.data(), in.base64.size(), out.data());
  return result.error == simdutf::error_code::SUCCESS && result.count == in.raw.size();
}

size_t SimdutfDecodedSize(const CodingInput& in, const simdutf::implementation& simdutf) {
  return simdutf.maximal_binary_length_from_base64(in.base64.data(), in.base64.size());
}

// base64_to_binary into one block used again and again; a text it rejects
// ends the benchmark with an error rather than a time.
void SimdutfDecodeBase64(benchmark::State& state, const CodingInput& in, const simdutf::implementation& simdutf) {
  QvBlock<char> out(SimdutfDecodedSize(in, simdutf));
  for (auto _ : state) {
    if (!SimdutfDecode(in, simdutf, out)) {
      state.SkipWithError("simdutf did not decode the text");
      break;
    }
    benchmark::ClobberMemory();
  }
  Measured(state, in.raw.size());
}

// base64_to_binary into a new block each time, as DecodeBase64 hands one back.
void SimdutfDecodeBase64NewBlock(benchmark::State& state, const CodingInput& in,
                                 const simdutf::implementation& simdutf) {
  for (auto _ : state) {
    QvBlock<char> out(SimdutfDecodedSize(in, simdutf), QvBlock<char>::kFresh);
    if (!SimdutfDecode(in, simdutf, out)) {
      state.SkipWithError("simdutf did not decode the text");
      break;
    }
    benchmark::ClobberMemory();
  }
  Measured(state, in.raw.size());
}

// One simdutf implementation's form of a measurement.
using SimdutfBenchmark = void (*)(benchmark::State&, const CodingInput&, const simdutf::implementation&);

Benchmark WithSimdutf(SimdutfBenchmark run, const simdutf::implementation& simdutf) {
  return [run, &simdutf](benchmark::State& state, const CodingInput& in) { run(state, in, simdutf); };
}

template <class Coding>
void EncodeQuotedPrintable(benchmark::State& state, const CodingInput& in) {
  const Coding coding;
  StringBuffer out;
  coding.EncodeQuotedPrintable(in.raw.data(), in.raw.size(), out);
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

std::string BenchmarkName(const CodingInput& in, const char* operation, const char* who) {
  return std::string(operation) + "/" + in.label + "/" + who;
}

// The inputs outlive the run and are captured by reference (the variadic
// RegisterBenchmark would copy them).
void Register(const std::string& name, Benchmark run, const CodingInput& in) {
  benchmark::RegisterBenchmark(name.c_str(), [run, &in](benchmark::State& state) { run(state, in); })
      ->Unit(benchmark::kMillisecond);
}

// Registers ours for an operation; RegisterAgainst then adds the references
// the summary compares it with.
void RegisterOurs(const CodingInput& in, const char* operation, Benchmark ours) {
  Register(BenchmarkName(in, operation, "ours"), std::move(ours), in);
}

void RegisterAgainst(RatioReporter& reporter, const CodingInput& in, const char* operation, const std::string& label,
                     Benchmark reference, double bar) {
  const std::string referenceName = BenchmarkName(in, operation, label.c_str());
  Register(referenceName, std::move(reference), in);
  reporter.AddPair(BenchmarkName(in, operation, "ours"), referenceName, bar);
}

// Each simdutf implementation's form of a measurement against ours.
void RegisterAgainstSimdutf(RatioReporter& reporter, const CodingInput& in, const char* operation,
                            SimdutfBenchmark run, const char* suffix, double bar) {
  for (const SimdutfReference& simdutf : SimdutfReferences()) {
    RegisterAgainst(reporter, in, operation, simdutf.label + suffix, WithSimdutf(run, *simdutf.implementation), bar);
  }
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

  PrintSimdutfReferences(std::cout);
  RatioReporter reporter;
  for (const CodingInput& in : inputs) {
    const double qpBar = in.label.rfind("english", 0) == 0 ? 3.0 : 1.5;
    RegisterOurs(in, "EncodeBase64", OursEncodeBase64);
#if QV_SYSTEM_REFERENCES
    RegisterAgainst(reporter, in, "EncodeBase64", "openssl", OpenSslEncodeBase64, 1.0);
#endif
    RegisterAgainstSimdutf(reporter, in, "EncodeBase64", SimdutfEncodeBase64, "", 0.8);
    RegisterOurs(in, "DecodeBase64", OursDecodeBase64);
#if QV_SYSTEM_REFERENCES
    RegisterAgainst(reporter, in, "DecodeBase64", "openssl", OpenSslDecodeBase64, 1.0);
    RegisterAgainst(reporter, in, "DecodeBase64", "openssl-new-block", OpenSslDecodeBase64NewBlock, 1.0);
#endif
    RegisterAgainstSimdutf(reporter, in, "DecodeBase64", SimdutfDecodeBase64, "", 1.0);
    RegisterAgainstSimdutf(reporter, in, "DecodeBase64", SimdutfDecodeBase64NewBlock, "-new-block", 1.0);
    RegisterOurs(in, "EncodeQuotedPrintable", EncodeQuotedPrintable<ContentCoding>);
    RegisterAgainst(reporter, in, "EncodeQuotedPrintable", "reference", EncodeQuotedPrintable<ReferenceCoding>, qpBar);
    RegisterOurs(in, "DecodeQuotedPrintable", DecodeQuotedPrintable<ContentCoding>);
    RegisterAgainst(reporter, in, "DecodeQuotedPrintable", "reference", DecodeQuotedPrintable<ReferenceCoding>, qpBar);
  }
  return reporter.RunAndSummarize();
}
