// charset_utf_bench: EncodingConvert::Convert between UTF-8 (65001) and
// UTF-16LE (1200), both ways, on 1 MiB and 64 MiB of English, accented
// European and Japanese text (CharsetSamples.h), each next to references
// measured in the same binary on the same input:
//   ICU u_strFromUTF8 / u_strToUTF8                       (bar 1.0)
//   ICU ucnv_toUChars / ucnv_fromUChars with "UTF-8"      (bar 1.0)
//   glibc iconv "UTF-8" <-> "UTF-16LE"                    (bar 2.0)
//   simdutf convert_utf8_to_utf16le / convert_utf16le_to_utf8, the
//   validating forms, in each implementation of SimdutfReference.h (bar 1.0)
// so ours has to be at least as fast as the faster ICU function. The
// Windows build has simdutf alone (QV_SYSTEM_REFERENCES is the native
// build's). The
// references write into a block from the library's allocator (QvBlock.h)
// allocated before the timing; ours appends
// to a DataBuffer that one conversion before the timing has grown, and that
// is cleared (its block kept) between iterations. The size
// named is that of the UTF-16 text. After the run a summary prints, per
// pair, reference median / our median against its bar. Measure in an
// optimized build (the native preset) with --benchmark_repetitions=10.
#include <benchmark/benchmark.h>
#if QV_SYSTEM_REFERENCES
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#endif

#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "CharsetSamples.h"
#include "QvBlock.h"
#include "RatioReporter.h"
#include "SimdutfReference.h"
#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"

namespace {

using qvsample::Script;

constexpr uint32_t kUtf16 = 1200;
constexpr uint32_t kUtf8 = 65001;

// One text as UTF-16 units and as UTF-8 bytes.
struct Text {
  std::string label;
  std::u16string utf16;
  std::string utf8;
};

Text MakeText(Script script, size_t utf16Bytes) {
  Text text;
  text.label = std::string(qvsample::ScriptName(script)) + "/" + std::to_string(utf16Bytes >> 20) + "MiB";
  text.utf16 = qvsample::SampleUtf16(script, 11, utf16Bytes / 2);
  DataBuffer utf8;
  EncodingConvert().Convert(kUtf16, kUtf8, reinterpret_cast<const uint8_t*>(text.utf16.data()),
                            static_cast<uint32_t>(text.utf16.size() * 2), utf8);
  text.utf8.assign(reinterpret_cast<const char*>(utf8.Data()), utf8.Size());
  return text;
}

// The direction of a measurement, and the input it reads.
enum class Direction { kFromUtf8, kToUtf8 };

size_t InputBytes(const Text& text, Direction direction) {
  return direction == Direction::kFromUtf8 ? text.utf8.size() : text.utf16.size() * 2;
}

void CountBytes(benchmark::State& state, const Text& text, Direction direction) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * InputBytes(text, direction)));
}

void Ours(benchmark::State& state, const Text& text, Direction direction) {
  const bool fromUtf8 = direction == Direction::kFromUtf8;
  const auto* in = reinterpret_cast<const uint8_t*>(fromUtf8 ? static_cast<const void*>(text.utf8.data())
                                                             : static_cast<const void*>(text.utf16.data()));
  const auto length = static_cast<uint32_t>(InputBytes(text, direction));
  DataBuffer out;
  const EncodingConvert convert;
  // The references get their output blocks before they are timed: so does
  // ours, from one conversion outside the loop.
  convert.Convert(fromUtf8 ? kUtf8 : kUtf16, fromUtf8 ? kUtf16 : kUtf8, in, length, out);
  for (auto _ : state) {
    out.Clear();
    benchmark::DoNotOptimize(convert.Convert(fromUtf8 ? kUtf8 : kUtf16, fromUtf8 ? kUtf16 : kUtf8, in, length, out));
  }
  CountBytes(state, text, direction);
}

#if QV_SYSTEM_REFERENCES
void IcuStrings(benchmark::State& state, const Text& text, Direction direction) {
  QvBlock<UChar> units(text.utf8.size() + 1);
  QvBlock<char> bytes(text.utf16.size() * 3 + 1);
  for (auto _ : state) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t written = 0;
    if (direction == Direction::kFromUtf8) {
      u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &written, text.utf8.data(),
                    static_cast<int32_t>(text.utf8.size()), &status);
    } else {
      u_strToUTF8(bytes.data(), static_cast<int32_t>(bytes.size()), &written,
                  reinterpret_cast<const UChar*>(text.utf16.data()), static_cast<int32_t>(text.utf16.size()), &status);
    }
    benchmark::DoNotOptimize(written);
    benchmark::ClobberMemory();
  }
  CountBytes(state, text, direction);
}

void IcuConverter(benchmark::State& state, const Text& text, Direction direction) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* utf8 = ucnv_open("UTF-8", &status);
  QvBlock<UChar> units(text.utf8.size() + 1);
  QvBlock<char> bytes(text.utf16.size() * 3 + 1);
  for (auto _ : state) {
    status = U_ZERO_ERROR;
    int32_t written;
    if (direction == Direction::kFromUtf8) {
      written = ucnv_toUChars(utf8, units.data(), static_cast<int32_t>(units.size()), text.utf8.data(),
                              static_cast<int32_t>(text.utf8.size()), &status);
    } else {
      written = ucnv_fromUChars(utf8, bytes.data(), static_cast<int32_t>(bytes.size()),
                                reinterpret_cast<const UChar*>(text.utf16.data()),
                                static_cast<int32_t>(text.utf16.size()), &status);
    }
    benchmark::DoNotOptimize(written);
    benchmark::ClobberMemory();
  }
  ucnv_close(utf8);
  CountBytes(state, text, direction);
}

void Iconv(benchmark::State& state, const Text& text, Direction direction) {
  const bool fromUtf8 = direction == Direction::kFromUtf8;
  iconv_t cd = fromUtf8 ? iconv_open("UTF-16LE", "UTF-8") : iconv_open("UTF-8", "UTF-16LE");
  std::vector<char> in(InputBytes(text, direction));
  std::memcpy(in.data(), fromUtf8 ? static_cast<const void*>(text.utf8.data()) : text.utf16.data(), in.size());
  QvBlock<char> out(text.utf16.size() * 3 + 4);
  for (auto _ : state) {
    char* from = in.data();
    size_t fromLeft = in.size();
    char* to = out.data();
    size_t toLeft = out.size();
    benchmark::DoNotOptimize(iconv(cd, &from, &fromLeft, &to, &toLeft));
    benchmark::ClobberMemory();
  }
  iconv_close(cd);
  CountBytes(state, text, direction);
}
#endif  // QV_SYSTEM_REFERENCES

// The simdutf implementation's validating conversion; a result of 0 (an
// input it rejects) ends the benchmark with an error rather than a time.
void Simdutf(benchmark::State& state, const Text& text, Direction direction,
             const simdutf::implementation& simdutf) {
  QvBlock<char16_t> units(text.utf8.size() + 1);
  QvBlock<char> bytes(text.utf16.size() * 3 + 1);
  const size_t expected = direction == Direction::kFromUtf8 ? text.utf16.size() : text.utf8.size();
  for (auto _ : state) {
    const size_t written = direction == Direction::kFromUtf8
                               ? simdutf.convert_utf8_to_utf16le(text.utf8.data(), text.utf8.size(), units.data())
                               : simdutf.convert_utf16le_to_utf8(text.utf16.data(), text.utf16.size(), bytes.data());
    if (written != expected) {
      state.SkipWithError("simdutf did not convert the whole text");
      break;
    }
    benchmark::DoNotOptimize(written);
    benchmark::ClobberMemory();
  }
  CountBytes(state, text, direction);
}

using Measure = void (*)(benchmark::State&, const Text&, Direction);

std::string Add(const std::string& name, std::function<void(benchmark::State&)> measure) {
  benchmark::RegisterBenchmark(name.c_str(), std::move(measure))->Unit(benchmark::kMillisecond);
  return name;
}

std::string Add(const std::string& name, Measure measure, const Text& text, Direction direction) {
  return Add(name, [measure, &text, direction](benchmark::State& state) { measure(state, text, direction); });
}

void AddComparisons(RatioReporter& reporter, const Text& text, Direction direction) {
  const std::string route = direction == Direction::kFromUtf8 ? "65001to1200/" : "1200to65001/";
  const std::string prefix = route + text.label + "/";
  const std::string ours = Add(prefix + "ours", Ours, text, direction);
#if QV_SYSTEM_REFERENCES
  reporter.AddPair(ours, Add(prefix + "icu_ustring", IcuStrings, text, direction), 1.0);
  reporter.AddPair(ours, Add(prefix + "icu_ucnv", IcuConverter, text, direction), 1.0);
  reporter.AddPair(ours, Add(prefix + "iconv", Iconv, text, direction), 2.0);
#endif
  for (const SimdutfReference& simdutf : SimdutfReferences()) {
    const simdutf::implementation& implementation = *simdutf.implementation;
    reporter.AddPair(ours, Add(prefix + simdutf.label, [&text, direction, &implementation](benchmark::State& state) {
                       Simdutf(state, text, direction, implementation);
                     }), 1.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  constexpr size_t kMiB = 1024 * 1024;
  std::vector<std::unique_ptr<Text>> texts;
  PrintSimdutfReferences(std::cout);
  RatioReporter reporter;
  for (size_t size : {1 * kMiB, 64 * kMiB}) {
    for (Script script : {Script::kEnglish, Script::kEuropean, Script::kJapanese}) {
      const Text& text = *texts.emplace_back(std::make_unique<Text>(MakeText(script, size)));
      AddComparisons(reporter, text, Direction::kFromUtf8);
      AddComparisons(reporter, text, Direction::kToUtf8);
    }
  }
  return reporter.RunAndSummarize();
}
