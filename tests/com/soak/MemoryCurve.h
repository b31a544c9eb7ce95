// The memory curve of a long run: samples of the process's working set,
// its private bytes and the bytes held in live heap blocks, taken at points
// where the run holds no objects, and the judgement whether the curve stays
// flat once the run is warm.
//
// Leaks grow with the number of calls, so the judgement fits a straight line
// (least squares) through the samples after warm-up and projects its growth
// over that stretch of calls; noise (the heap's chunked growth, pages touched
// once) moves single samples but barely tilts the fitted line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soak {

struct MemorySample {
  long calls = 0;
  double seconds = 0;          // since the run began
  uint64_t workingSet = 0;     // WorkingSetSize
  uint64_t privateBytes = 0;   // committed private memory
  uint64_t heapBusy = 0;       // bytes in busy blocks of every process heap
};

// The process's memory now, as `calls` calls and `seconds` into the run.
MemorySample TakeSample(long calls, double seconds);

// What a flat curve may grow by, per measure, over the calls after warm-up.
struct GrowthLimits {
  uint64_t workingSet;
  uint64_t privateBytes;
  uint64_t heapBusy;
};

struct CurveVerdict {
  bool flat = true;
  std::string report;  // one line per measure: projected growth against its limit
};

// Judges the samples from the first one at or past `warmupCalls` on
// (at least three are needed; fewer is a failure, not a pass).
CurveVerdict JudgeCurve(const std::vector<MemorySample>& samples, long warmupCalls, const GrowthLimits& limits);

// The curve as a table, one sample a line, sizes in KiB.
std::string FormatCurve(const std::vector<MemorySample>& samples);

}  // namespace soak
