/*
 * Measures the process's memory at a point in a run and later decides whether a series of such
 * measurements grew too much. TakeSample fills one MemorySample from the Windows process and
 * region queries and the test support's heap count. JudgeCurve drops the warm-up samples, fits a
 * line through each measure with Slope and compares the projected growth with its limit, while
 * FormatCurve prints the raw samples. Nothing is kept between calls, so the caller collects the
 * samples in call order.
 */
#include "MemoryCurve.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <vector>

#include "ComTestSupport.h"

namespace soak {

namespace {

// The committed private memory of the process, summed over its regions.
// NOTE: psapi's PrivateUsage would be the natural figure, but Wine 8 fills
// it with the swap in use (zero on a machine without swap).
uint64_t CommittedPrivateBytes() {
  uint64_t committed = 0;
  MEMORY_BASIC_INFORMATION region = {};
  // Each step jumps to the end of the region just described; VirtualQuery returns 0 past the user
  // address space, which ends the walk.
  for (const char* address = nullptr;
       VirtualQuery(address, &region, sizeof region) == sizeof region;
       address = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    // Reserved pages, mapped files and loaded images are left out.
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) committed += region.RegionSize;
    // A region of size zero would leave the address where it is and loop forever.
    if (region.RegionSize == 0) break;
  }
  return committed;
}

// Least-squares slope of y over x, in y units per x unit.
double Slope(const std::vector<double>& x, const std::vector<double>& y) {
  double meanX = 0, meanY = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    meanX += x[i];
    meanY += y[i];
  }
  meanX /= static_cast<double>(x.size());
  meanY /= static_cast<double>(x.size());
  double covariance = 0, variance = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    covariance += (x[i] - meanX) * (y[i] - meanY);
    variance += (x[i] - meanX) * (x[i] - meanX);
  }
  // Samples that all share one call count have no slope, and dividing would give NaN.
  return variance == 0 ? 0 : covariance / variance;
}

// Takes bytes and prints KiB. The closing word repeats JudgeCurve's comparison, so the two must
// change together.
std::string Line(const char* name, double projected, double actual, uint64_t limit) {
  char text[200];
  std::snprintf(text, sizeof text, "%-13s fitted growth %+9.1f KiB, first to last %+9.1f KiB, limit %7.1f KiB: %s\n",
                name, projected / 1024, actual / 1024, static_cast<double>(limit) / 1024,
                projected <= static_cast<double>(limit) ? "flat" : "GROWS");
  return text;
}

}  // namespace

MemorySample TakeSample(long calls, double seconds) {
  MemorySample sample;
  sample.calls = calls;
  sample.seconds = seconds;
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) sample.workingSet = counters.WorkingSetSize;
  sample.privateBytes = CommittedPrivateBytes();
  sample.heapBusy = comtest::HeapBytesInUse();
  return sample;
}

CurveVerdict JudgeCurve(const std::vector<MemorySample>& samples, long warmupCalls, const GrowthLimits& limits) {
  CurveVerdict verdict;
  std::vector<const MemorySample*> warm;
  for (const MemorySample& sample : samples) {
    if (sample.calls >= warmupCalls) warm.push_back(&sample);
  }
  if (warm.size() < 3) {
    verdict.flat = false;
    verdict.report = "too few samples after warm-up to judge the curve\n";
    return verdict;
  }
  std::vector<double> calls;
  for (const MemorySample* sample : warm) calls.push_back(static_cast<double>(sample->calls));
  // Relies on the samples being in rising call order.
  const double span = calls.back() - calls.front();
  struct Measure {
    const char* name;
    uint64_t MemorySample::*field;
    uint64_t limit;
  };
  for (const Measure& measure : {Measure{"working set", &MemorySample::workingSet, limits.workingSet},
                                 Measure{"private bytes", &MemorySample::privateBytes, limits.privateBytes},
                                 Measure{"heap in use", &MemorySample::heapBusy, limits.heapBusy}}) {
    std::vector<double> values;
    for (const MemorySample* sample : warm) values.push_back(static_cast<double>(sample->*measure.field));
    // For calls 0, 100, 200, 300 and values 0, 0, 0, 400 the slope is 60000 / 50000 = 1.2, so 360
    // is projected although the ends differ by 400.
    const double projected = Slope(calls, values) * span;
    verdict.report += Line(measure.name, projected, values.back() - values.front(), measure.limit);
    // Growth equal to the limit passes, as does a falling line; one measure over its limit fails
    // the whole verdict.
    if (projected > static_cast<double>(measure.limit)) verdict.flat = false;
  }
  return verdict;
}

std::string FormatCurve(const std::vector<MemorySample>& samples) {
  std::string table = "     calls  seconds  working-set-KiB  private-KiB  heap-in-use-KiB\n";
  for (const MemorySample& sample : samples) {
    char line[120];
    std::snprintf(line, sizeof line, "%10ld %8.1f %16.1f %12.1f %16.1f\n", sample.calls, sample.seconds,
                  static_cast<double>(sample.workingSet) / 1024, static_cast<double>(sample.privateBytes) / 1024,
                  static_cast<double>(sample.heapBusy) / 1024);
    table += line;
  }
  return table;
}

}  // namespace soak
