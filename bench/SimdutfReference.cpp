/*
 * Collects the simdutf implementations this CPU can run into one list, built once and shared by
 * the callers and the report line.
 */
#include "SimdutfReference.h"

#include <algorithm>

namespace {

// The best one is named as such unless it is the fallback, so that the
// fallback's name is the same in every build.
std::vector<SimdutfReference> FindReferences() {
  const simdutf::implementation* best = simdutf::get_available_implementations().detect_best_supported();
  std::vector<SimdutfReference> references;
  if (best->name() != "fallback") references.push_back({"simdutf_best_" + best->name(), best});
  for (const char* name : {"haswell", "fallback"}) {
    const simdutf::implementation* implementation = simdutf::get_available_implementations()[name];
    // Compares pointers, not labels: where the best is haswell, it is already listed as
    // simdutf_best_haswell, so the loop adds only simdutf_fallback.
    const bool listed = std::any_of(references.begin(), references.end(),
                                    [&](const SimdutfReference& r) { return r.implementation == implementation; });
    // The lookup gives null for a name this build lacks, so the pointer is tested before the call
    // through it.
    if (implementation && implementation->supported_by_runtime_system() && !listed) {
      references.push_back({std::string("simdutf_") + name, implementation});
    }
  }
  return references;
}

}  // namespace

const std::vector<SimdutfReference>& SimdutfReferences() {
  // Filled on the first call and never changed afterwards, so references to it stay valid until
  // program exit.
  static const std::vector<SimdutfReference> references = FindReferences();
  return references;
}

void PrintSimdutfReferences(std::ostream& out) {
  out << "simdutf " << SIMDUTF_VERSION << " (" << sizeof(void*) * 8 << "-bit build):";
  for (const SimdutfReference& reference : SimdutfReferences()) {
    out << " " << reference.label << " (" << reference.implementation->description() << ")";
  }
  out << "\n";
}
