// The simdutf implementations the benchmarks measure against: the one it
// picks for this CPU ("best"), its AVX2 one (haswell) and its portable one
// (fallback), each once, when this CPU runs it (the best one is named
// "simdutf_best_<name>" unless it is the fallback). The fallback is the one
// simdutf has in a 32-bit build, so its ratios compare across the native
// and the Windows builds.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <simdutf.h>

struct SimdutfReference {
  std::string label;  // "simdutf_best_icelake", "simdutf_haswell", "simdutf_fallback"
  const simdutf::implementation* implementation;
};

const std::vector<SimdutfReference>& SimdutfReferences();

// The version and the implementations, one line, for the head of a report.
void PrintSimdutfReferences(std::ostream& out);
