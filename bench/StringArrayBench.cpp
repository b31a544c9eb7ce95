// stringarray_bench: QvStringArray (ClsQvStringArray) on 10^6 distinct
// strings of 8 to 40 bytes, each operation next to a reference measured in
// the same binary that does the same work with std::vector<std::string> and
// std::unordered_set<std::string>:
//   Append with unique on        vs narrowing each UTF-16 text, inserting it in
//                                   a set and, when new, pushing it on a vector
//   Sort ascending               vs std::sort of the vector
//   Serialize                    vs Base64 of each string joined by commas,
//                                   widened to UTF-16
//   AppendSerialized, empty list vs narrowing, cutting at commas, decoding and
//                                   inserting as Append does
//   Contains, 10^6 lookups       vs narrowing and unordered_set::find
//   Prepend with unique off      vs narrowing and std::deque::push_front
//   RemoveAt(0) until empty      vs std::deque::pop_front (both lists filled
//                                   untimed)
// Our side takes and returns BSTRs (UTF-16 through the ANSI code page), as
// the automation interface does, so each reference converts as well.
// The summary prints reference median / our median for each pair at 10^6
// strings (the bar is 1/3: ours within 3x), from 10 repetitions.
// Then the growth check: both sides also run at 10^5 and 4*10^6 strings (5
// repetitions each), and for each step the time ratio is divided by the
// n log n ratio. Beyond a few million strings nothing stays in the caches,
// so even the reference, whose containers are O(1) per lookup and
// O(n log n) per sort, grows faster than n log n in time; our growth
// quotient is therefore judged against the reference's for the same step,
// and ours above 1.5 times the reference's fails the run with status 2.
// Measure in an optimized build (the native preset) on a quiet machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "RatioReporter.h"
#include "automation/Automation.h"
#include "objects/ClsQvStringArray.h"

namespace {

constexpr double kBar = 1.0 / 3.0;
constexpr double kGrowthTolerance = 1.5;
constexpr int kComparedRepetitions = 10;
constexpr int kGrowthRepetitions = 5;

// The texts as BSTRs (ours) and as UTF-16 strings (the references').
struct Input {
  explicit Input(size_t count);
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input() {
    for (BSTR text : bstrs) SysFreeString(text);
  }

  std::vector<BSTR> bstrs;
  std::vector<std::u16string> wide;
};

Input::Input(size_t count) {
  static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::mt19937_64 generator(20261225);
  for (size_t i = 0; i < count; ++i) {
    // A base-62 serial number first keeps every string distinct.
    std::u16string text;
    for (size_t n = i; text.empty() || n > 0; n /= 62) text.push_back(static_cast<char16_t>(kAlphabet[n % 62]));
    const size_t length = 8 + generator() % 33;
    while (text.size() < length) text.push_back(static_cast<char16_t>(' ' + 1 + generator() % 94));
    bstrs.push_back(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size())));
    wide.push_back(std::move(text));
  }
}

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// ---- The reference: a vector in order and a set for the lookups ----

struct ReferenceList {
  std::vector<std::string> strings;
  std::unordered_set<std::string> held;

  void Append(std::string text) {
    if (held.insert(text).second) strings.push_back(std::move(text));
  }
};

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendBase64(const std::string& bytes, std::string& out) {
  size_t i = 0;
  for (size_t column = 0; i + 3 <= bytes.size(); i += 3, column += 4) {
    if (column == 72) {
      out += "\r\n";
      column = 0;
    }
    const uint32_t group = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                           static_cast<uint8_t>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kBase64[(group >> shift) & 63];
  }
  if (i < bytes.size()) {
    uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kBase64[group >> 18];
    out += kBase64[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(group >> 6) & 63] : '=';
    out += '=';
  }
}

std::string DecodeBase64(const char* text, size_t count) {
  static const auto table = [] {
    std::vector<int> values(256, -1);
    for (int i = 0; i < 64; ++i) values[static_cast<uint8_t>(kBase64[i])] = i;
    return values;
  }();
  std::string out;
  uint32_t group = 0;
  int bits = 0;
  for (size_t i = 0; i < count && text[i] != '='; ++i) {
    const int value = table[static_cast<uint8_t>(text[i])];
    if (value < 0) continue;
    group = group << 6 | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return out;
}

// ---- Benchmarks: ours and the reference for each operation ----

void FillOurs(ClsQvStringArray& array, const Input& in) {
  for (BSTR text : in.bstrs) array.Append(text);
}

void FillReference(ReferenceList& list, const Input& in) {
  for (const std::u16string& text : in.wide) list.Append(Narrow(text));
}

// The strings in a shuffled order, so that Sort has work to do.
std::vector<size_t> ShuffledOrder(size_t count) {
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937_64(7));
  return order;
}

void OursAppend(benchmark::State& state, const Input& in) {
  for (auto _ : state) {
    auto array = std::make_unique<ClsQvStringArray>();
    FillOurs(*array, in);
    benchmark::DoNotOptimize(array->Count());
    state.PauseTiming();  // freeing the list is not appending
    array.reset();
    state.ResumeTiming();
  }
}

void ReferenceAppend(benchmark::State& state, const Input& in) {
  for (auto _ : state) {
    ReferenceList list;
    FillReference(list, in);
    benchmark::DoNotOptimize(list.strings.size());
    state.PauseTiming();
    { ReferenceList gone(std::move(list)); }
    state.ResumeTiming();
  }
}

void OursSort(benchmark::State& state, const Input& in) {
  const std::vector<size_t> order = ShuffledOrder(in.bstrs.size());
  for (auto _ : state) {
    state.PauseTiming();
    auto array = std::make_unique<ClsQvStringArray>();
    for (size_t i : order) array->Append(in.bstrs[i]);
    state.ResumeTiming();
    array->Sort(1);
    state.PauseTiming();
    array.reset();
    state.ResumeTiming();
  }
}

void ReferenceSort(benchmark::State& state, const Input& in) {
  const std::vector<size_t> order = ShuffledOrder(in.wide.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> strings;
    for (size_t i : order) strings.push_back(Narrow(in.wide[i]));
    state.ResumeTiming();
    std::sort(strings.begin(), strings.end());
    benchmark::DoNotOptimize(strings.data());
  }
}

void OursSerialize(benchmark::State& state, const Input& in) {
  ClsQvStringArray array;
  FillOurs(array, in);
  for (auto _ : state) {
    BSTR text = array.Serialize();
    benchmark::DoNotOptimize(text);
    SysFreeString(text);
  }
}

std::u16string ReferenceSerialized(const ReferenceList& list) {
  std::string text;
  for (size_t i = 0; i < list.strings.size(); ++i) {
    if (i > 0) text += ',';
    AppendBase64(list.strings[i], text);
  }
  return std::u16string(text.begin(), text.end());
}

void ReferenceSerialize(benchmark::State& state, const Input& in) {
  ReferenceList list;
  FillReference(list, in);
  for (auto _ : state) {
    std::u16string text = ReferenceSerialized(list);
    benchmark::DoNotOptimize(text.data());
  }
}

void OursAppendSerialized(benchmark::State& state, const Input& in) {
  ClsQvStringArray source;
  FillOurs(source, in);
  BSTR serialized = source.Serialize();
  for (auto _ : state) {
    auto array = std::make_unique<ClsQvStringArray>();
    array->AppendSerialized(serialized);
    benchmark::DoNotOptimize(array->Count());
    state.PauseTiming();
    array.reset();
    state.ResumeTiming();
  }
  SysFreeString(serialized);
}

void ReferenceAppendSerialized(benchmark::State& state, const Input& in) {
  ReferenceList source;
  FillReference(source, in);
  const std::u16string serialized = ReferenceSerialized(source);
  for (auto _ : state) {
    ReferenceList list;
    const std::string text(serialized.begin(), serialized.end());
    for (size_t start = 0;;) {
      const size_t comma = text.find(',', start);
      const size_t end = comma == std::string::npos ? text.size() : comma;
      list.Append(DecodeBase64(text.data() + start, end - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    benchmark::DoNotOptimize(list.strings.size());
    state.PauseTiming();
    { ReferenceList gone(std::move(list)); }
    state.ResumeTiming();
  }
}

void OursContains(benchmark::State& state, const Input& in) {
  ClsQvStringArray array;
  FillOurs(array, in);
  for (auto _ : state) {
    int64_t found = 0;
    for (BSTR text : in.bstrs) found += array.Contains(text);
    benchmark::DoNotOptimize(found);
  }
}

void ReferenceContains(benchmark::State& state, const Input& in) {
  ReferenceList list;
  FillReference(list, in);
  for (auto _ : state) {
    int64_t found = 0;
    for (const std::u16string& text : in.wide) found += list.held.count(Narrow(text));
    benchmark::DoNotOptimize(found);
  }
}

void OursPrepend(benchmark::State& state, const Input& in) {
  for (auto _ : state) {
    auto array = std::make_unique<ClsQvStringArray>();
    array->SetUnique(0);
    for (BSTR text : in.bstrs) array->Prepend(text);
    benchmark::DoNotOptimize(array->Count());
    state.PauseTiming();
    array.reset();
    state.ResumeTiming();
  }
}

void ReferencePrepend(benchmark::State& state, const Input& in) {
  for (auto _ : state) {
    std::deque<std::string> list;
    for (const std::u16string& text : in.wide) list.push_front(Narrow(text));
    benchmark::DoNotOptimize(list.size());
    state.PauseTiming();
    { std::deque<std::string> gone(std::move(list)); }
    state.ResumeTiming();
  }
}

void OursRemoveFirst(benchmark::State& state, const Input& in) {
  for (auto _ : state) {
    state.PauseTiming();
    auto array = std::make_unique<ClsQvStringArray>();
    array->SetUnique(0);
    FillOurs(*array, in);
    state.ResumeTiming();
    while (array->Count() > 0) array->RemoveAt(0);
    benchmark::DoNotOptimize(array->Count());
  }
}

void ReferenceRemoveFirst(benchmark::State& state, const Input& in) {
  for (auto _ : state) {
    state.PauseTiming();
    std::deque<std::string> list;
    for (const std::u16string& text : in.wide) list.push_back(Narrow(text));
    state.ResumeTiming();
    while (!list.empty()) list.pop_front();
    benchmark::DoNotOptimize(list.size());
  }
}

using Benchmark = void (*)(benchmark::State&, const Input&);

struct Operation {
  const char* name;
  Benchmark ours;
  Benchmark reference;
};

const Operation kOperations[] = {
    {"AppendUnique", OursAppend, ReferenceAppend},
    {"SortAscending", OursSort, ReferenceSort},
    {"Serialize", OursSerialize, ReferenceSerialize},
    {"AppendSerialized", OursAppendSerialized, ReferenceAppendSerialized},
    {"Contains", OursContains, ReferenceContains},
    {"Prepend", OursPrepend, ReferencePrepend},
    {"RemoveFirst", OursRemoveFirst, ReferenceRemoveFirst},
};

std::string Name(const Operation& operation, size_t count, const char* side) {
  return std::string(operation.name) + "/" + std::to_string(count) + "/" + side;
}

void Register(const std::string& name, Benchmark run, const Input& in, int repetitions) {
  benchmark::RegisterBenchmark(name.c_str(), [run, &in](benchmark::State& state) { run(state, in); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(repetitions)
      ->ReportAggregatesOnly(true);
}

// (time ratio) / (n log n ratio) of one side between two sizes, or 0 when
// either did not run.
double GrowthQuotient(const RatioReporter& reporter, const Operation& operation, size_t from, size_t to,
                      const char* side) {
  return reporter.GrowthAgainstNLogN(Name(operation, from, side), from, Name(operation, to, side), to);
}

// For each operation and each step between sizes, both sides' growth
// quotients; false when ours is above the tolerance times the reference's.
bool PrintGrowth(const RatioReporter& reporter, const std::vector<size_t>& sizes, std::ostream& out) {
  bool within = true;
  out << "\nGrowth against n log n ((time ratio) / (n log n ratio); ours at most " << kGrowthTolerance
      << " times the reference's):\n";
  for (const Operation& operation : kOperations) {
    for (size_t i = 1; i < sizes.size(); ++i) {
      const double ours = GrowthQuotient(reporter, operation, sizes[i - 1], sizes[i], "ours");
      const double reference = GrowthQuotient(reporter, operation, sizes[i - 1], sizes[i], "reference");
      if (ours <= 0 || reference <= 0) continue;
      const bool ok = ours <= kGrowthTolerance * reference;
      within = within && ok;
      char line[200];
      std::snprintf(line, sizeof line, "  %-18s %8zu -> %8zu: ours %5.2f, reference %5.2f%s\n", operation.name,
                    sizes[i - 1], sizes[i], ours, reference, ok ? "" : "  GROWS FASTER THAN THE REFERENCE");
      out << line;
    }
  }
  return within;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  constexpr size_t kCompared = 1000000;
  const std::vector<size_t> sizes = {100000, kCompared, 4 * kCompared};
  std::vector<std::unique_ptr<Input>> inputs;
  RatioReporter reporter;
  for (size_t count : sizes) {
    inputs.push_back(std::make_unique<Input>(count));
    const int repetitions = count == kCompared ? kComparedRepetitions : kGrowthRepetitions;
    for (const Operation& operation : kOperations) {
      Register(Name(operation, count, "ours"), operation.ours, *inputs.back(), repetitions);
      Register(Name(operation, count, "reference"), operation.reference, *inputs.back(), repetitions);
      if (count == kCompared) {
        reporter.AddPair(Name(operation, count, "ours"), Name(operation, count, "reference"), kBar);
      }
    }
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bool ratiosMet = reporter.PrintSummary(std::cout);
  const bool growthMet = PrintGrowth(reporter, sizes, std::cout);
  benchmark::Shutdown();
  return ratiosMet && growthMet ? 0 : 2;
}
