// The simdutf implementations the benchmarks measure against: the one it
// picks for this CPU ("best"), its AVX2 one (haswell) and its portable one
// (fallback), each once, when this CPU runs it (the best one is named
// "simdutf_best_<name>" unless it is the fallback). Every build has all
// three, the 32-bit x86 one too (bench/CMakeLists.txt), so that each
// build's ratios are against simdutf built for its own target; the
// fallback is the same portable code in every build.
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

// The version, the build's word size and the implementations with their
// descriptions, one line, for the head of a report.
void PrintSimdutfReferences(std::ostream& out);
