#include "core/OutputCursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/DataBuffer.h"
#include "core/StringBuffer.h"

namespace {

std::string ContentOf(const DataBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}
std::string ContentOf(const StringBuffer& buffer) { return std::string(buffer.GetText(), buffer.Length()); }

// The cursor on either buffer: what it writes lands behind what was there,
// in one piece however the block grows.
template <typename Buffer>
class OutputCursorTest : public testing::Test {};
using Buffers = testing::Types<DataBuffer, StringBuffer>;
TYPED_TEST_SUITE(OutputCursorTest, Buffers);

TYPED_TEST(OutputCursorTest, AppendsBehindTheContentAcrossGrowth) {
  TypeParam buffer;
  buffer.Claim(2);
  std::memcpy(buffer.Claim(2), "ab", 2);
  buffer.Commit(2);
  std::string expected = "ab";
  {
    OutputCursorOf<TypeParam> cursor(buffer);
    for (int i = 0; i < 3000; ++i) {
      const auto c = static_cast<uint8_t>('a' + i % 26);
      cursor.Put(c);
      expected += static_cast<char>(c);
      if (i % 100 == 0) {
        cursor.Put3('x', 'y', 'z');
        cursor.Put2('1', '2');
        expected += "xyz12";
      }
    }
    uint8_t* room = cursor.Claim(5000);
    ASSERT_NE(room, nullptr);
    EXPECT_GE(cursor.Room(), 5000u);
    std::memset(room, '-', 5000);
    cursor.Commit(40);
    expected += std::string(40, '-');
  }
  EXPECT_EQ(ContentOf(buffer), expected);
}

// A buffer reserved to exactly what is written is written to its end, not
// grown: the room ends where the block ends, so AddressSanitizer sees a
// converter that writes past what it should.
TYPED_TEST(OutputCursorTest, AnExactReservationIsNotOutgrown) {
  TypeParam buffer;
  buffer.Reserve(10);
  const uint32_t room = buffer.ClaimedRoom();
  {
    OutputCursorOf<TypeParam> cursor(buffer);
    for (uint32_t i = 0; i < room; ++i) cursor.Put('q');
  }
  EXPECT_EQ(buffer.ClaimedRoom(), 0u);
  EXPECT_EQ(ContentOf(buffer), std::string(room, 'q'));
}

TEST(StringBufferClaim, CommitKeepsTheTerminatorAndGrowthAtLeastDoubles) {
  StringBuffer buffer;
  buffer.Append(std::string(1000, 'a').c_str());
  const uint32_t wanted = buffer.ClaimedRoom() + 1;
  uint8_t* room = buffer.Claim(wanted);
  EXPECT_EQ(room, reinterpret_cast<const uint8_t*>(buffer.GetText()) + 1000);
  EXPECT_GE(buffer.ClaimedRoom(), 1000u);  // the content's length more, not just what was short
  std::memcpy(room, "bc", 2);
  buffer.Commit(2);
  EXPECT_EQ(buffer.Length(), 1002u);
  EXPECT_EQ(buffer.GetText()[1002], '\0');
  EXPECT_EQ(std::strcmp(buffer.GetText() + 1000, "bc"), 0);
}

TEST(StringBufferClaimDeathTest, CommittingMoreThanTheRoomStopsTheProcess) {
  StringBuffer buffer;
  EXPECT_DEATH(buffer.Commit(buffer.ClaimedRoom() + 1), "beyond the claimed room");
}

}  // namespace
