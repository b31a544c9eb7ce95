#include "RatioReporter.h"

#include <algorithm>
#include <cstdio>

void RatioReporter::AddPair(const std::string& ours, const std::string& reference, double bar) {
  pairs_.push_back({ours, reference, bar});
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
      times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
    }
  }
}

double RatioReporter::MedianTime(const std::string& name) const {
  auto found = times_.find(name);
  if (found == times_.end() || found->second.empty()) return 0;
  std::vector<double> times = found->second;
  std::sort(times.begin(), times.end());
  const size_t middle = times.size() / 2;
  return times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
}

bool RatioReporter::PrintSummary(std::ostream& out) const {
  bool allMet = true;
  out << "\nRatios (reference median time / our median time):\n";
  for (const Pair& pair : pairs_) {
    const double ours = MedianTime(pair.ours);
    const double reference = MedianTime(pair.reference);
    if (ours <= 0 || reference <= 0) continue;
    const double ratio = reference / ours;
    const bool met = ratio >= pair.bar;
    allMet = allMet && met;
    char line[256];
    std::snprintf(line, sizeof line, "  %-44s %6.2fx  (bar %.1fx%s)\n", pair.ours.c_str(), ratio, pair.bar,
                  met ? "" : ", BELOW THE BAR");
    out << line;
  }
  return allMet;
}
