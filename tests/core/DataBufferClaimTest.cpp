#include <gtest/gtest.h>

#include <cstring>

#include "core/DataBuffer.h"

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

}  // namespace
