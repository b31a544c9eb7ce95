// RatioReporter: the console report of Google Benchmark, plus a summary of
// how our implementation compares with a reference measured in the same
// run: for each registered pair, the reference's median time per iteration
// divided by ours (so 2.0 means ours takes half the time), against the bar
// the pair has to meet.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void AddPair(const std::string& ours, const std::string& reference, double bar);
  void ReportRuns(const std::vector<Run>& runs) override;
  // One line per pair that ran; false when any of them is below its bar.
  bool PrintSummary(std::ostream& out) const;
  // Runs the registered benchmarks through this reporter, prints the summary
  // and shuts the library down: the exit status, 0 when every bar was met
  // and 2 otherwise.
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
  };
  static std::string ReferenceLabel(const Pair& pair);

  std::vector<Pair> pairs_;
  std::map<std::string, std::vector<double>> times_;  // per iteration, one entry per repetition
  std::map<std::string, double> medians_;             // Google Benchmark's own, when it reports them
};
