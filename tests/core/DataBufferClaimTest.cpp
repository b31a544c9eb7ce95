#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/DataBuffer.h"
#include "core/Memory.h"
#include "support/HooksScope.h"

namespace {

TEST(DataBufferClaim, WritesInPlaceAndCommitsWhatWasWritten) {
  DataBuffer buffer;
  buffer.Append("ab", 2);
  uint8_t* room = buffer.Claim(10);
  EXPECT_EQ(room, buffer.Data() + 2);
  EXPECT_GE(buffer.Capacity(), 12u);
  std::memcpy(room, "cde", 3);
  buffer.Commit(3);
  EXPECT_EQ(buffer.Size(), 5u);
  EXPECT_EQ(std::memcmp(buffer.Data(), "abcde", 5), 0);
}

TEST(DataBufferClaim, GrowsByHalfItsCapacityAtLeast) {
  DataBuffer buffer;
  buffer.Reserve(1000);
  buffer.Claim(1000);
  EXPECT_EQ(buffer.Capacity(), 1000u);  // it fits: no growth
  buffer.Commit(1000);
  buffer.Claim(1);
  EXPECT_EQ(buffer.Capacity(), 1500u);
  buffer.Claim(2000);
  EXPECT_EQ(buffer.Capacity(), 3000u);  // what is needed, when more than half again
}

TEST(DataBufferClaim, ABorrowedBlockIsCopiedFirst) {
  const uint8_t shown[] = {1, 2, 3};
  DataBuffer buffer;
  buffer.Borrow(shown, sizeof shown);
  uint8_t* room = buffer.Claim(0);
  EXPECT_FALSE(buffer.IsBorrowed());
  EXPECT_NE(buffer.Data(), shown);
  EXPECT_EQ(room, buffer.Data() + 3);
  EXPECT_EQ(std::memcmp(buffer.Data(), shown, 3), 0);
}

TEST(DataBufferClaimDeathTest, CommittingMoreThanTheRoomStopsTheProcess) {
  DataBuffer buffer;
  buffer.Claim(4);
  EXPECT_DEATH(buffer.Commit(buffer.Capacity() + 1), "Commit beyond the claimed room");
}

// A buffer set to give up stops at the limit instead of stopping the
// process: it keeps its content, drops later appends, and gives claims room
// that is thrown away, so a producer runs to its end. A buffer showing a
// block near the limit stands in for gigabytes of content.
TEST(DataBufferGiveUp, StopsTakingBytesAtTheLimitAndKeepsItsContent) {
  static uint8_t shown[64];
  const uint32_t nearLimit = static_cast<uint32_t>(kQvMaxBlock - 8);
  DataBuffer buffer;
  buffer.SetGivesUpBeyondLimit();
  buffer.Borrow(shown, nearLimit);
  buffer.Append(shown, 9);  // one byte past the limit
  EXPECT_TRUE(buffer.HasGivenUp());
  EXPECT_EQ(buffer.Size(), nearLimit);
  EXPECT_EQ(buffer.Data(), shown);

  buffer.AppendByte(1);
  buffer.Append("abc", 3);
  buffer.Reserve(16);
  uint8_t* room = buffer.Claim(30000);
  ASSERT_NE(room, nullptr);
  EXPECT_GE(buffer.ClaimedRoom(), 30000u);
  std::memset(room, 0x5A, 30000);  // AddressSanitizer checks the room is real
  buffer.Commit(30000);
  EXPECT_EQ(buffer.Size(), nearLimit);
  EXPECT_EQ(buffer.Data(), shown);
}

TEST(DataBufferGiveUp, GiveUpAtOnceAndTheDefaultStops) {
  DataBuffer buffer;
  buffer.SetGivesUpBeyondLimit();
  buffer.Append("ab", 2);
  buffer.GiveUp();
  EXPECT_TRUE(buffer.HasGivenUp());
  buffer.Append("cd", 2);
  EXPECT_EQ(buffer.Size(), 2u);
  EXPECT_EQ(std::memcmp(buffer.Data(), "ab", 2), 0);

  EXPECT_DEATH(
      {
        DataBuffer plain;
        plain.GiveUp();
      },
      "size exceeds");
  static uint8_t shown[16];
  EXPECT_DEATH(
      {
        DataBuffer plain;
        plain.Borrow(shown, static_cast<uint32_t>(kQvMaxBlock));
        plain.Claim(1);
      },
      "size exceeds");
}

// A block that cannot be had is the limit for a buffer that gives up: the
// content stays, and a growth that can have only the bytes themselves
// (not the slack) still succeeds. The block hook stands in for a 32-bit
// process that has run out of address space.
TEST(DataBufferGiveUp, GivesUpWhenTheBlockCannotBeHad) {
  qvtest::HooksScope hooks;
  const std::string bytes(3000, 'b');
  const struct {
    const char* name;
    std::function<void(DataBuffer&)> grow;
    uint32_t size;  // after the growth
    bool givenUp;
  } cases[] = {
      {"an append that fits without its slack", [&](DataBuffer& b) { b.Append(bytes.data(), 1000); }, 1002, false},
      {"an append beyond the memory", [&](DataBuffer& b) { b.Append(bytes.data(), 3000); }, 2, true},
      {"a claim beyond the memory",
       [](DataBuffer& b) {
         std::memset(b.Claim(3000), 'c', 3000);  // into the spare room
         b.Commit(3000);
       },
       2, true},
      {"a reserve is only a hint", [](DataBuffer& b) { b.Reserve(1u << 20); }, 2, false},
  };
  for (const auto& c : cases) {
    DataBuffer buffer;
    buffer.SetGivesUpBeyondLimit();
    buffer.Append("ab", 2);
    buffer.Reallocate(2);  // no slack left from the first append
    hooks.LimitBlocks(2048);
    c.grow(buffer);
    hooks.UnlimitBlocks();
    EXPECT_EQ(buffer.HasGivenUp(), c.givenUp) << c.name;
    EXPECT_EQ(buffer.Size(), c.size) << c.name;
    EXPECT_EQ(std::memcmp(buffer.Data(), "ab", 2), 0) << c.name;
  }
  EXPECT_DEATH(
      {
        DataBuffer plain;
        BlockLimitTestHook().active = true;
        BlockLimitTestHook().largest = 16;
        plain.Append(bytes.data(), 100);
      },
      "out of memory");
}

TEST(DataBufferVariant, AnArrayThatCannotBeMadeIsAFailureNotAnEmptyResult) {
  qvtest::HooksScope hooks;
  DataBuffer buffer;
  buffer.Append(std::string(100, 'v').data(), 100);
  VARIANT out;
  hooks.LimitBlocks(50);
  EXPECT_FALSE(buffer.ToVariant(&out));
  EXPECT_EQ(out.vt, VT_EMPTY);
  EXPECT_FALSE(buffer.ChunkToVariant(&out, 10, -1));
  EXPECT_EQ(out.vt, VT_EMPTY);
  EXPECT_TRUE(buffer.ChunkToVariant(&out, 60, -1)) << "40 bytes fit";
  VariantClear(&out);
  EXPECT_TRUE(buffer.ChunkToVariant(&out, 200, 1)) << "nothing to make: VT_NULL";
  EXPECT_EQ(out.vt, VT_NULL);
}

}  // namespace
