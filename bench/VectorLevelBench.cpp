// vector_level_bench: what each vector level (core/VectorLevel.h) of the
// engine gains over the scalar one, measured in the same run on the same
// input: EncodingConvert::Convert on 1 MiB of English, European and
// Japanese text (CharsetSamples.h) between UTF-8 and UTF-16LE both ways,
// and between 1252 and UTF-16LE both ways (English and European; the
// European text is all in 1252). Each level above scalar that the CPU has
// is paired with the scalar run of its route (bar 1.0: a vector level may
// not be slower); the levels are chosen with the test hook, as the tests
// choose them. The output buffer is grown once before the timing and
// cleared between iterations. Measure in an optimized build (the native
// preset) with --benchmark_repetitions=10.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "CharsetSamples.h"
#include "RatioReporter.h"
#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"
#include "core/VectorLevel.h"
#include "os/Os.h"

namespace {

using qvsample::Script;

constexpr uint32_t kUtf16 = 1200;
constexpr size_t kMiB = 1024 * 1024;

struct Route {
  uint32_t from;
  uint32_t to;
  std::string label;
  DataBuffer input;
};

// The sample text in `from`, when `from` is not UTF-16 converted from it.
std::unique_ptr<Route> MakeRoute(Script script, uint32_t from, uint32_t to) {
  auto route = std::make_unique<Route>();
  route->from = from;
  route->to = to;
  route->label = std::to_string(from) + "to" + std::to_string(to) + "/" + qvsample::ScriptName(script) + "/1MiB";
  const std::u16string text = qvsample::SampleUtf16(script, 5, kMiB / 2);
  const auto* units = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<uint32_t>(text.size() * 2);
  if (from == kUtf16) {
    route->input.Append(units, length);
  } else {
    EncodingConvert().Convert(kUtf16, from, units, length, route->input);
  }
  return route;
}

void AtLevel(benchmark::State& state, const Route& route, VectorLevel level) {
  qv::os::Hooks& hooks = qv::os::TestHooks();
  hooks.limitVectorLevel = true;
  hooks.vectorLevel = static_cast<uint32_t>(level);
  const EncodingConvert convert;
  DataBuffer out;
  convert.Convert(route.from, route.to, route.input.Data(), route.input.Size(), out);
  for (auto _ : state) {
    out.Clear();
    benchmark::DoNotOptimize(convert.Convert(route.from, route.to, route.input.Data(), route.input.Size(), out));
  }
  hooks.limitVectorLevel = false;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * route.input.Size()));
}

std::string Register(const Route& route, VectorLevel level) {
  const std::string name = route.label + "/" + VectorLevelName(level);
  benchmark::RegisterBenchmark(name.c_str(), [&route, level](benchmark::State& state) {
    AtLevel(state, route, level);
  })->Unit(benchmark::kMicrosecond);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  struct Case {
    Script script;
    uint32_t from;
    uint32_t to;
  };
  const std::vector<Case> cases = {
      {Script::kEnglish, 65001, kUtf16},  {Script::kEuropean, 65001, kUtf16}, {Script::kJapanese, 65001, kUtf16},
      {Script::kEnglish, kUtf16, 65001},  {Script::kEuropean, kUtf16, 65001}, {Script::kJapanese, kUtf16, 65001},
      {Script::kEnglish, 1252, kUtf16},   {Script::kEuropean, 1252, kUtf16},  {Script::kEnglish, kUtf16, 1252},
      {Script::kEuropean, kUtf16, 1252},
  };
  std::vector<std::unique_ptr<Route>> routes;
  RatioReporter reporter;
  const auto highest = static_cast<uint32_t>(DetectedVectorLevel());
  for (const Case& c : cases) {
    const Route& route = *routes.emplace_back(MakeRoute(c.script, c.from, c.to));
    const std::string scalar = Register(route, VectorLevel::kScalar);
    for (uint32_t level = 1; level <= highest; ++level) {
      reporter.AddPair(Register(route, static_cast<VectorLevel>(level)), scalar, 1.0);
    }
  }
  return reporter.RunAndSummarize();
}
