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
// Every benchmark codes its inputs in turn (InTurn.h: several of the size
// named, from different seeds), each one's output checked before the
// timing: ours when the inputs are made (CodingInput.h), the references'
// against them (OutputCheck.h). Encoders write into a buffer that is filled
// by those checks and then cleared, not reallocated, between calls, as
// EVP_EncodeBlock writes into one fixed block. DecodeBase64 returns a new block each time;
// the decoding references are measured both into one reused block and into
// a new block per call. simdutf runs in each implementation of
// SimdutfReference.h; OpenSSL is the native build's only
// (QV_SYSTEM_REFERENCES). Every reference's block comes from the library's
// allocator (QvBlock.h), as ours do. After the run a summary prints
// reference median / our median per pair. Measure in an optimized build (the native preset) with
// scripts/bench.
#include <benchmark/benchmark.h>
#if QV_SYSTEM_REFERENCES
#include <openssl/evp.h>
#endif

#include <algorithm>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "CodingInput.h"
#include "InTurn.h"
#include "OutputCheck.h"
#include "QvBlock.h"
#include "RatioReporter.h"
#include "SimdutfReference.h"
#include "ReferenceCoding.h"
#include "SampleText.h"
#include "coding/ContentCoding.h"
#include "core/Memory.h"
#include "core/StringBuffer.h"
#include "objects/ClsQvData.h"

namespace {

using Inputs = std::vector<CodingInput>;
using Benchmark = std::function<void(benchmark::State&, const std::string& name, const Inputs&)>;

// Hands out the inputs in turn, counting their raw bytes.
auto Turns(const Inputs& inputs) {
  return qvbench::InTurn(inputs, [](const CodingInput& in) { return in.raw.size(); });
}

void RequireDecoded(const std::string& name, const CodingInput& in, QvBlock<char>& out, size_t count) {
  qvbench::RequireSameOutput(name, in.raw.data(), in.raw.size(), out.data(), count);
}

// A decoder's blocks: each holds the input's raw bytes.
template <class Decode>
void MeasureDecoder(benchmark::State& state, const std::string& name, const Inputs& inputs, Decode decode) {
  qvbench::MeasureBlocksInTurn(
      state, name, inputs, [](const CodingInput& in) { return in.raw.size(); }, decode,
      [](const CodingInput& in) -> const std::vector<uint8_t>& { return in.raw; });
}

void OursEncodeBase64(benchmark::State& state, const std::string&, const Inputs& inputs) {
  const ContentCoding coding;
  StringBuffer out;
  for (const CodingInput& in : inputs) coding.EncodeBase64(in.raw.data(), in.raw.size(), out);  // checked when made
  auto turns = Turns(inputs);
  for (auto _ : state) {
    const CodingInput& in = turns.Next();
    out.Clear();
    coding.EncodeBase64(in.raw.data(), in.raw.size(), out);
    benchmark::DoNotOptimize(out.GetText());
  }
  turns.Report(state);
}

void OursDecodeBase64(benchmark::State& state, const std::string& name, const Inputs& inputs) {
  MeasureDecoder(state, name, inputs, [](const CodingInput& in, uint32_t& count) {
    return ContentCoding::DecodeBase64(in.base64.data(), in.base64.size(), &count);
  });
}

// A text as a BSTR, made before the timing (the texts are ASCII: one unit a
// character), freed with the benchmark.
class TextBstrs {
 public:
  TextBstrs(const Inputs& inputs, const std::string CodingInput::*text) {
    for (const CodingInput& in : inputs) {
      const std::string& t = in.*text;
      BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(t.size()));
      for (size_t k = 0; k < t.size(); ++k) b[k] = static_cast<OLECHAR>(static_cast<unsigned char>(t[k]));
      bstrs_.push_back(b);
    }
  }
  ~TextBstrs() {
    for (BSTR b : bstrs_) SysFreeString(b);
  }
  TextBstrs(const TextBstrs&) = delete;
  TextBstrs& operator=(const TextBstrs&) = delete;
  BSTR operator[](size_t k) const { return bstrs_[k]; }

 private:
  std::vector<BSTR> bstrs_;
};

// The object's content, empty when it cannot be read.
std::vector<uint8_t> ContentOf(const ClsQvData& data) {
  std::vector<uint8_t> bytes;
  VARIANT content;
  VariantInit(&content);
  void* at = nullptr;
  if (data.GetBinary(&content) && content.vt == (VT_ARRAY | VT_UI1) &&
      SUCCEEDED(SafeArrayAccessData(content.parray, &at))) {
    bytes.assign(static_cast<const uint8_t*>(at), static_cast<const uint8_t*>(at) + data.NumBytes());
    SafeArrayUnaccessData(content.parray);
  }
  VariantClear(&content);
  return bytes;
}

// A QvData member that loads a coded text, as the DLL runs it: one object
// loads the inputs in turn, the way a script decodes one text after
// another, from BSTRs made before the timing.
void OursLoad(benchmark::State& state, const std::string& name, const Inputs& inputs,
              bool (ClsQvData::*load)(BSTR), const std::string CodingInput::*text) {
  const TextBstrs texts(inputs, text);
  ClsQvData data;
  for (size_t k = 0; k < inputs.size(); ++k) {
    (data.*load)(texts[k]);  // a failure leaves a content that differs
    qvbench::RequireSameOutput(name, inputs[k].raw, ContentOf(data));
  }
  auto turns = Turns(inputs);
  for (auto _ : state) benchmark::DoNotOptimize((data.*load)(texts[&turns.Next() - inputs.data()]));
  turns.Report(state);
}

Benchmark Loading(bool (ClsQvData::*load)(BSTR), const std::string CodingInput::*text) {
  return [load, text](benchmark::State& state, const std::string& name, const Inputs& inputs) {
    OursLoad(state, name, inputs, load, text);
  };
}

// The most bytes a reference writes for any of the inputs.
size_t MostOf(const Inputs& inputs, const std::function<size_t(const CodingInput&)>& size) {
  size_t most = 0;
  for (const CodingInput& in : inputs) most = std::max(most, size(in));
  return most;
}

#if QV_SYSTEM_REFERENCES
int EvpEncode(const CodingInput& in, unsigned char* out) {
  return EVP_EncodeBlock(out, in.raw.data(), static_cast<int>(in.raw.size()));
}

void OpenSslEncodeBase64(benchmark::State& state, const std::string& name, const Inputs& inputs) {
  QvBlock<unsigned char> out(MostOf(inputs, [](const CodingInput& in) { return in.base64Flat.size() + 1; }));
  for (const CodingInput& in : inputs) {
    const int written = EvpEncode(in, out.data());
    qvbench::RequireSameOutput(name, in.base64Flat.data(), in.base64Flat.size(), out.data(),
                               static_cast<size_t>(std::max(written, 0)));
  }
  auto turns = Turns(inputs);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EvpEncode(turns.Next(), out.data()));
    benchmark::ClobberMemory();
  }
  turns.Report(state);
}

size_t EvpDecodedSize(const CodingInput& in) { return in.base64Flat.size() / 4 * 3 + 3; }

int EvpDecode(const CodingInput& in, unsigned char* out) {
  return EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(in.base64Flat.data()),
                         static_cast<int>(in.base64Flat.size()));
}

// EVP_DecodeBlock counts the bytes of the padding's groups too: the text's
// bytes are the first of them.
void RequireEvpDecoded(const std::string& name, const CodingInput& in, const unsigned char* out) {
  const int written = EvpDecode(in, const_cast<unsigned char*>(out));
  const size_t count = written < 0 ? 0 : std::min(static_cast<size_t>(written), in.raw.size());
  qvbench::RequireSameOutput(name, in.raw.data(), in.raw.size(), out, count);
}

// EVP_DecodeBlock into one block used again and again.
void OpenSslDecodeBase64(benchmark::State& state, const std::string& name, const Inputs& inputs) {
  QvBlock<unsigned char> out(MostOf(inputs, EvpDecodedSize));
  for (const CodingInput& in : inputs) RequireEvpDecoded(name, in, out.data());
  auto turns = Turns(inputs);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EvpDecode(turns.Next(), out.data()));
    benchmark::ClobberMemory();
  }
  turns.Report(state);
}

// EVP_DecodeBlock into a new block each time, as DecodeBase64 hands one
// back: above glibc's largest mmap threshold (32 MiB) every new block
// arrives as fresh pages, which cost a fault each on first touch.
void OpenSslDecodeBase64NewBlock(benchmark::State& state, const std::string& name, const Inputs& inputs) {
  for (const CodingInput& in : inputs) {
    QvBlock<unsigned char> out(EvpDecodedSize(in), QvBlock<unsigned char>::kFresh);
    RequireEvpDecoded(name, in, out.data());
  }
  auto turns = Turns(inputs);
  for (auto _ : state) {
    const CodingInput& in = turns.Next();
    QvBlock<unsigned char> out(EvpDecodedSize(in), QvBlock<unsigned char>::kFresh);
    benchmark::DoNotOptimize(EvpDecode(in, out.data()));
    benchmark::ClobberMemory();
  }
  turns.Report(state);
}
#endif  // QV_SYSTEM_REFERENCES

void SimdutfEncodeBase64(benchmark::State& state, const std::string& name, const Inputs& inputs,
                         const simdutf::implementation& simdutf) {
  auto encode = [&simdutf](const CodingInput& in, char* out) {
    return simdutf.binary_to_base64(reinterpret_cast<const char*>(in.raw.data()), in.raw.size(), out);
  };
  QvBlock<char> out(MostOf(inputs, [&](const CodingInput& in) { return simdutf.base64_length_from_binary(in.raw.size()); }));
  for (const CodingInput& in : inputs) {
    qvbench::RequireSameOutput(name, in.base64Flat.data(), in.base64Flat.size(), out.data(), encode(in, out.data()));
  }
  auto turns = Turns(inputs);
  for (auto _ : state) {
    benchmark::DoNotOptimize(encode(turns.Next(), out.data()));
    benchmark::ClobberMemory();
  }
  turns.Report(state);
}

// base64_to_binary on our line-broken text (it skips white space): the
// bytes it wrote, 0 for a text it rejects.
size_t SimdutfDecode(const std::string& text, const simdutf::implementation& simdutf, char* out) {
  const simdutf::result result = simdutf.base64_to_binary(text.data(), text.size(), out);
  return result.error == simdutf::error_code::SUCCESS ? result.count : 0;
}

size_t SimdutfDecode(const CodingInput& in, const simdutf::implementation& simdutf, char* out) {
  return SimdutfDecode(in.base64, simdutf, out);
}

size_t SimdutfDecodedSize(const CodingInput& in, const simdutf::implementation& simdutf) {
  return simdutf.maximal_binary_length_from_base64(in.base64.data(), in.base64.size());
}

// base64_to_binary of one form of the text into one block used again and again.
void SimdutfDecodeIntoOneBlock(benchmark::State& state, const std::string& name, const Inputs& inputs,
                               const simdutf::implementation& simdutf, const std::string CodingInput::*text) {
  auto decode = [&simdutf, text](const CodingInput& in, char* out) {
    return SimdutfDecode(in.*text, simdutf, out);
  };
  QvBlock<char> out(MostOf(inputs, [&](const CodingInput& in) { return SimdutfDecodedSize(in, simdutf); }));
  for (const CodingInput& in : inputs) RequireDecoded(name, in, out, decode(in, out.data()));
  auto turns = Turns(inputs);
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode(turns.Next(), out.data()));
    benchmark::ClobberMemory();
  }
  turns.Report(state);
}

void SimdutfDecodeBase64(benchmark::State& state, const std::string& name, const Inputs& inputs,
                         const simdutf::implementation& simdutf) {
  SimdutfDecodeIntoOneBlock(state, name, inputs, simdutf, &CodingInput::base64);
}

void SimdutfDecodeBase64Unbroken(benchmark::State& state, const std::string& name, const Inputs& inputs,
                                 const simdutf::implementation& simdutf) {
  SimdutfDecodeIntoOneBlock(state, name, inputs, simdutf, &CodingInput::base64Flat);
}

// base64_to_binary into a new block each time, as DecodeBase64 hands one back.
void SimdutfDecodeBase64NewBlock(benchmark::State& state, const std::string& name, const Inputs& inputs,
                                 const simdutf::implementation& simdutf) {
  for (const CodingInput& in : inputs) {
    QvBlock<char> out(SimdutfDecodedSize(in, simdutf), QvBlock<char>::kFresh);
    RequireDecoded(name, in, out, SimdutfDecode(in, simdutf, out.data()));
  }
  auto turns = Turns(inputs);
  for (auto _ : state) {
    const CodingInput& in = turns.Next();
    QvBlock<char> out(SimdutfDecodedSize(in, simdutf), QvBlock<char>::kFresh);
    benchmark::DoNotOptimize(SimdutfDecode(in, simdutf, out.data()));
    benchmark::ClobberMemory();
  }
  turns.Report(state);
}

// One simdutf implementation's form of a measurement.
using SimdutfBenchmark = void (*)(benchmark::State&, const std::string&, const Inputs&,
                                  const simdutf::implementation&);

Benchmark WithSimdutf(SimdutfBenchmark run, const simdutf::implementation& simdutf) {
  return [run, &simdutf](benchmark::State& state, const std::string& name, const Inputs& inputs) {
    run(state, name, inputs, simdutf);
  };
}

// Ours is checked against the reference when the inputs are made; the
// reference's output is checked here against that.
template <class Coding>
void EncodeQuotedPrintable(benchmark::State& state, const std::string& name, const Inputs& inputs) {
  const Coding coding;
  StringBuffer out;
  for (const CodingInput& in : inputs) {
    out.Clear();
    coding.EncodeQuotedPrintable(in.raw.data(), in.raw.size(), out);
    qvbench::RequireSameOutput(name, in.quotedPrintable.data(), in.quotedPrintable.size(), out.GetText(),
                               out.Length());
  }
  auto turns = Turns(inputs);
  for (auto _ : state) {
    const CodingInput& in = turns.Next();
    out.Clear();
    coding.EncodeQuotedPrintable(in.raw.data(), in.raw.size(), out);
    benchmark::DoNotOptimize(out.GetText());
  }
  turns.Report(state);
}

template <class Coding>
void DecodeQuotedPrintable(benchmark::State& state, const std::string& name, const Inputs& inputs) {
  MeasureDecoder(state, name, inputs, [](const CodingInput& in, uint32_t& count) {
    return Coding::DecodeQuotedPrintable(in.quotedPrintable.data(), in.quotedPrintable.size(), &count);
  });
}

std::string BenchmarkName(const Inputs& inputs, const char* operation, const char* who) {
  return std::string(operation) + "/" + inputs.front().label + "/" + who;
}

// The inputs outlive the run and are captured by reference (the variadic
// RegisterBenchmark would copy them).
void Register(const std::string& name, Benchmark run, const Inputs& inputs) {
  benchmark::RegisterBenchmark(name.c_str(), [run, name, &inputs](benchmark::State& state) {
    run(state, name, inputs);
  })->Unit(benchmark::kMillisecond);
}

// Registers ours for an operation; RegisterAgainst then adds the references
// the summary compares it with.
void RegisterOurs(const Inputs& inputs, const char* operation, Benchmark ours) {
  Register(BenchmarkName(inputs, operation, "ours"), std::move(ours), inputs);
}

void RegisterAgainst(RatioReporter& reporter, const Inputs& inputs, const char* operation, const std::string& label,
                     Benchmark reference, double bar) {
  const std::string referenceName = BenchmarkName(inputs, operation, label.c_str());
  Register(referenceName, std::move(reference), inputs);
  reporter.AddPair(BenchmarkName(inputs, operation, "ours"), referenceName, bar);
}

// Each simdutf implementation's form of a measurement against ours.
void RegisterAgainstSimdutf(RatioReporter& reporter, const Inputs& inputs, const char* operation,
                            SimdutfBenchmark run, const char* suffix, double bar) {
  for (const SimdutfReference& simdutf : SimdutfReferences()) {
    RegisterAgainst(reporter, inputs, operation, simdutf.label + suffix, WithSimdutf(run, *simdutf.implementation),
                    bar);
  }
}

std::vector<uint8_t> RandomBytes(uint32_t seed, size_t size) {
  std::mt19937_64 generator(20240601 + seed);
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(generator() >> 56);
  return bytes;
}

std::vector<uint8_t> EnglishBytes(uint32_t seed, size_t size) {
  const std::string text = qvsample::EnglishText(7 + seed, size);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The inputs of one label in turn (InTurn.h).
Inputs MakeInputs(const std::string& label, size_t size,
                  std::vector<uint8_t> (*bytes)(uint32_t seed, size_t size)) {
  Inputs inputs;
  for (size_t seed = 0; seed < qvbench::InputsInTurn(size); ++seed) {
    inputs.push_back(MakeCodingInput(label, bytes(static_cast<uint32_t>(seed), size)));
  }
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  constexpr size_t kMiB = 1024 * 1024;
  std::vector<Inputs> labels;
  for (size_t size : {1 * kMiB, 64 * kMiB}) {
    const std::string suffix = "/" + std::to_string(size / kMiB) + "MiB";
    labels.push_back(MakeInputs("random" + suffix, size, RandomBytes));
    labels.push_back(MakeInputs("english" + suffix, size, EnglishBytes));
  }

  PrintSimdutfReferences(std::cout);
  RatioReporter reporter;
  for (const Inputs& in : labels) {
    const double qpBar = in.front().label.rfind("english", 0) == 0 ? 3.0 : 1.5;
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
    // The members the DLL runs, against the best decoding there is: into
    // one block used again.
    RegisterOurs(in, "LoadBase64", Loading(&ClsQvData::LoadBase64, &CodingInput::base64));
    RegisterOurs(in, "LoadBase64Unbroken", Loading(&ClsQvData::LoadBase64, &CodingInput::base64Flat));
    for (const SimdutfReference& simdutf : SimdutfReferences()) {
      reporter.AddPair(BenchmarkName(in, "LoadBase64", "ours"), BenchmarkName(in, "DecodeBase64", simdutf.label.c_str()),
                       0.8);
      const std::string unbroken = BenchmarkName(in, "DecodeBase64Unbroken", simdutf.label.c_str());
      Register(unbroken, WithSimdutf(SimdutfDecodeBase64Unbroken, *simdutf.implementation), in);
      reporter.AddPair(BenchmarkName(in, "LoadBase64Unbroken", "ours"), unbroken, 0.8);
    }
    RegisterOurs(in, "EncodeQuotedPrintable", EncodeQuotedPrintable<ContentCoding>);
    RegisterAgainst(reporter, in, "EncodeQuotedPrintable", "reference", EncodeQuotedPrintable<ReferenceCoding>, qpBar);
    RegisterOurs(in, "DecodeQuotedPrintable", DecodeQuotedPrintable<ContentCoding>);
    RegisterAgainst(reporter, in, "DecodeQuotedPrintable", "reference", DecodeQuotedPrintable<ReferenceCoding>, qpBar);
    RegisterOurs(in, "LoadQuotedPrintable", Loading(&ClsQvData::LoadQuotedPrintable, &CodingInput::quotedPrintable));
    reporter.AddPair(BenchmarkName(in, "LoadQuotedPrintable", "ours"),
                     BenchmarkName(in, "DecodeQuotedPrintable", "reference"), qpBar);
  }
  return reporter.RunAndSummarize();
}
