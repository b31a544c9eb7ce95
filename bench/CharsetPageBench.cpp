// charset_page_bench: the single-byte table code pages in both directions
// on 1 MiB of text in each page's own script (PageText.h), each next to
// references measured in the same binary on the same input:
//   DecodePAGE (page -> UTF-16LE)  at each vector level the CPU has vs the
//                                     scalar level (bar 1.0); at the highest
//                                     level vs ICU (bar 1.0)
//   EncodePAGE (UTF-16LE -> page)  the same
// 28591 and 1252 are also set against simdutf's Latin-1 routes
// (convert_latin1_to_utf16le, convert_utf16le_to_latin1, the validating
// form; bar 0.8) in each implementation of SimdutfReference.h. 1252 runs on
// the European text of CharsetSamples.h (with the euro sign, quotation
// marks, œ, Š); simdutf decodes the same bytes as Latin-1, and since it
// cannot encode what Latin-1 lacks, its encoding runs on the 28591 text
// (of the same size), which it all has.
// The levels are chosen with the test hook, as the tests choose them; the
// scalar level is what the engine ran on every machine before its vector
// kernels. The size named is that of the input (page bytes for a decoding,
// UTF-16 for an encoding), and every benchmark converts its texts in turn
// (InTurn.h), each one's output checked before the timing (OutputCheck.h).
// Ours appends to a DataBuffer cleared (not freed) between calls; ICU
// converts with ucnv_toUChars/ucnv_fromUChars into a block allocated once.
// Measure in an optimized build (the native preset) with scripts/bench.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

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
#include "PageText.h"
#include "QvBlock.h"
#include "RatioReporter.h"
#include "SimdutfReference.h"
#include "charset/EncodingConvert.h"
#include "charset/TableCodePages.h"
#include "core/DataBuffer.h"
#include "core/VectorLevel.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One input of a benchmark and what it has to give.
struct Text {
  Bytes in;
  Bytes out;
};

struct Page {
  uint32_t codePage;
  const char* icuName;
  std::vector<Text> decode;  // page bytes -> UTF-16LE
  std::vector<Text> encode;  // UTF-16LE -> page bytes
  std::vector<Text> latin1Decode;  // the decoding as Latin-1 reads the same bytes
};

Bytes Decoded(uint32_t codePage, const Bytes& bytes) {
  DataBuffer units;
  if (!DecodeTableCodePage(codePage, bytes.data(), static_cast<uint32_t>(bytes.size()), units)) {
    std::cerr << "sample text of " << codePage << " does not decode\n";
    std::exit(1);
  }
  return Bytes(units.Data(), units.Data() + units.Size());
}

// `size` bytes of the page's text for a seed: PageText's, or (`european`)
// the European sample text of CharsetSamples.h in the page.
Bytes PageBytes(uint32_t codePage, uint32_t seed, size_t size, bool european) {
  if (!european) return qvsample::PageText(codePage, seed, size);
  const std::u16string text = qvsample::SampleUtf16(qvsample::Script::kEuropean, seed, size);
  DataBuffer bytes;
  EncodingConvert().Convert(1200, codePage, reinterpret_cast<const uint8_t*>(text.data()),
                            static_cast<uint32_t>(text.size() * 2), bytes);
  return Bytes(bytes.Data(), bytes.Data() + bytes.Size());
}

Bytes Latin1Units(const Bytes& bytes) {
  Bytes units;
  for (uint8_t b : bytes) {
    units.push_back(b);
    units.push_back(0);
  }
  return units;
}

// The page's texts in turn (InTurn.h), sized by each direction's input.
std::unique_ptr<Page> MakePage(uint32_t codePage, const char* icuName, size_t size, bool european) {
  auto page = std::make_unique<Page>();
  page->codePage = codePage;
  page->icuName = icuName;
  for (size_t i = 0; i < qvbench::InputsInTurn(size); ++i) {
    const auto seed = static_cast<uint32_t>(11 + i);
    const Bytes bytes = PageBytes(codePage, seed, size, european);
    page->decode.push_back({bytes, Decoded(codePage, bytes)});
    page->latin1Decode.push_back({bytes, Latin1Units(bytes)});
    const Bytes half = PageBytes(codePage, seed, size / 2, european);
    page->encode.push_back({Decoded(codePage, half), half});
  }
  return page;
}

size_t MostOut(const std::vector<Text>& texts) {
  size_t most = 0;
  for (const Text& t : texts) most = std::max(most, t.out.size());
  return most;
}

// A conversion of one text into `out` (room for the longest output and
// 16 bytes): the bytes it wrote.
using Run = std::function<size_t(const Text& t, uint8_t* out, size_t room)>;

void MeasureReference(benchmark::State& state, const std::string& name, const std::vector<Text>& texts,
                      const Run& run) {
  const size_t room = MostOut(texts) + 16;
  QvBlock<uint8_t> out(room);
  for (const Text& t : texts) {
    qvbench::RequireSameOutput(name, t.out.data(), t.out.size(), out.data(), run(t, out.data(), room));
  }
  auto turns = qvbench::InTurn(texts, [](const Text& t) { return t.in.size(); });
  for (auto _ : state) {
    benchmark::DoNotOptimize(run(turns.Next(), out.data(), room));
    benchmark::ClobberMemory();
  }
  turns.Report(state);
}

// simdutf's Latin-1 route (0 for an input it refuses, which the check
// then reports).
template <bool Decode>
Run Simdutf(const simdutf::implementation& simdutf) {
  return [&simdutf](const Text& t, uint8_t* out, size_t) -> size_t {
    if (Decode) {
      return 2 * simdutf.convert_latin1_to_utf16le(reinterpret_cast<const char*>(t.in.data()), t.in.size(),
                                                   reinterpret_cast<char16_t*>(out));
    }
    return simdutf.convert_utf16le_to_latin1(reinterpret_cast<const char16_t*>(t.in.data()), t.in.size() / 2,
                                             reinterpret_cast<char*>(out));
  };
}

template <bool Decode>
void Ours(benchmark::State& state, const std::string& name, const Page& page, const VectorLevel* level) {
  VectorLevelTestHook() = {true, *level};
  const std::vector<Text>& texts = Decode ? page.decode : page.encode;
  DataBuffer out;
  auto run = [&](const Text& t) {
    out.Clear();
    const auto length = static_cast<uint32_t>(t.in.size());
    return Decode ? DecodeTableCodePage(page.codePage, t.in.data(), length, out)
                  : EncodeTableCodePage(page.codePage, t.in.data(), length, out);
  };
  for (const Text& t : texts) {
    run(t);
    qvbench::RequireSameOutput(name, t.out.data(), t.out.size(), out.Data(), out.Size());
  }
  auto turns = qvbench::InTurn(texts, [](const Text& t) { return t.in.size(); });
  for (auto _ : state) benchmark::DoNotOptimize(run(turns.Next()));
  VectorLevelTestHook().active = false;
  turns.Report(state);
}

// ICU's converter for the page, opened once for the run.
template <bool Decode>
Run Icu(const Page& page) {
  UErrorCode status = U_ZERO_ERROR;
  auto cnv = std::shared_ptr<UConverter>(ucnv_open(page.icuName, &status), ucnv_close);
  if (U_FAILURE(status)) qvbench::FailBenchmark(page.icuName, "ICU has no such converter");
  return [cnv](const Text& t, uint8_t* out, size_t room) -> size_t {
    UErrorCode status = U_ZERO_ERROR;
    if (Decode) {
      const int32_t units = ucnv_toUChars(cnv.get(), reinterpret_cast<UChar*>(out), static_cast<int32_t>(room / 2),
                                          reinterpret_cast<const char*>(t.in.data()),
                                          static_cast<int32_t>(t.in.size()), &status);
      return U_FAILURE(status) ? 0 : static_cast<size_t>(units) * 2;
    }
    const int32_t bytes = ucnv_fromUChars(cnv.get(), reinterpret_cast<char*>(out), static_cast<int32_t>(room),
                                          reinterpret_cast<const UChar*>(t.in.data()),
                                          static_cast<int32_t>(t.in.size() / 2), &status);
    return U_FAILURE(status) ? 0 : static_cast<size_t>(bytes);
  };
}

const VectorLevel kLevels[kVectorLevels] = {VectorLevel::kScalar, VectorLevel::kSse2,  VectorLevel::kSsse3,
                                             VectorLevel::kSse41,  VectorLevel::kAvx2, VectorLevel::kAvx512,
                                             VectorLevel::kAvx512Vbmi};

// Ours at every level the CPU has against the scalar level, and ours at
// the detected level against ICU and, given `latin1`, simdutf's Latin-1
// route on `latin1`'s texts.
template <bool Decode>
void RegisterDirection(RatioReporter& reporter, const Page& page, const std::vector<Text>* latin1) {
  const std::string what = (Decode ? "Decode" : "Encode") + std::to_string(page.codePage) + "/1MiB";
  auto add = [&](const std::string& name, std::function<void(benchmark::State&, const std::string&)> run) {
    benchmark::RegisterBenchmark(name.c_str(), [run, name](benchmark::State& s) { run(s, name); })
        ->Unit(benchmark::kMicrosecond);
    return name;
  };
  const auto highest = static_cast<uint32_t>(DetectedVectorLevel());
  std::string scalar, best;
  for (uint32_t level = 0; level <= highest; ++level) {
    const VectorLevel* at = &kLevels[level];
    best = add(what + "/" + VectorLevelName(*at),
               [&page, at](benchmark::State& s, const std::string& n) { Ours<Decode>(s, n, page, at); });
    if (level == 0) {
      scalar = best;
    } else {
      reporter.AddPair(best, scalar, 1.0);
    }
  }
  const std::vector<Text>& texts = Decode ? page.decode : page.encode;
  const Run icu = Icu<Decode>(page);
  reporter.AddPair(best, add(what + "/icu", [&texts, icu](benchmark::State& s, const std::string& n) {
                     MeasureReference(s, n, texts, icu);
                   }),
                   1.0);
  if (latin1 == nullptr) return;
  for (const SimdutfReference& simdutf : SimdutfReferences()) {
    const Run run = Simdutf<Decode>(*simdutf.implementation);
    reporter.AddPair(best, add(what + "/" + simdutf.label, [latin1, run](benchmark::State& s, const std::string& n) {
                       MeasureReference(s, n, *latin1, run);
                     }),
                     0.8);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  struct Named {
    uint32_t codePage;
    const char* icuName;
  };
  const Named pages[] = {
      {28591, "ISO-8859-1"},  {1252, "windows-1252"}, {1250, "windows-1250"}, {1251, "windows-1251"},
      {1253, "windows-1253"}, {1255, "windows-1255"}, {874, "windows-874"},   {437, "ibm-437"},
      {850, "ibm-850"},       {20866, "KOI8-R"},       {28595, "ISO-8859-5"},  {28597, "ISO-8859-7"},
  };
  constexpr size_t kMiB = 1024 * 1024;
  std::vector<std::unique_ptr<Page>> samples;
  RatioReporter reporter;
  const Page* latin1 = nullptr;
  for (const Named& named : pages) {
    const Page& page = *samples.emplace_back(MakePage(named.codePage, named.icuName, kMiB, named.codePage == 1252));
    if (named.codePage == 28591) latin1 = &page;
    const bool againstLatin1 = named.codePage == 28591 || named.codePage == 1252;
    RegisterDirection<true>(reporter, page, againstLatin1 ? &page.latin1Decode : nullptr);
    RegisterDirection<false>(reporter, page, againstLatin1 ? &latin1->encode : nullptr);
  }
  PrintSimdutfReferences(std::cout);
  return reporter.RunAndSummarize();
}
