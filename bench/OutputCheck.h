// OutputCheck: every benchmark converts each of its inputs once before it
// is timed and compares what it wrote with what its reference writes on
// that input (our conversion's result for a reference, the text's own form
// where one exists), so that no figure is the speed of a wrong result. A
// difference ends the program at once with exit status 1 and a message on
// stderr naming the benchmark, the sizes and the first differing byte.
#pragma once

#include <cstddef>
#include <string>

namespace qvbench {

void RequireSameOutput(const std::string& benchmark, const void* expected, size_t expectedSize, const void* actual,
                       size_t actualSize);

template <class Expected, class Actual>
void RequireSameOutput(const std::string& benchmark, const Expected& expected, const Actual& actual) {
  RequireSameOutput(benchmark, expected.data(), expected.size() * sizeof *expected.data(), actual.data(),
                    actual.size() * sizeof *actual.data());
}

// For a benchmark that cannot run at all (a reference that refuses its input).
[[noreturn]] void FailBenchmark(const std::string& benchmark, const std::string& why);

}  // namespace qvbench
