// vector_level_bench: what each vector level (core/VectorLevel.h) of the
// engine gains over the scalar one, measured in the same run on the same
// inputs: EncodingConvert::Convert on 1 MiB of English, European and
// Japanese text (CharsetSamples.h) between UTF-8 and UTF-16LE both ways,
// and between 1252 and UTF-16LE both ways (English and European; the
// European text is all in 1252); ContentCoding's Base64 encoder (lines of
// 72 characters and CR LF) on 1 MiB of random bytes, and its decoder on
// that text. Each level above scalar that the CPU has is paired with the
// scalar run of its route (bar 1.0: a vector level may not be slower); the
// levels are chosen with the test hook, as the tests choose them.
//
// The size named is that of the input (SizedText.h), and every benchmark
// converts its inputs in turn (InTurn.h), each one's output checked before
// the timing against the text's other form (OutputCheck.h). The output
// buffer is grown by those checks and cleared between calls. Measure in an
// optimized build (the native preset) with scripts/bench.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CharsetSamples.h"
#include "InTurn.h"
#include "OutputCheck.h"
#include "RatioReporter.h"
#include "SizedText.h"
#include "charset/EncodingConvert.h"
#include "coding/ContentCoding.h"
#include "core/DataBuffer.h"
#include "core/Memory.h"
#include "core/StringBuffer.h"
#include "core/VectorLevel.h"

namespace {

using qvbench::SizedText;
using qvsample::Script;

constexpr uint32_t kUtf16 = 1200;
constexpr size_t kMiB = 1024 * 1024;

// One input of a benchmark and what it has to give.
struct Text {
  std::vector<uint8_t> in;
  std::vector<uint8_t> out;
};

auto Turns(const std::vector<Text>& texts) {
  return qvbench::InTurn(texts, [](const Text& t) { return t.in.size(); });
}

struct Route {
  uint32_t from;
  uint32_t to;
  std::string label;
  std::vector<Text> texts;
};

// The sample texts, sized by the route's input.
std::unique_ptr<Route> MakeRoute(Script script, uint32_t from, uint32_t to) {
  auto route = std::make_unique<Route>();
  route->from = from;
  route->to = to;
  route->label = std::to_string(from) + "to" + std::to_string(to) + "/" + qvsample::ScriptName(script) + "/1MiB";
  const SizedText text(script, 5, from, kMiB, from == kUtf16 ? to : from);
  for (const qvbench::TextRun& r : text.Runs()) {
    const std::vector<uint8_t> units(r.units, r.units + r.unitBytes);
    const std::vector<uint8_t> bytes(r.bytes, r.bytes + r.byteCount);
    route->texts.push_back(from == kUtf16 ? Text{units, bytes} : Text{bytes, units});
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

void Convert(benchmark::State& state, const std::string& name, const Route& route) {
  const EncodingConvert convert;
  DataBuffer out;
  auto run = [&](const Text& t) {
    out.Clear();
    return convert.Convert(route.from, route.to, t.in.data(), static_cast<uint32_t>(t.in.size()), out);
  };
  for (const Text& t : route.texts) {
    run(t);
    qvbench::RequireSameOutput(name, t.out.data(), t.out.size(), out.Data(), out.Size());
  }
  auto turns = Turns(route.texts);
  for (auto _ : state) benchmark::DoNotOptimize(run(turns.Next()));
  turns.Report(state);
}

// Random bytes and their Base64 form as ContentCoding writes it (lines of
// 72 characters, CR LF), made at the scalar level.
struct Base64Inputs {
  std::vector<Text> encode;  // bytes -> text
  std::vector<Text> decode;  // text -> bytes
};

std::unique_ptr<Base64Inputs> MakeBase64Inputs() {
  auto inputs = std::make_unique<Base64Inputs>();
  const LevelScope scalar(VectorLevel::kScalar);
  for (size_t i = 0; i < qvbench::InputsInTurn(kMiB); ++i) {
    std::mt19937_64 generator(20240601 + i);
    std::vector<uint8_t> bytes(kMiB);
    for (auto& b : bytes) b = static_cast<uint8_t>(generator() >> 56);
    StringBuffer text;
    ContentCoding().EncodeBase64(bytes.data(), bytes.size(), text);
    const std::vector<uint8_t> chars(text.GetText(), text.GetText() + text.Length());
    inputs->encode.push_back({bytes, chars});
    inputs->decode.push_back({chars, bytes});
  }
  return inputs;
}

void EncodeBase64(benchmark::State& state, const std::string& name, const std::vector<Text>& texts) {
  const ContentCoding coding;
  StringBuffer out;
  auto run = [&](const Text& t) {
    out.Clear();
    coding.EncodeBase64(t.in.data(), t.in.size(), out);
    return out.GetText();
  };
  for (const Text& t : texts) {
    run(t);
    qvbench::RequireSameOutput(name, t.out.data(), t.out.size(), out.GetText(), out.Length());
  }
  auto turns = Turns(texts);
  for (auto _ : state) benchmark::DoNotOptimize(run(turns.Next()));
  turns.Report(state);
}

void DecodeBase64(benchmark::State& state, const std::string& name, const std::vector<Text>& texts) {
  qvbench::MeasureBlocksInTurn(
      state, name, texts, [](const Text& t) { return t.in.size(); },
      [](const Text& t, uint32_t& count) {
        return ContentCoding::DecodeBase64(reinterpret_cast<const char*>(t.in.data()), t.in.size(), &count);
      },
      [](const Text& t) -> const std::vector<uint8_t>& { return t.out; });
}

using Run = std::function<void(benchmark::State&, const std::string&)>;

std::string Register(const std::string& label, VectorLevel level, const Run& run) {
  const std::string name = label + "/" + VectorLevelName(level);
  benchmark::RegisterBenchmark(name.c_str(), [run, level, name](benchmark::State& state) {
    const LevelScope scope(level);
    run(state, name);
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
    RegisterAtLevels(reporter, route.label,
                     [&route](benchmark::State& state, const std::string& name) { Convert(state, name, route); });
  }
  const std::unique_ptr<Base64Inputs> base64 = MakeBase64Inputs();
  RegisterAtLevels(reporter, "EncodeBase64/random/1MiB", [&base64](benchmark::State& state, const std::string& name) {
    EncodeBase64(state, name, base64->encode);
  });
  RegisterAtLevels(reporter, "DecodeBase64/random/1MiB", [&base64](benchmark::State& state, const std::string& name) {
    DecodeBase64(state, name, base64->decode);
  });
  return reporter.RunAndSummarize();
}
