// charset_table_bench: the table code page conversions on 1 MiB and 64 MiB
// of sample text (CharsetSamples.h), each next to references measured in
// the same binary on the same input:
//   DecodeTableCodePage 932 -> UTF-16, Japanese   vs ICU "windows-932", iconv "CP932"   (bar 2.0 each)
//   EncodeTableCodePage UTF-16 -> 932, Japanese   vs ICU, iconv                         (bar 2.0 each)
//   DecodeTableCodePage 1252 -> UTF-16, English and European vs ICU "windows-1252" (1.0),
//                                                    iconv "WINDOWS-1252" (2.0)
//   EncodeTableCodePage UTF-16 -> 1252, the same
//   1252 both ways, English and European      vs simdutf convert_latin1_to_utf16le /
//                                                    convert_utf16le_to_latin1, in each
//                                                    implementation of SimdutfReference.h
//                                                    (bar 0.8); it encodes the text as
//                                                    Latin-1 reads the 1252 bytes, which
//                                                    has as many units outside ASCII
//   English decoded through 932                   vs the same text through 1252         (bar 0.8)
//   the first use of 936 (unpack, decompress, insert 23,943 records, derive
//   the fast path)                                vs the bare bzip2 decompression of
//                                                    its payload                          (bar 0.5)
// ICU converts with ucnv_toUChars/ucnv_fromUChars into a block allocated
// once; ours appends to a DataBuffer grown by one conversion before the
// timing and cleared (not freed) between iterations; iconv and simdutf
// convert into a block allocated once. The references' blocks come from the
// library's allocator and are touched before the timing (QvBlock.h). After the run a
// summary prints, per pair, reference median / our median against its bar;
// each conversion's "ours" line appears twice there, against ICU first and
// iconv second.
// Measure in an optimized build (the native preset) with
// --benchmark_repetitions=10.
#include <benchmark/benchmark.h>
#include <bzlib.h>
#if QV_SYSTEM_REFERENCES
#include <iconv.h>
#include <unicode/ucnv.h>
#endif

#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "CharsetSamples.h"
#include "QvBlock.h"
#include "RatioReporter.h"
#include "SimdutfReference.h"
#include "charset/TableCodePages.h"
#include "charset/TableDecoder.h"
#include "charset/TableRegistry.h"
#include "coding/BuiltinTables.h"
#include "coding/ContentCoding.h"
#include "core/DataBuffer.h"
#include "core/Memory.h"
#include "core/StringBuffer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qvsample::Script;

// One text in UTF-16LE and in the code page under test.
struct Sample {
  std::string label;
  uint32_t codePage;
  Bytes units;  // UTF-16LE
  Bytes bytes;  // code page bytes
  std::u16string latin1Units;  // the code page bytes read as Latin-1
};

Sample MakeSample(Script script, uint32_t codePage, size_t size) {
  Sample s;
  s.label = std::string(qvsample::ScriptName(script)) + "/" + std::to_string(size >> 20) + "MiB";
  s.codePage = codePage;
  const std::u16string text = qvsample::SampleUtf16(script, 7, size / 2);
  for (char16_t unit : text) {
    s.units.push_back(static_cast<uint8_t>(unit));
    s.units.push_back(static_cast<uint8_t>(unit >> 8));
  }
  DataBuffer out;
  if (!EncodeTableCodePage(codePage, s.units.data(), static_cast<uint32_t>(s.units.size()), out)) {
    std::cerr << "sample " << s.label << " is not all in code page " << codePage << "\n";
    std::exit(1);
  }
  s.bytes.assign(out.Data(), out.Data() + out.Size());
  s.latin1Units.assign(s.bytes.begin(), s.bytes.end());
  return s;
}

void Measured(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// --- ours ---------------------------------------------------------------

// The references' blocks are made and touched before the timing (QvBlock.h):
// ours is grown by one conversion before it too.
void OursDecode(benchmark::State& state, const Sample& s) {
  DataBuffer out;
  DecodeTableCodePage(s.codePage, s.bytes.data(), static_cast<uint32_t>(s.bytes.size()), out);
  for (auto _ : state) {
    out.Clear();
    benchmark::DoNotOptimize(DecodeTableCodePage(s.codePage, s.bytes.data(), static_cast<uint32_t>(s.bytes.size()), out));
  }
  Measured(state, s.bytes.size());
}

void OursEncode(benchmark::State& state, const Sample& s) {
  DataBuffer out;
  EncodeTableCodePage(s.codePage, s.units.data(), static_cast<uint32_t>(s.units.size()), out);
  for (auto _ : state) {
    out.Clear();
    benchmark::DoNotOptimize(EncodeTableCodePage(s.codePage, s.units.data(), static_cast<uint32_t>(s.units.size()), out));
  }
  Measured(state, s.units.size());
}

#if QV_SYSTEM_REFERENCES
// --- ICU ----------------------------------------------------------------

const char* IcuName(uint32_t codePage) { return codePage == 932 ? "windows-932" : "windows-1252"; }

struct IcuConverter {
  explicit IcuConverter(uint32_t codePage) {
    UErrorCode status = U_ZERO_ERROR;
    cnv = ucnv_open(IcuName(codePage), &status);
    if (U_FAILURE(status)) {
      std::cerr << "ICU has no converter " << IcuName(codePage) << "\n";
      std::exit(1);
    }
  }
  ~IcuConverter() { ucnv_close(cnv); }
  UConverter* cnv;
};

void IcuDecode(benchmark::State& state, const Sample& s) {
  IcuConverter icu(s.codePage);
  QvBlock<UChar> out(s.bytes.size() + 16);
  for (auto _ : state) {
    UErrorCode status = U_ZERO_ERROR;
    benchmark::DoNotOptimize(ucnv_toUChars(icu.cnv, out.data(), static_cast<int32_t>(out.size()),
                                           reinterpret_cast<const char*>(s.bytes.data()),
                                           static_cast<int32_t>(s.bytes.size()), &status));
    benchmark::ClobberMemory();
  }
  Measured(state, s.bytes.size());
}

void IcuEncode(benchmark::State& state, const Sample& s) {
  IcuConverter icu(s.codePage);
  QvBlock<char> out(s.units.size() + 16);
  std::vector<UChar> units(s.units.size() / 2);
  std::memcpy(units.data(), s.units.data(), s.units.size());
  for (auto _ : state) {
    UErrorCode status = U_ZERO_ERROR;
    benchmark::DoNotOptimize(ucnv_fromUChars(icu.cnv, out.data(), static_cast<int32_t>(out.size()), units.data(),
                                             static_cast<int32_t>(units.size()), &status));
    benchmark::ClobberMemory();
  }
  Measured(state, s.units.size());
}

// --- iconv --------------------------------------------------------------

const char* IconvName(uint32_t codePage) { return codePage == 932 ? "CP932" : "WINDOWS-1252"; }

void IconvRun(benchmark::State& state, const char* to, const char* from, const Bytes& in, size_t outSize) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv has no such converter");
    return;
  }
  QvBlock<char> out(outSize);
  for (auto _ : state) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inp = reinterpret_cast<char*>(const_cast<uint8_t*>(in.data()));
    size_t inLeft = in.size();
    char* outp = out.data();
    size_t outLeft = out.size();
    benchmark::DoNotOptimize(iconv(cd, &inp, &inLeft, &outp, &outLeft));
    benchmark::ClobberMemory();
  }
  iconv_close(cd);
  Measured(state, in.size());
}

void IconvDecode(benchmark::State& state, const Sample& s) {
  IconvRun(state, "UTF-16LE", IconvName(s.codePage), s.bytes, 2 * s.bytes.size() + 16);
}

void IconvEncode(benchmark::State& state, const Sample& s) {
  IconvRun(state, IconvName(s.codePage), "UTF-16LE", s.units, s.units.size() + 16);
}
#endif  // QV_SYSTEM_REFERENCES

// --- simdutf (Latin-1) ---------------------------------------------------

void SimdutfDecode(benchmark::State& state, const Sample& s, const simdutf::implementation& simdutf) {
  QvBlock<char16_t> out(s.bytes.size());
  for (auto _ : state) {
    const size_t written =
        simdutf.convert_latin1_to_utf16le(reinterpret_cast<const char*>(s.bytes.data()), s.bytes.size(), out.data());
    if (written != s.bytes.size()) {
      state.SkipWithError("simdutf did not convert the whole text");
      break;
    }
    benchmark::DoNotOptimize(written);
    benchmark::ClobberMemory();
  }
  Measured(state, s.bytes.size());
}

void SimdutfEncode(benchmark::State& state, const Sample& s, const simdutf::implementation& simdutf) {
  QvBlock<char> out(s.latin1Units.size());
  for (auto _ : state) {
    const size_t written = simdutf.convert_utf16le_to_latin1(s.latin1Units.data(), s.latin1Units.size(), out.data());
    if (written != s.latin1Units.size()) {
      state.SkipWithError("simdutf did not convert the whole text");
      break;
    }
    benchmark::DoNotOptimize(written);
    benchmark::ClobberMemory();
  }
  Measured(state, s.latin1Units.size() * 2);
}

// --- the first use of 936 -----------------------------------------------

// 936's compressed block, Base64-decoded once.
struct PackedBlock {
  PackedBlock() {
    StringBuffer text;
    AppendPackedText(*FindBuiltinTable(936), text);
    uint32_t count = 0;
    uint8_t* decoded = ContentCoding::DecodeBase64(text.GetText() + 1, text.Length() - 1, &count);
    block.assign(decoded, decoded + count);
    QvFree(decoded);
    payloadLength = block[4] | block[5] << 8 | block[6] << 16 | static_cast<uint32_t>(block[7]) << 24;
  }
  Bytes block;
  uint32_t payloadLength;
};

void OursFirstUse936(benchmark::State& state) {
  const TableCodePageInfo& info = *TableRegistry::Find(936);
  for (auto _ : state) {
    const TableDecoder* table = TableRegistry::BuildDecoder(info);
    benchmark::DoNotOptimize(table);
    // A first use builds; the teardown is no part of it.
    state.PauseTiming();
    delete table;
    state.ResumeTiming();
  }
}

void Bzip2Payload936(benchmark::State& state) {
  const PackedBlock packed;
  QvBlock<char> out(packed.payloadLength + 20);
  for (auto _ : state) {
    unsigned int outLength = static_cast<unsigned int>(out.size());
    benchmark::DoNotOptimize(BZ2_bzBuffToBuffDecompress(out.data(), &outLength,
                                                        reinterpret_cast<char*>(const_cast<uint8_t*>(packed.block.data() + 8)),
                                                        static_cast<unsigned int>(packed.block.size() - 8), 0, 0));
  }
}

// --- registration -------------------------------------------------------

using Run = void (*)(benchmark::State&, const Sample&);

std::string Register(const std::string& name, Run run, const Sample& s) {
  benchmark::RegisterBenchmark(name.c_str(), [run, &s](benchmark::State& state) { run(state, s); })
      ->Unit(benchmark::kMillisecond);
  return name;
}

// Ours on one sample in one direction, against ICU and iconv where the
// build has them (the native one).
void RegisterAgainstReferences(RatioReporter& reporter, const Sample& s, bool decode, double icuBar, double iconvBar) {
  const std::string what = (decode ? "Decode" : "Encode") + std::to_string(s.codePage) + "/" + s.label;
  const std::string ours = Register(what + "/ours", decode ? OursDecode : OursEncode, s);
#if QV_SYSTEM_REFERENCES
  reporter.AddPair(ours, Register(what + "/icu", decode ? IcuDecode : IcuEncode, s), icuBar);
  reporter.AddPair(ours, Register(what + "/iconv", decode ? IconvDecode : IconvEncode, s), iconvBar);
#endif
}

// Ours on a 1252 sample against each simdutf implementation's Latin-1
// conversion in the same direction.
void RegisterAgainstSimdutf(RatioReporter& reporter, const Sample& s, bool decode) {
  const std::string what = (decode ? "Decode" : "Encode") + std::to_string(s.codePage) + "/" + s.label;
  for (const SimdutfReference& simdutf : SimdutfReferences()) {
    const simdutf::implementation& implementation = *simdutf.implementation;
    const std::string name = what + "/" + simdutf.label;
    benchmark::RegisterBenchmark(name.c_str(), [&s, decode, &implementation](benchmark::State& state) {
      (decode ? SimdutfDecode : SimdutfEncode)(state, s, implementation);
    })->Unit(benchmark::kMillisecond);
    reporter.AddPair(what + "/ours", name, 0.8);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  constexpr size_t kMiB = 1024 * 1024;
  std::vector<std::unique_ptr<Sample>> samples;
  PrintSimdutfReferences(std::cout);
  RatioReporter reporter;
  for (size_t size : {1 * kMiB, 64 * kMiB}) {
    const Sample& japanese = *samples.emplace_back(std::make_unique<Sample>(MakeSample(Script::kJapanese, 932, size)));
    RegisterAgainstReferences(reporter, japanese, true, 2.0, 2.0);
    RegisterAgainstReferences(reporter, japanese, false, 2.0, 2.0);
    for (Script script : {Script::kEnglish, Script::kEuropean}) {
      const Sample& latin = *samples.emplace_back(std::make_unique<Sample>(MakeSample(script, 1252, size)));
      RegisterAgainstReferences(reporter, latin, true, 1.0, 2.0);
      RegisterAgainstSimdutf(reporter, latin, true);
      RegisterAgainstReferences(reporter, latin, false, 1.0, 2.0);
      RegisterAgainstSimdutf(reporter, latin, false);
    }
    // English through 932 against the same text through 1252.
    const Sample& english932 = *samples.emplace_back(std::make_unique<Sample>(MakeSample(Script::kEnglish, 932, size)));
    const std::string through932 = Register("Decode932/english/" + std::to_string(size / kMiB) + "MiB/ours", OursDecode, english932);
    reporter.AddPair(through932, "Decode1252/english/" + std::to_string(size / kMiB) + "MiB/ours", 0.8);
  }
  benchmark::RegisterBenchmark("FirstUse936/ours", OursFirstUse936)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("FirstUse936/bzip2", Bzip2Payload936)->Unit(benchmark::kMillisecond);
  reporter.AddPair("FirstUse936/ours", "FirstUse936/bzip2", 0.5);

  return reporter.RunAndSummarize();
}
