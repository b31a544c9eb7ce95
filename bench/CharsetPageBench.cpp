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
// kernels. Ours appends to a DataBuffer cleared (not freed) between iterations; ICU
// converts with ucnv_toUChars/ucnv_fromUChars into a block allocated once.
// Measure in an optimized build (the native preset) with
// --benchmark_repetitions=10.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "CharsetSamples.h"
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

struct Page {
  uint32_t codePage;
  const char* icuName;
  Bytes bytes;  // the text in the page
  Bytes units;  // the same text in UTF-16LE
};

// The page's text from its bytes: PageText's, or (`european`) the
// European sample text of CharsetSamples.h in the page.
std::unique_ptr<Page> MakePage(uint32_t codePage, const char* icuName, size_t size, bool european) {
  auto page = std::make_unique<Page>();
  page->codePage = codePage;
  page->icuName = icuName;
  if (european) {
    const std::u16string text = qvsample::SampleUtf16(qvsample::Script::kEuropean, 11, size);
    DataBuffer bytes;
    EncodingConvert().Convert(1200, codePage, reinterpret_cast<const uint8_t*>(text.data()),
                              static_cast<uint32_t>(text.size() * 2), bytes);
    page->bytes.assign(bytes.Data(), bytes.Data() + bytes.Size());
  } else {
    page->bytes = qvsample::PageText(codePage, 11, size);
  }
  DataBuffer units;
  if (!DecodeTableCodePage(codePage, page->bytes.data(), static_cast<uint32_t>(page->bytes.size()), units)) {
    std::cerr << "sample text of " << codePage << " does not decode\n";
    std::exit(1);
  }
  page->units.assign(units.Data(), units.Data() + units.Size());
  return page;
}

// simdutf's Latin-1 route on `page`'s bytes (decode) or units (encode); a
// result of 0 (an error) stops the benchmark.
template <bool Decode>
void Simdutf(benchmark::State& state, const Page& page, const simdutf::implementation& simdutf) {
  QvBlock<char16_t> units(page.bytes.size() + 16);
  QvBlock<char> bytes(page.units.size() / 2 + 16);
  for (auto _ : state) {
    const size_t written =
        Decode ? simdutf.convert_latin1_to_utf16le(reinterpret_cast<const char*>(page.bytes.data()), page.bytes.size(),
                                                   units.data())
               : simdutf.convert_utf16le_to_latin1(reinterpret_cast<const char16_t*>(page.units.data()),
                                                   page.units.size() / 2, bytes.data());
    if (written == 0) {
      state.SkipWithError("simdutf did not convert the whole text");
      break;
    }
    benchmark::DoNotOptimize(written);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (Decode ? page.bytes : page.units).size()));
}

template <bool Decode>
void Ours(benchmark::State& state, const Page& page, const VectorLevel* level) {
  VectorLevelTestHook() = {true, *level};
  const Bytes& in = Decode ? page.bytes : page.units;
  DataBuffer out;
  for (auto _ : state) {
    out.Clear();
    const auto length = static_cast<uint32_t>(in.size());
    benchmark::DoNotOptimize(Decode ? DecodeTableCodePage(page.codePage, in.data(), length, out)
                                    : EncodeTableCodePage(page.codePage, in.data(), length, out));
  }
  VectorLevelTestHook().active = false;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

template <bool Decode>
void Icu(benchmark::State& state, const Page& page) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(page.icuName, &status);
  if (U_FAILURE(status)) {
    state.SkipWithError("ICU has no such converter");
    return;
  }
  std::vector<UChar> units(page.units.size() / 2 + 16);
  std::memcpy(units.data(), page.units.data(), page.units.size());
  std::vector<char> bytes(page.bytes.size() + 16);
  for (auto _ : state) {
    status = U_ZERO_ERROR;
    if (Decode) {
      benchmark::DoNotOptimize(ucnv_toUChars(cnv, units.data(), static_cast<int32_t>(units.size()),
                                             reinterpret_cast<const char*>(page.bytes.data()),
                                             static_cast<int32_t>(page.bytes.size()), &status));
    } else {
      benchmark::DoNotOptimize(ucnv_fromUChars(cnv, bytes.data(), static_cast<int32_t>(bytes.size()), units.data(),
                                               static_cast<int32_t>(page.units.size() / 2), &status));
    }
    benchmark::ClobberMemory();
  }
  ucnv_close(cnv);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (Decode ? page.bytes : page.units).size()));
}

const VectorLevel kLevels[kVectorLevels] = {VectorLevel::kScalar, VectorLevel::kSse2,  VectorLevel::kSsse3,
                                             VectorLevel::kSse41,  VectorLevel::kAvx2, VectorLevel::kAvx512};

// Ours at every level the CPU has against the scalar level, and ours at
// the detected level against ICU and, given `latin1`, simdutf's Latin-1
// route on `latin1`.
template <bool Decode>
void RegisterDirection(RatioReporter& reporter, const Page& page, const Page* latin1) {
  const std::string what = (Decode ? "Decode" : "Encode") + std::to_string(page.codePage) + "/1MiB";
  auto add = [&](const std::string& name, auto run) {
    benchmark::RegisterBenchmark(name.c_str(), run)->Unit(benchmark::kMicrosecond);
    return name;
  };
  const auto highest = static_cast<uint32_t>(DetectedVectorLevel());
  std::string scalar, best;
  for (uint32_t level = 0; level <= highest; ++level) {
    const VectorLevel* at = &kLevels[level];
    best = add(what + "/" + VectorLevelName(*at), [&page, at](benchmark::State& s) { Ours<Decode>(s, page, at); });
    if (level == 0) {
      scalar = best;
    } else {
      reporter.AddPair(best, scalar, 1.0);
    }
  }
  reporter.AddPair(best, add(what + "/icu", [&page](benchmark::State& s) { Icu<Decode>(s, page); }), 1.0);
  if (latin1 == nullptr) return;
  for (const SimdutfReference& simdutf : SimdutfReferences()) {
    const simdutf::implementation& implementation = *simdutf.implementation;
    reporter.AddPair(best, add(what + "/" + simdutf.label, [latin1, &implementation](benchmark::State& s) {
                       Simdutf<Decode>(s, *latin1, implementation);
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
    RegisterDirection<true>(reporter, page, againstLatin1 ? &page : nullptr);
    RegisterDirection<false>(reporter, page, againstLatin1 ? latin1 : nullptr);
  }
  PrintSimdutfReferences(std::cout);
  return reporter.RunAndSummarize();
}
