// RatioReporter: the console report of Google Benchmark, plus a summary of
// how our implementation compares with a reference measured in the same
// run: for each registered pair, the reference's median time per iteration
// divided by ours (so 2.0 means ours takes half the time), against the bar
// the pair has to meet. A pair of runs on inputs of different sizes sets
// their speeds against each other instead: the reference's time is scaled
// by ours' input size over its own.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void AddPair(const std::string& ours, const std::string& reference, double bar, double scale = 1.0);
  void ReportRuns(const std::vector<Run>& runs) override;
  // One line per pair that ran; false when any of them is below its bar.
  bool PrintSummary(std::ostream& out) const;
  // Runs the registered benchmarks through this reporter, prints the summary
  // and shuts the library down: the exit status, 0 when every bar was met
  // and 2 otherwise. QV_BENCH_LEVEL=NAME (a level of VectorLevelName:
  // "avx2", "sse2", ...) lowers the engine's vector level for the run with
  // the test hook, as on a CPU without the levels above it; the report's
  // head names the level the run had. (The benchmarks that choose levels
  // themselves set their own.)
  int RunAndSummarize();
  // The median time per iteration of the benchmark, 0 when it did not run.
  double MedianTime(const std::string& name) const;
  // How a benchmark's time grows from n = `from` (the run `smaller`) to
  // n = `to` (the run `larger`) against n log n: (time ratio) / (n log n
  // ratio), so 1 is exactly n log n; 0 when either did not run.
  double GrowthAgainstNLogN(const std::string& smaller, size_t from, const std::string& larger, size_t to) const;

 private:
  struct Pair {
    std::string ours;
    std::string reference;
    double bar;
    double scale;  // ours' input size over the reference's
  };
  static std::string ReferenceLabel(const Pair& pair);
  static void LimitVectorLevel();

  std::vector<Pair> pairs_;
  std::map<std::string, std::vector<double>> times_;  // per iteration, one entry per repetition
  std::map<std::string, double> medians_;             // Google Benchmark's own, when it reports them
};
