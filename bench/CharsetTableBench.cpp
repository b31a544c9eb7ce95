// charset_table_bench: the table code page conversions on 1 MiB and 64 MiB
// of sample text (CharsetSamples.h), each next to references measured in
// the same binary on the same inputs:
//   DecodeTableCodePage 932 -> UTF-16, Japanese   vs ICU "windows-932", iconv "CP932"   (bar 2.0 each)
//   EncodeTableCodePage UTF-16 -> 932, Japanese   vs ICU, iconv                         (bar 2.0 each)
//   DecodeTableCodePage 1252 -> UTF-16, English and European vs ICU "windows-1252" (1.0),
//                                                    iconv "WINDOWS-1252" (2.0)
//   EncodeTableCodePage UTF-16 -> 1252, the same
//   1252 both ways, English and European      vs simdutf convert_latin1_to_utf16le /
//                                                    convert_utf16le_to_latin1, in each
//                                                    implementation of SimdutfReference.h
//                                                    (bar 0.8); it decodes the same bytes as
//                                                    Latin-1 and encodes what that gives,
//                                                    which has as many units outside ASCII
//   English decoded through 932                   vs the same text through 1252         (bar 0.8)
//   the first use of 936 (unpack, decompress, insert 23,943 records, derive
//   the fast path)                                vs the bare bzip2 decompression of
//                                                    its payload                          (bar 0.5)
// The size named is that of the input (code page bytes for a decoding,
// UTF-16 for an encoding; SizedText.h), and every benchmark converts its
// texts in turn (InTurn.h), each one's output checked before the timing
// against the text's other form (simdutf's against the Latin-1 reading of
// the bytes; OutputCheck.h). ICU converts with ucnv_toUChars /
// ucnv_fromUChars, iconv and simdutf into a block allocated once; ours
// appends to a DataBuffer grown by the conversions that check it and
// cleared (not freed) between calls. The references' blocks come from the
// library's allocator and are touched before the timing (QvBlock.h). After
// the run a summary prints, per pair, reference median / our median against
// its bar; each conversion's "ours" line appears there against every
// reference. Measure in an optimized build (the native preset) with
// scripts/bench.
#include <benchmark/benchmark.h>
#include <bzlib.h>
#if QV_SYSTEM_REFERENCES
#include "SystemConverters.h"
#endif

#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "CharsetSamples.h"
#include "InTurn.h"
#include "OutputCheck.h"
#include "QvBlock.h"
#include "RatioReporter.h"
#include "SimdutfReference.h"
#include "SizedText.h"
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
using qvbench::SizedText;
using qvbench::TextRun;
using qvsample::Script;

constexpr uint32_t kUtf16 = 1200;

// The runs of a text as Latin-1 reads its code page bytes: each byte widened
// to a unit. simdutf's Latin-1 routes decode the bytes to these units and
// encode these units to the bytes.
struct Latin1Runs {
  explicit Latin1Runs(const std::vector<TextRun>& runs) {
    const uint8_t* first = runs.front().bytes;
    size_t end = 0;
    for (const TextRun& r : runs) end = std::max(end, static_cast<size_t>(r.bytes - first) + r.byteCount);
    units.reserve(2 * end);
    for (size_t i = 0; i < end; ++i) {
      units.push_back(first[i]);
      units.push_back(0);
    }
    for (const TextRun& r : runs) {
      this->runs.push_back({units.data() + 2 * (r.bytes - first), 2 * r.byteCount, r.bytes, r.byteCount});
    }
  }
  Bytes units;
  std::vector<TextRun> runs;
};

// One conversion's inputs, sized by its input.
struct Sample {
  std::string label;  // "Decode1252/european/1MiB"
  uint32_t codePage;
  bool decode;
  std::unique_ptr<SizedText> text;
  std::unique_ptr<Latin1Runs> latin1;  // 1252 only
  const std::vector<TextRun>& Runs() const { return text->Runs(); }
};

std::unique_ptr<Sample> MakeSample(Script script, uint32_t codePage, bool decode, size_t size) {
  auto s = std::make_unique<Sample>();
  s->label = (decode ? "Decode" : "Encode") + std::to_string(codePage) + "/" + qvsample::ScriptName(script) + "/" +
             std::to_string(size >> 20) + "MiB";
  s->codePage = codePage;
  s->decode = decode;
  s->text = std::make_unique<SizedText>(script, 7, decode ? codePage : kUtf16, size, codePage);
  if (codePage == 1252) s->latin1 = std::make_unique<Latin1Runs>(s->Runs());
  return s;
}

// A conversion's input and what it has to write.
const uint8_t* In(bool decode, const TextRun& r) { return decode ? r.bytes : r.units; }
size_t InSize(bool decode, const TextRun& r) { return decode ? r.byteCount : r.unitBytes; }
const uint8_t* Out(bool decode, const TextRun& r) { return decode ? r.units : r.bytes; }
size_t OutSize(bool decode, const TextRun& r) { return decode ? r.unitBytes : r.byteCount; }

auto Turns(bool decode, const std::vector<TextRun>& runs) {
  return qvbench::InTurn(runs, [decode](const TextRun& r) { return InSize(decode, r); });
}

// --- ours ---------------------------------------------------------------

bool Ours(const Sample& s, const TextRun& r, DataBuffer& out) {
  out.Clear();
  const auto length = static_cast<uint32_t>(InSize(s.decode, r));
  return s.decode ? DecodeTableCodePage(s.codePage, r.bytes, length, out)
                  : EncodeTableCodePage(s.codePage, r.units, length, out);
}

// The references' blocks are made and touched before the timing (QvBlock.h):
// ours is grown by the conversions that check it.
void MeasureOurs(benchmark::State& state, const std::string& name, const Sample& s) {
  DataBuffer out;
  for (const TextRun& r : s.Runs()) {
    Ours(s, r, out);
    qvbench::RequireSameOutput(name, Out(s.decode, r), OutSize(s.decode, r), out.Data(), out.Size());
  }
  auto turns = Turns(s.decode, s.Runs());
  for (auto _ : state) benchmark::DoNotOptimize(Ours(s, turns.Next(), out));
  turns.Report(state);
}

// --- the references -----------------------------------------------------

// A reference's conversion of one input into `out` (`room` bytes): the
// bytes it wrote.
using Run = std::function<size_t(const TextRun& r, uint8_t* out, size_t room)>;

void MeasureReference(benchmark::State& state, const std::string& name, bool decode,
                      const std::vector<TextRun>& runs, const Run& run) {
  size_t room = 16;
  for (const TextRun& r : runs) room = std::max(room, OutSize(decode, r) + 16);
  QvBlock<uint8_t> out(room);
  for (const TextRun& r : runs) {
    qvbench::RequireSameOutput(name, Out(decode, r), OutSize(decode, r), out.data(), run(r, out.data(), room));
  }
  auto turns = Turns(decode, runs);
  for (auto _ : state) {
    benchmark::DoNotOptimize(run(turns.Next(), out.data(), room));
    benchmark::ClobberMemory();
  }
  turns.Report(state);
}

#if QV_SYSTEM_REFERENCES
const char* IcuName(uint32_t codePage) { return codePage == 932 ? "windows-932" : "windows-1252"; }

Run Icu(const Sample& s) {
  UErrorCode status = U_ZERO_ERROR;
  auto cnv = std::shared_ptr<UConverter>(ucnv_open(IcuName(s.codePage), &status), ucnv_close);
  if (U_FAILURE(status)) qvbench::FailBenchmark(s.label + "/icu", std::string("ICU has no converter ") + IcuName(s.codePage));
  const bool decode = s.decode;
  return [cnv, decode](const TextRun& r, uint8_t* out, size_t room) {
    return qvbench::IcuConvert(cnv.get(), decode, r, out, room);
  };
}

const char* IconvName(uint32_t codePage) { return codePage == 932 ? "CP932" : "WINDOWS-1252"; }

Run Iconv(const Sample& s) {
  const char* page = IconvName(s.codePage);
  const std::string name = s.label + "/iconv";
  auto cd = s.decode ? qvbench::OpenIconv("UTF-16LE", page, name) : qvbench::OpenIconv(page, "UTF-16LE", name);
  const bool decode = s.decode;
  return [cd, decode](const TextRun& r, uint8_t* out, size_t room) {
    return qvbench::IconvConvert(cd, In(decode, r), InSize(decode, r), out, room);
  };
}
#endif  // QV_SYSTEM_REFERENCES

// simdutf's Latin-1 routes (0 for an input they refuse, which the check
// then reports).
Run Simdutf(bool decode, const simdutf::implementation& simdutf) {
  return [decode, &simdutf](const TextRun& r, uint8_t* out, size_t) -> size_t {
    if (decode) {
      return 2 * simdutf.convert_latin1_to_utf16le(reinterpret_cast<const char*>(r.bytes), r.byteCount,
                                                   reinterpret_cast<char16_t*>(out));
    }
    return simdutf.convert_utf16le_to_latin1(reinterpret_cast<const char16_t*>(r.units), r.unitBytes / 2,
                                             reinterpret_cast<char*>(out));
  };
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

std::string Register(const std::string& name, std::function<void(benchmark::State&, const std::string&)> measure) {
  benchmark::RegisterBenchmark(name.c_str(), [measure, name](benchmark::State& state) { measure(state, name); })
      ->Unit(benchmark::kMillisecond);
  return name;
}

std::string RegisterOurs(const Sample& s) {
  return Register(s.label + "/ours", [&s](benchmark::State& state, const std::string& n) { MeasureOurs(state, n, s); });
}

std::string RegisterReference(const std::string& name, bool decode, const std::vector<TextRun>& runs, Run run) {
  return Register(name, [decode, &runs, run](benchmark::State& state, const std::string& n) {
    MeasureReference(state, n, decode, runs, run);
  });
}

// Ours on one sample against ICU and iconv where the build has them (the
// native one), and against each simdutf implementation's Latin-1 route on
// 1252.
void RegisterAgainstReferences(RatioReporter& reporter, const Sample& s, double icuBar, double iconvBar) {
  const std::string ours = RegisterOurs(s);
#if QV_SYSTEM_REFERENCES
  reporter.AddPair(ours, RegisterReference(s.label + "/icu", s.decode, s.Runs(), Icu(s)), icuBar);
  reporter.AddPair(ours, RegisterReference(s.label + "/iconv", s.decode, s.Runs(), Iconv(s)), iconvBar);
#endif
  if (!s.latin1) return;
  for (const SimdutfReference& simdutf : SimdutfReferences()) {
    reporter.AddPair(ours, RegisterReference(s.label + "/" + simdutf.label, s.decode, s.latin1->runs,
                                             Simdutf(s.decode, *simdutf.implementation)),
                     0.8);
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
    for (bool decode : {true, false}) {
      RegisterAgainstReferences(reporter, *samples.emplace_back(MakeSample(Script::kJapanese, 932, decode, size)), 2.0,
                                2.0);
      for (Script script : {Script::kEnglish, Script::kEuropean}) {
        RegisterAgainstReferences(reporter, *samples.emplace_back(MakeSample(script, 1252, decode, size)), 1.0, 2.0);
      }
    }
    // English through 932 against the same text through 1252.
    const Sample& english932 = *samples.emplace_back(MakeSample(Script::kEnglish, 932, true, size));
    reporter.AddPair(RegisterOurs(english932), "Decode1252/english/" + std::to_string(size / kMiB) + "MiB/ours", 0.8);
  }
  benchmark::RegisterBenchmark("FirstUse936/ours", OursFirstUse936)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("FirstUse936/bzip2", Bzip2Payload936)->Unit(benchmark::kMillisecond);
  reporter.AddPair("FirstUse936/ours", "FirstUse936/bzip2", 0.5);

  return reporter.RunAndSummarize();
}
