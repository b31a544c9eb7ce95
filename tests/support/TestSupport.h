// Helpers shared by the test programs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvtest {

// What a death test of a validity tag expects. The sanitizer build (ASan with
// UBSan) checks the dynamic type of every member call, and its report on the
// dead object's vptr stops the process before the tag is read.
#ifdef __SANITIZE_ADDRESS__
constexpr char kDeadObjectMessage[] = "validity tag|invalid vptr";
#else
constexpr char kDeadObjectMessage[] = "validity tag";
#endif

// Deterministic pseudo-random bytes for differential and round-trip tests.
std::vector<uint8_t> RandomBytes(uint32_t seed, size_t count);

// Bytes as spaced upper-case hex ("41 00 42"), for readable failure output.
std::string Hex(const uint8_t* bytes, size_t count);
inline std::string Hex(const std::vector<uint8_t>& bytes) { return Hex(bytes.data(), bytes.size()); }

// Runs `body` in a new process started from this test program (GoogleTest's
// "threadsafe" death-test style re-executes it with only the current test),
// for behaviour of process-wide state on its first use. The check fails
// unless `body` returns true.
void ExpectInFreshProcess(const std::function<bool()>& body);

}  // namespace qvtest
