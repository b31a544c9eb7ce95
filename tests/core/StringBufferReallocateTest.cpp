/*
 * Checks that Reallocate gives a block of just the requested size and leaves the counted bytes and
 * growth increment alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/StringBuffer.h"

namespace {

TEST(StringBufferReallocate, GivesAnExactBlockAndKeepsTheIncrement) {
  StringBuffer buffer;
  buffer.AppendBytes("a\0b", 3);
  buffer.Reallocate(9);
  EXPECT_EQ(buffer.Capacity(), 9);
  EXPECT_EQ(buffer.GrowthIncrement(), 200);
  EXPECT_EQ(buffer.Length(), 3u);
  // Comparing four bytes takes in the terminator.
  EXPECT_EQ(std::memcmp(buffer.GetText(), "a\0b", 4), 0);
  // Never smaller than the content and its terminator.
  buffer.Reallocate(1);
  EXPECT_EQ(buffer.Capacity(), 4);
  EXPECT_EQ(std::memcmp(buffer.GetText(), "a\0b", 4), 0);
}

}  // namespace
