/*
 * Gathers the times Google Benchmark reports, keyed by benchmark name, and turns them into
 * medians, from which the ratios and growth figures are computed. ReportRuns fills the maps while
 * the benchmarks run, so the summary has to come after them. A median of 0 stands for a benchmark
 * without results, and a pair with such a side is left out.
 */
#include "RatioReporter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "core/VectorLevel.h"

void RatioReporter::AddPair(const std::string& ours, const std::string& reference, double bar, double scale) {
  pairs_.push_back({ours, reference, bar, scale});
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (run.error_occurred) continue;
    if (run.run_type == Run::RT_Iteration) {
      // The adjusted time is in the run's own time unit, so both sides of a pair have to be
      // registered with the same unit.
      times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
    } else if (run.aggregate_name == "median") {
      // When a benchmark reports aggregates only, no single runs arrive here and this median is
      // its only time.
      medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }
}

double RatioReporter::MedianTime(const std::string& name) const {
  if (auto median = medians_.find(name); median != medians_.end()) return median->second;
  auto found = times_.find(name);
  if (found == times_.end() || found->second.empty()) return 0;
  // Sorts a copy, as the method is const; an even count averages the middle two, so 1, 2, 4, 9
  // gives 3.
  std::vector<double> times = found->second;
  std::sort(times.begin(), times.end());
  const size_t middle = times.size() / 2;
  return times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
}

double RatioReporter::GrowthAgainstNLogN(const std::string& smaller, size_t from, const std::string& larger,
                                         size_t to) const {
  const double before = MedianTime(smaller);
  const double after = MedianTime(larger);
  if (before <= 0 || after <= 0) return 0;
  auto nLogN = [](size_t n) { return static_cast<double>(n) * std::log2(static_cast<double>(n)); };
  // From 10000 to 100000, n log n grows 12.5 times, so a time 25 times as long gives 2. `from` has
  // to be above 1, since log2(1) is 0.
  return (after / before) / (nLogN(to) / nLogN(from));
}

// The reference's name without the part it shares with ours ("a/b/ours"
// against "a/b/openssl" gives "openssl"), or all of it.
std::string RatioReporter::ReferenceLabel(const Pair& pair) {
  const size_t slash = pair.ours.rfind('/');
  const bool sharesPrefix =
      slash != std::string::npos && pair.reference.compare(0, slash + 1, pair.ours, 0, slash + 1) == 0;
  return sharesPrefix ? pair.reference.substr(slash + 1) : pair.reference;
}

bool RatioReporter::PrintSummary(std::ostream& out) const {
  bool allMet = true;
  out << "\nRatios (reference median time / our median time, per byte where the sizes differ):\n";
  for (const Pair& pair : pairs_) {
    const double ours = MedianTime(pair.ours);
    const double reference = MedianTime(pair.reference);
    // A pair filtered out of the run neither prints a line nor fails the summary.
    if (ours <= 0 || reference <= 0) continue;
    // With a scale of 2, a reference time of 30 against our 40 gives 1.5.
    const double ratio = reference * pair.scale / ours;
    const bool met = ratio >= pair.bar;
    allMet = allMet && met;
    char line[256];
    std::snprintf(line, sizeof line, "  %-44s vs %-30s %6.2fx  (bar %.2fx%s)\n", pair.ours.c_str(),
                  ReferenceLabel(pair).c_str(), ratio, pair.bar, met ? "" : ", BELOW THE BAR");
    out << line;
  }
  return allMet;
}

void RatioReporter::LimitVectorLevel() {
  const char* wanted = std::getenv("QV_BENCH_LEVEL");
  if (wanted && *wanted) {
    uint32_t level = 0;
    while (level < kVectorLevels && std::strcmp(VectorLevelName(static_cast<VectorLevel>(level)), wanted) != 0) ++level;
    if (level == kVectorLevels) {
      std::cerr << "QV_BENCH_LEVEL=" << wanted << " names no vector level\n";
      std::exit(1);
    }
    // Set before any benchmark runs, and before the line below reads the active level.
    VectorLevelTestHook() = {true, static_cast<VectorLevel>(level)};
  }
  std::cout << "vector level: " << VectorLevelName(ActiveVectorLevel()) << " (the CPU has "
            << VectorLevelName(DetectedVectorLevel()) << ")\n";
}

int RatioReporter::RunAndSummarize() {
  LimitVectorLevel();
  benchmark::RunSpecifiedBenchmarks(this);
  const bool allMet = PrintSummary(std::cout);
  benchmark::Shutdown();
  return allMet ? 0 : 2;
}
