// charset_page_bench: the single-byte table code pages in both directions
// on 1 MiB of text in each page's own script (PageText.h), each next to
// references measured in the same binary on the same input:
//   DecodePAGE (page -> UTF-16LE)  at each vector level the CPU has vs the
//                                     scalar level (bar 1.0); at the highest
//                                     level vs ICU (bar 1.0)
//   EncodePAGE (UTF-16LE -> page)  the same
// The levels are chosen with the test hook, as the tests choose them; the
// scalar level is what the engine ran on every machine before its vector
// kernels. Ours
// appends to a DataBuffer cleared (not freed) between iterations; ICU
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

#include "PageText.h"
#include "RatioReporter.h"
#include "charset/TableCodePages.h"
#include "core/DataBuffer.h"
#include "core/VectorLevel.h"
#include "os/Os.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Page {
  uint32_t codePage;
  const char* icuName;
  Bytes bytes;  // the text in the page
  Bytes units;  // the same text in UTF-16LE
};

std::unique_ptr<Page> MakePage(uint32_t codePage, const char* icuName, size_t size) {
  auto page = std::make_unique<Page>();
  page->codePage = codePage;
  page->icuName = icuName;
  page->bytes = qvsample::PageText(codePage, 11, size);
  DataBuffer units;
  if (!DecodeTableCodePage(codePage, page->bytes.data(), static_cast<uint32_t>(page->bytes.size()), units)) {
    std::cerr << "sample text of " << codePage << " does not decode\n";
    std::exit(1);
  }
  page->units.assign(units.Data(), units.Data() + units.Size());
  return page;
}

template <bool Decode>
void Ours(benchmark::State& state, const Page& page, const VectorLevel* level) {
  qv::os::Hooks& hooks = qv::os::TestHooks();
  hooks.limitVectorLevel = true;
  hooks.vectorLevel = static_cast<uint32_t>(*level);
  const Bytes& in = Decode ? page.bytes : page.units;
  DataBuffer out;
  for (auto _ : state) {
    out.Clear();
    const auto length = static_cast<uint32_t>(in.size());
    benchmark::DoNotOptimize(Decode ? DecodeTableCodePage(page.codePage, in.data(), length, out)
                                    : EncodeTableCodePage(page.codePage, in.data(), length, out));
  }
  hooks.limitVectorLevel = false;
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
// the detected level against ICU.
template <bool Decode>
void RegisterDirection(RatioReporter& reporter, const Page& page) {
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
  std::vector<std::unique_ptr<Page>> samples;
  RatioReporter reporter;
  for (const Named& named : pages) {
    const Page& page = *samples.emplace_back(MakePage(named.codePage, named.icuName, 1024 * 1024));
    RegisterDirection<true>(reporter, page);
    RegisterDirection<false>(reporter, page);
  }
  return reporter.RunAndSummarize();
}
