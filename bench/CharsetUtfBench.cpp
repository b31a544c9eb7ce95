// charset_utf_bench: EncodingConvert::Convert between UTF-8 (65001) and
// UTF-16LE (1200), both ways, on 1 MiB and 64 MiB of English, accented
// European and Japanese text (CharsetSamples.h), each next to references
// measured in the same binary on the same inputs:
//   ICU u_strFromUTF8 / u_strToUTF8                       (bar 1.0)
//   ICU ucnv_toUChars / ucnv_fromUChars with "UTF-8"      (bar 1.0)
//   glibc iconv "UTF-8" <-> "UTF-16LE"                    (bar 2.0)
//   simdutf convert_utf8_to_utf16le / convert_utf16le_to_utf8, the
//   validating forms, in each implementation of SimdutfReference.h (bar 1.0)
// so ours has to be at least as fast as the faster ICU function. The
// Windows build has simdutf alone (QV_SYSTEM_REFERENCES is the native
// build's). Natively it also converts 64, 128 and 256 MiB of English
// UTF-16 to UTF-8 and to 1252 ("Large/"), and sets the speed per byte at
// 128 and 256 MiB against that at 64 MiB (bar 0.9): a conversion of any
// size that fits the caller's buffer has to run at the same speed.
//
// The size named is that of the input (UTF-8 bytes one way, UTF-16 bytes the
// other; SizedText.h), and every benchmark converts its texts in turn
// (InTurn.h), each one's output checked against the text's other form
// before the timing (OutputCheck.h). The references write into a block from
// the library's allocator (QvBlock.h) allocated before the timing; ours
// appends to a DataBuffer that one conversion before the timing has grown,
// and that is cleared (its block kept) between calls. After the run a
// summary prints, per pair, reference median / our median against its bar.
// Measure in an optimized build (the native preset) with scripts/bench.
#include <benchmark/benchmark.h>
#if QV_SYSTEM_REFERENCES
#include <unicode/ustring.h>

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
#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"

namespace {

using qvbench::SizedText;
using qvbench::TextRun;
using qvsample::Script;

constexpr uint32_t kUtf16 = 1200;
constexpr uint32_t kUtf8 = 65001;

enum class Direction { kFromUtf8, kToUtf8 };

// One benchmark case: a route and its inputs, sized by the route's input.
struct Case {
  std::string label;  // "65001to1200/european/1MiB"
  Direction direction;
  std::unique_ptr<SizedText> text;  // its bytes: the UTF-8 form
  const std::vector<TextRun>& Runs() const { return text->Runs(); }
};

bool FromUtf8(const Case& c) { return c.direction == Direction::kFromUtf8; }

const uint8_t* Input(const Case& c, const TextRun& r) { return FromUtf8(c) ? r.bytes : r.units; }
size_t InputBytes(const Case& c, const TextRun& r) { return FromUtf8(c) ? r.byteCount : r.unitBytes; }
const uint8_t* Expected(const Case& c, const TextRun& r) { return FromUtf8(c) ? r.units : r.bytes; }
size_t ExpectedBytes(const Case& c, const TextRun& r) { return FromUtf8(c) ? r.unitBytes : r.byteCount; }

// Room for the most any converter writes for the case's longest input.
size_t Room(const Case& c) {
  size_t most = 0;
  for (const TextRun& r : c.Runs()) most = std::max(most, InputBytes(c, r));
  return FromUtf8(c) ? 2 * most + 2 : most / 2 * 3 + 4;
}

auto Turns(const Case& c) {
  return qvbench::InTurn(c.Runs(), [&c](const TextRun& r) { return InputBytes(c, r); });
}

void Ours(benchmark::State& state, const std::string& name, const Case& c) {
  const uint32_t from = FromUtf8(c) ? kUtf8 : kUtf16;
  const uint32_t to = FromUtf8(c) ? kUtf16 : kUtf8;
  const EncodingConvert convert;
  auto run = [&](const TextRun& r, DataBuffer& out) {
    out.Clear();
    return convert.Convert(from, to, Input(c, r), static_cast<uint32_t>(InputBytes(c, r)), out);
  };
  // The references get their output blocks before they are timed: so does
  // ours, from the conversions that check it.
  DataBuffer out;
  for (const TextRun& r : c.Runs()) {
    run(r, out);
    qvbench::RequireSameOutput(name, Expected(c, r), ExpectedBytes(c, r), out.Data(), out.Size());
  }
  auto turns = Turns(c);
  for (auto _ : state) benchmark::DoNotOptimize(run(turns.Next(), out));
  turns.Report(state);
}

// A reference's conversion of one input into `out` (`room` bytes): the
// bytes it wrote.
using Run = std::function<size_t(const TextRun& r, uint8_t* out, size_t room)>;

void Reference(benchmark::State& state, const std::string& name, const Case& c, const Run& run) {
  const size_t room = Room(c);
  QvBlock<uint8_t> out(room);
  for (const TextRun& r : c.Runs()) {
    qvbench::RequireSameOutput(name, Expected(c, r), ExpectedBytes(c, r), out.data(), run(r, out.data(), room));
  }
  auto turns = Turns(c);
  for (auto _ : state) {
    benchmark::DoNotOptimize(run(turns.Next(), out.data(), room));
    benchmark::ClobberMemory();
  }
  turns.Report(state);
}

#if QV_SYSTEM_REFERENCES
Run IcuStrings(const Case& c) {
  return [&c](const TextRun& r, uint8_t* out, size_t room) -> size_t {
    UErrorCode status = U_ZERO_ERROR;
    int32_t written = 0;
    if (FromUtf8(c)) {
      u_strFromUTF8(reinterpret_cast<UChar*>(out), static_cast<int32_t>(room / 2), &written,
                    reinterpret_cast<const char*>(r.bytes), static_cast<int32_t>(r.byteCount), &status);
      return U_FAILURE(status) ? 0 : static_cast<size_t>(written) * 2;
    }
    u_strToUTF8(reinterpret_cast<char*>(out), static_cast<int32_t>(room), &written,
                reinterpret_cast<const UChar*>(r.units), static_cast<int32_t>(r.unitBytes / 2), &status);
    return U_FAILURE(status) ? 0 : static_cast<size_t>(written);
  };
}

// One converter for the run (ucnv converters keep state between calls).
Run IcuConverter(const Case& c) {
  UErrorCode opened = U_ZERO_ERROR;
  auto utf8 = std::shared_ptr<UConverter>(ucnv_open("UTF-8", &opened), ucnv_close);
  return [&c, utf8](const TextRun& r, uint8_t* out, size_t room) {
    return qvbench::IcuConvert(utf8.get(), FromUtf8(c), r, out, room);
  };
}

Run Iconv(const Case& c) {
  const std::string name = c.label + "/iconv";
  auto cd = FromUtf8(c) ? qvbench::OpenIconv("UTF-16LE", "UTF-8", name) : qvbench::OpenIconv("UTF-8", "UTF-16LE", name);
  return [&c, cd](const TextRun& r, uint8_t* out, size_t room) {
    return qvbench::IconvConvert(cd, Input(c, r), InputBytes(c, r), out, room);
  };
}
#endif  // QV_SYSTEM_REFERENCES

// The simdutf implementation's validating conversion (0 for an input it
// rejects, which the check then reports).
Run Simdutf(const Case& c, const simdutf::implementation& simdutf) {
  return [&c, &simdutf](const TextRun& r, uint8_t* out, size_t) -> size_t {
    if (FromUtf8(c)) {
      return 2 * simdutf.convert_utf8_to_utf16le(reinterpret_cast<const char*>(r.bytes), r.byteCount,
                                                 reinterpret_cast<char16_t*>(out));
    }
    return simdutf.convert_utf16le_to_utf8(reinterpret_cast<const char16_t*>(r.units), r.unitBytes / 2,
                                           reinterpret_cast<char*>(out));
  };
}

std::string Add(const std::string& name, std::function<void(benchmark::State&, const std::string&)> measure) {
  benchmark::RegisterBenchmark(name.c_str(), [measure, name](benchmark::State& state) { measure(state, name); })
      ->Unit(benchmark::kMillisecond);
  return name;
}

#ifndef _WIN32
// The large conversions: prefixes of the runs of a 256 MiB text of English
// (ASCII, so its UTF-8 and its 1252 forms are the same bytes, and a
// prefix's output is that prefix of the whole run's).
void OursLarge(benchmark::State& state, const std::string& name, const SizedText& text, uint32_t to,
               size_t size) {
  const EncodingConvert convert;
  auto run = [&](const TextRun& r, DataBuffer& out) {
    out.Clear();
    return convert.Convert(kUtf16, to, r.units, static_cast<uint32_t>(size), out);
  };
  DataBuffer out;
  for (const TextRun& r : text.Runs()) {
    run(r, out);
    qvbench::RequireSameOutput(name, r.bytes, size / 2, out.Data(), out.Size());
  }
  auto turns = qvbench::InTurn(text.Runs(), [size](const TextRun&) { return size; });
  for (auto _ : state) benchmark::DoNotOptimize(run(turns.Next(), out));
  turns.Report(state);
}

void AddLarge(RatioReporter& reporter, const SizedText& text) {
  constexpr size_t kMiB = 1024 * 1024;
  for (const uint32_t to : {kUtf8, 1252u}) {
    std::string base;
    for (const size_t size : {64 * kMiB, 128 * kMiB, 256 * kMiB}) {
      const std::string name =
          "Large/1200to" + std::to_string(to) + "/english/" + std::to_string(size / kMiB) + "MiB/ours";
      Add(name, [&text, to, size](benchmark::State& state, const std::string& n) {
        OursLarge(state, n, text, to, size);
      });
      if (base.empty()) {
        base = name;
      } else {
        reporter.AddPair(name, base, 0.9, static_cast<double>(size) / (64 * kMiB));
      }
    }
  }
}
#endif

std::string AddReference(const std::string& name, const Case& c, Run run) {
  return Add(name, [&c, run](benchmark::State& state, const std::string& n) { Reference(state, n, c, run); });
}

void AddComparisons(RatioReporter& reporter, const Case& c) {
  const std::string prefix = c.label + "/";
  const std::string ours = Add(prefix + "ours", [&c](benchmark::State& state, const std::string& n) { Ours(state, n, c); });
#if QV_SYSTEM_REFERENCES
  reporter.AddPair(ours, AddReference(prefix + "icu_ustring", c, IcuStrings(c)), 1.0);
  reporter.AddPair(ours, AddReference(prefix + "icu_ucnv", c, IcuConverter(c)), 1.0);
  reporter.AddPair(ours, AddReference(prefix + "iconv", c, Iconv(c)), 2.0);
#endif
  for (const SimdutfReference& simdutf : SimdutfReferences()) {
    reporter.AddPair(ours, AddReference(prefix + simdutf.label, c, Simdutf(c, *simdutf.implementation)), 1.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  constexpr size_t kMiB = 1024 * 1024;
  std::vector<std::unique_ptr<Case>> cases;
  PrintSimdutfReferences(std::cout);
  RatioReporter reporter;
  for (size_t size : {1 * kMiB, 64 * kMiB}) {
    for (Script script : {Script::kEnglish, Script::kEuropean, Script::kJapanese}) {
      for (Direction direction : {Direction::kFromUtf8, Direction::kToUtf8}) {
        auto c = std::make_unique<Case>();
        c->direction = direction;
        c->label = std::string(direction == Direction::kFromUtf8 ? "65001to1200/" : "1200to65001/") +
                   qvsample::ScriptName(script) + "/" + std::to_string(size / kMiB) + "MiB";
        c->text = std::make_unique<SizedText>(script, 11, direction == Direction::kFromUtf8 ? kUtf8 : kUtf16, size,
                                              kUtf8);
        AddComparisons(reporter, *cases.emplace_back(std::move(c)));
      }
    }
  }
#ifndef _WIN32
  const SizedText large(Script::kEnglish, 13, kUtf16, 256 * kMiB, kUtf8);
  AddLarge(reporter, large);
#endif
  return reporter.RunAndSummarize();
}
