/*
 * Repeatable test bytes, hex text and a check run in a child process, as independent helpers.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace qvtest {

std::vector<uint8_t> RandomBytes(uint32_t seed, size_t count) {
  std::vector<uint8_t> out(count);
  // Without the + 1, seed 0 would give state 0, which the xorshift steps never leave.
  uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (auto& b : out) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    b = static_cast<uint8_t>(state >> 24);
  }
  return out;
}

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string out;
  char digits[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
    if (i) out += ' ';
    out += digits;
  }
  return out;
}

void ExpectInFreshProcess(const std::function<bool()>& body) {
  const std::string savedStyle = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child's exit code carries the result, 0 for true; failure is non-fatal, so the style is
  // still restored.
  EXPECT_EXIT(std::exit(body() ? 0 : 1), ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, savedStyle);
}

}  // namespace qvtest
