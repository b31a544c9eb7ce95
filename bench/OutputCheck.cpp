/*
 * Compares two buffers byte by byte and, on a difference, ends the program through FailBenchmark,
 * which never returns.
 */
#include "OutputCheck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qvbench {

void FailBenchmark(const std::string& benchmark, const std::string& why) {
  std::fflush(stdout);
  std::fprintf(stderr, "\nFAILED: benchmark %s: %s\n", benchmark.c_str(), why.c_str());
  std::exit(1);
}

void RequireSameOutput(const std::string& benchmark, const void* expected, size_t expectedSize, const void* actual,
                       size_t actualSize) {
  // The sizes go first, so memcmp never reads past the shorter buffer; two empty outputs match
  // without it, whatever their pointers.
  if (expectedSize == actualSize && (expectedSize == 0 || std::memcmp(expected, actual, expectedSize) == 0)) return;
  const auto* a = static_cast<const unsigned char*>(expected);
  const auto* b = static_cast<const unsigned char*>(actual);
  const size_t common = expectedSize < actualSize ? expectedSize : actualSize;
  // Where one output is a prefix of the other, the scan stops at the shorter size: 3 bytes against
  // 5 reports byte 3.
  size_t at = 0;
  while (at < common && a[at] == b[at]) ++at;
  FailBenchmark(benchmark, "its output (" + std::to_string(actualSize) + " bytes) differs from its reference's (" +
                               std::to_string(expectedSize) + " bytes) from byte " + std::to_string(at) + " on");
}

}  // namespace qvbench
