// vector_level_bench: what each vector level (core/VectorLevel.h) of the
// engine gains over the scalar one, measured in the same run on the same
// input: EncodingConvert::Convert on 1 MiB of English, European and
// Japanese text (CharsetSamples.h) between UTF-8 and UTF-16LE both ways,
// and between 1252 and UTF-16LE both ways (English and European; the
// European text is all in 1252); ContentCoding's Base64 encoder (lines of
// 72 characters and CR LF) on 1 MiB of random bytes, and its decoder on
// that text. Each level above scalar that the CPU has
// is paired with the scalar run of its route (bar 1.0: a vector level may
// not be slower); the levels are chosen with the test hook, as the tests
// choose them. The output buffer is grown once before the timing and
// cleared between iterations. Measure in an optimized build (the native
// preset) with --benchmark_repetitions=10.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CharsetSamples.h"
#include "RatioReporter.h"
#include "charset/EncodingConvert.h"
#include "coding/ContentCoding.h"
#include "core/Memory.h"
#include "core/StringBuffer.h"
#include "core/DataBuffer.h"
#include "core/VectorLevel.h"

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

// The kernels run at `level` while it lives (the test hook).
class LevelScope {
 public:
  explicit LevelScope(VectorLevel level) { VectorLevelTestHook() = {true, level}; }
  ~LevelScope() { VectorLevelTestHook().active = false; }
  LevelScope(const LevelScope&) = delete;
  LevelScope& operator=(const LevelScope&) = delete;
};

void Convert(benchmark::State& state, const Route& route) {
  const EncodingConvert convert;
  DataBuffer out;
  convert.Convert(route.from, route.to, route.input.Data(), route.input.Size(), out);
  for (auto _ : state) {
    out.Clear();
    benchmark::DoNotOptimize(convert.Convert(route.from, route.to, route.input.Data(), route.input.Size(), out));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * route.input.Size()));
}

struct Base64Input {
  std::vector<uint8_t> bytes;
  std::string text;  // their Base64 form, as ContentCoding writes it
};

std::unique_ptr<Base64Input> MakeBase64Input() {
  auto input = std::make_unique<Base64Input>();
  std::mt19937_64 generator(20240601);
  input->bytes.resize(kMiB);
  for (auto& b : input->bytes) b = static_cast<uint8_t>(generator() >> 56);
  StringBuffer text;
  ContentCoding().EncodeBase64(input->bytes.data(), input->bytes.size(), text);
  input->text.assign(text.GetText(), text.Length());
  return input;
}

void EncodeBase64(benchmark::State& state, const Base64Input& input) {
  const ContentCoding coding;
  StringBuffer out;
  coding.EncodeBase64(input.bytes.data(), input.bytes.size(), out);
  for (auto _ : state) {
    out.Clear();
    coding.EncodeBase64(input.bytes.data(), input.bytes.size(), out);
    benchmark::DoNotOptimize(out.GetText());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.bytes.size()));
}

void DecodeBase64(benchmark::State& state, const Base64Input& input) {
  for (auto _ : state) {
    uint32_t count = 0;
    uint8_t* block = ContentCoding::DecodeBase64(input.text.data(), input.text.size(), &count);
    benchmark::DoNotOptimize(block);
    QvFree(block);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.bytes.size()));
}

using Run = std::function<void(benchmark::State&)>;

std::string Register(const std::string& label, VectorLevel level, const Run& run) {
  const std::string name = label + "/" + VectorLevelName(level);
  benchmark::RegisterBenchmark(name.c_str(), [run, level](benchmark::State& state) {
    const LevelScope scope(level);
    run(state);
  })->Unit(benchmark::kMicrosecond);
  return name;
}

// `run` at the scalar level and at each level above it that the CPU has,
// each of those paired with the scalar one.
void RegisterAtLevels(RatioReporter& reporter, const std::string& label, const Run& run) {
  const std::string scalar = Register(label, VectorLevel::kScalar, run);
  for (uint32_t level = 1; level <= static_cast<uint32_t>(DetectedVectorLevel()); ++level) {
    reporter.AddPair(Register(label, static_cast<VectorLevel>(level), run), scalar, 1.0);
  }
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
  for (const Case& c : cases) {
    const Route& route = *routes.emplace_back(MakeRoute(c.script, c.from, c.to));
    RegisterAtLevels(reporter, route.label, [&route](benchmark::State& state) { Convert(state, route); });
  }
  const std::unique_ptr<Base64Input> base64 = MakeBase64Input();
  RegisterAtLevels(reporter, "EncodeBase64/random/1MiB",
                   [&base64](benchmark::State& state) { EncodeBase64(state, *base64); });
  RegisterAtLevels(reporter, "DecodeBase64/random/1MiB",
                   [&base64](benchmark::State& state) { DecodeBase64(state, *base64); });
  return reporter.RunAndSummarize();
}
