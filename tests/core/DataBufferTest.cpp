/*
 * Checks the observable contract of DataBuffer: how capacity grows, which operations keep, move or
 * release the block, and what a VARIANT made from the content holds. The plain cases drive a fresh
 * buffer and compare its size, capacity and block address, with Content and Hex turning the bytes
 * into readable text. The VARIANT cases share a fixture that loads five bytes and clears the
 * output afterwards. The ownership cases follow a block as it is borrowed, adopted or detached,
 * and the death tests expect the process to stop on a dead object or a size past the limit.
 */
#include "core/DataBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "core/Memory.h"
#include "support/SafeArrayBytes.h"
#include "support/TestSupport.h"
#include "support/VariantValues.h"

namespace {

using qvtest::Hex;
using qvtest::Wrap;

// A new buffer has a null Data() and size 0, so both ends of the range are null and the result is
// simply empty.
std::vector<uint8_t> Content(const DataBuffer& buffer) {
  return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Size());
}

TEST(DataBufferTest, NewBufferIsEmptyAndOwning) {
  DataBuffer buffer;
  EXPECT_EQ(buffer.Data(), nullptr);
  EXPECT_EQ(buffer.Size(), 0u);
  EXPECT_EQ(buffer.Capacity(), 0u);
  EXPECT_FALSE(buffer.IsBorrowed());
}

// When a run does not fit, the block grows by the larger of 20,000 bytes and the run. With 20,000
// bytes full, 5 more give 20,000 + 20,000 = 40,000; with 30,000 full, a run of 20,000 gives
// 50,000. Runs that fit leave the capacity alone.
TEST(DataBufferTest, AppendsGrowByAtLeastTwentyThousandBytes) {
  struct Case {
    const char* name;
    std::vector<uint32_t> runs;  // 1 means AppendByte, more an Append
    uint32_t capacity;
  };
  const Case cases[] = {
      {"one byte", {1}, 20000},
      {"short run", {19999}, 20000},
      {"long run exactly", {30000}, 30000},
      {"fits the slack", {1, 19999}, 20000},
      {"slack behind the present size", {1, 19999, 5}, 40000},
      {"long run behind content", {30000, 20000}, 50000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataBuffer buffer;
    uint32_t total = 0;
    for (uint32_t run : c.runs) {
      if (run == 1) {
        buffer.AppendByte(0x5A);
      } else {
        buffer.Append(std::vector<uint8_t>(run, 0x5A).data(), run);
      }
      total += run;
    }
    EXPECT_EQ(buffer.Size(), total);
    EXPECT_EQ(buffer.Capacity(), c.capacity);
  }
}

TEST(DataBufferTest, AppendWithinCapacityKeepsTheBlock) {
  DataBuffer buffer;
  buffer.AppendByte(1);
  const uint8_t* block = buffer.Data();
  const uint8_t more[] = {2, 3};
  buffer.Append(more, 2);
  // A null source is ignored even with a count, and so is a count of 0; otherwise the size would
  // not stay at 3.
  buffer.Append(nullptr, 5);
  buffer.Append(more, 0);
  EXPECT_EQ(buffer.Data(), block);
  EXPECT_EQ(Hex(Content(buffer)), "01 02 03");
}

// Growing moved the block before the bytes were copied from the old one.
TEST(DataBufferTest, AppendOfItsOwnContentSurvivesGrowth) {
  DataBuffer buffer;
  const std::vector<uint8_t> pattern = qvtest::RandomBytes(7, 30000);
  buffer.Append(pattern.data(), 30000);
  // The block has to be exactly full here, or the next append would fit and not exercise the move.
  ASSERT_EQ(buffer.Capacity(), buffer.Size());
  buffer.Append(buffer.Data() + 10000, 20000);
  ASSERT_EQ(buffer.Size(), 50000u);
  EXPECT_TRUE(std::equal(pattern.begin() + 10000, pattern.end(), buffer.Data() + 30000));
}

TEST(DataBufferTest, ReserveOnlyGrows) {
  DataBuffer buffer;
  buffer.Reserve(100);
  EXPECT_EQ(buffer.Capacity(), 100u);
  EXPECT_NE(buffer.Data(), nullptr);
  buffer.Reserve(50);
  EXPECT_EQ(buffer.Capacity(), 100u);
}

// Reallocate may cut content: the size drops from 5 to 3 with the capacity, so Size() stays within
// the block.
TEST(DataBufferTest, ReallocateBelowTheSizeKeepsSizeWithinCapacity) {
  DataBuffer buffer;
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  buffer.Append(bytes, 5);
  buffer.Reallocate(3);
  EXPECT_EQ(buffer.Capacity(), 3u);
  EXPECT_EQ(Hex(Content(buffer)), "01 02 03");
}

TEST(DataBufferTest, WideTextIncludesItsTerminator) {
  DataBuffer buffer;
  // Two letters and the terminator make 6 bytes, and a null text still adds a terminator of 2,
  // hence 8 in all.
  buffer.AppendWideText(OLESTR("AB"));
  buffer.AppendWideText(nullptr);
  EXPECT_EQ(Hex(Content(buffer)), "41 00 42 00 00 00 00 00");
}

// The length comes from the BSTR's own byte count, so no terminator is added and a null one adds
// nothing: 4 + 0 + 3 = 7 bytes. Freeing each string before the check shows that the bytes were
// copied.
TEST(DataBufferTest, BstrBytesAreTakenAsStored) {
  DataBuffer buffer;
  BSTR text = SysAllocString(OLESTR("AB"));
  buffer.AppendBstrBytes(text);
  buffer.AppendBstrBytes(nullptr);
  SysFreeString(text);
  // A byte string of odd length keeps its last byte.
  BSTR odd = SysAllocStringByteLen("xyz", 3);
  buffer.AppendBstrBytes(odd);
  SysFreeString(odd);
  EXPECT_EQ(Hex(Content(buffer)), "41 00 42 00 78 79 7A");
}

TEST(DataBufferTest, ClearKeepsAnOwnedBlockAndLetsABorrowedOneGo) {
  DataBuffer buffer;
  buffer.AppendByte(1);
  const uint8_t* block = buffer.Data();
  buffer.Clear();
  EXPECT_EQ(buffer.Size(), 0u);
  EXPECT_EQ(buffer.Data(), block);

  const uint8_t shown[] = {1, 2};
  buffer.Borrow(shown, 2);
  buffer.Clear();
  EXPECT_EQ(buffer.Size(), 0u);
  EXPECT_FALSE(buffer.IsBorrowed());
  EXPECT_NE(buffer.Data(), shown);
}

// The shown block lives on the stack: freeing it would crash the test.
TEST(DataBufferTest, BorrowedBlockIsNeverFreed) {
  uint8_t shown[] = {1, 2, 3};
  {
    DataBuffer buffer;
    buffer.Borrow(shown, 3);
    EXPECT_TRUE(buffer.IsBorrowed());
    EXPECT_EQ(buffer.Data(), shown);
    // Adopting a block while borrowing has to let the stack block go without freeing it. The
    // second Borrow then replaces an owned block and leaves the destructor to run in the borrowed
    // state.
    buffer.TakeOwnership(QvAlloc(2), 2);
    EXPECT_FALSE(buffer.IsBorrowed());
    buffer.Borrow(shown, 3);
  }
  DataBuffer buffer;
  buffer.Borrow(shown, 3);
  // Writing to a borrowed block first moves the content to an owned one, so the caller's bytes
  // stay as they were.
  buffer.AppendByte(4);
  EXPECT_FALSE(buffer.IsBorrowed());
  EXPECT_NE(buffer.Data(), shown);
  EXPECT_EQ(Hex(Content(buffer)), "01 02 03 04");
  EXPECT_EQ(Hex(shown, 3), "01 02 03");
}

TEST(DataBufferTest, TakeOwnershipAdoptsTheBlockWithoutCopying) {
  DataBuffer buffer;
  buffer.AppendByte(9);
  auto* block = static_cast<uint8_t*>(QvAlloc(3));
  block[0] = 7;
  buffer.TakeOwnership(block, 3);
  EXPECT_EQ(buffer.Data(), block);
  EXPECT_EQ(buffer.Size(), 3u);
  EXPECT_EQ(buffer.Capacity(), 3u);
}

// Detach hands over only a block the buffer owns; a borrowed one, or none,
// stays where it is.
TEST(DataBufferTest, DetachHandsOverAnOwnedBlockOnly) {
  DataBuffer owned;
  owned.Reserve(64);
  owned.Append("abc", 3);
  const uint8_t* const data = owned.Data();
  uint8_t* block = owned.Detach();
  EXPECT_EQ(block, data);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 3), "abc");
  // After Detach the block belongs to the caller, who returns it with QvFree because it came from
  // the buffer's allocator.
  QvFree(block);
  EXPECT_EQ(owned.Data(), nullptr);
  EXPECT_EQ(owned.Size(), 0u);
  EXPECT_EQ(owned.Capacity(), 0u);
  owned.Append("de", 2);  // goes on with a new block
  EXPECT_EQ(Hex(Content(owned)), "64 65");

  DataBuffer none;
  EXPECT_EQ(none.Detach(), nullptr);
  const uint8_t shown[] = {1, 2};
  DataBuffer borrowed;
  borrowed.Borrow(shown, 2);
  EXPECT_EQ(borrowed.Detach(), nullptr);
  EXPECT_EQ(borrowed.Data(), shown);
  EXPECT_EQ(borrowed.Size(), 2u);
}

class DataBufferVariantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    buffer_.Append(bytes, 5);
  }
  void TearDown() override { VariantClear(&out_); }

  std::vector<uint8_t> Bytes() const {
    // EXPECT_EQ does not leave the function, so the test below it keeps parray from being read
    // when the VARIANT holds no byte array. The lower bound starts at -1 so that a call that sets
    // nothing fails the check as well.
    EXPECT_EQ(out_.vt, VT_ARRAY | VT_UI1);
    if (out_.vt != (VT_ARRAY | VT_UI1)) return {};
    LONG lower = -1;
    SafeArrayGetLBound(out_.parray, 1, &lower);
    EXPECT_EQ(lower, 0);
    return qvtest::ByteArrayContent(out_.parray);
  }

  DataBuffer buffer_;
  // Starts as VT_EMPTY because TearDown passes it to VariantClear, which needs a valid type even
  // when a test stored nothing.
  VARIANT out_ = Wrap(VT_EMPTY, nullptr);
};

TEST_F(DataBufferVariantTest, ToVariantCopiesTheContent) {
  buffer_.ToVariant(&out_);
  EXPECT_EQ(Hex(Bytes()), "01 02 03 04 05");
}

TEST_F(DataBufferVariantTest, EmptyContentGivesNullNeverAnEmptyArray) {
  DataBuffer empty;
  empty.ToVariant(&out_);
  EXPECT_EQ(out_.vt, VT_NULL);
  buffer_.Clear();
  buffer_.ToVariant(&out_);
  EXPECT_EQ(out_.vt, VT_NULL);
}

// The count is cut to what lies behind the start: from 2, a count of 100 gives 5 - 2 = 3 bytes. A
// start outside the content or a count of 0 gives VT_NULL.
TEST_F(DataBufferVariantTest, ChunkToVariantClampsToTheContent) {
  struct Case {
    int32_t from;
    int32_t count;
    const char* bytes;  // null: VT_NULL
  };
  const Case cases[] = {
      {0, 5, "01 02 03 04 05"},
      {2, 100, "03 04 05"},
      {1, -1, "02 03 04 05"},  // a negative count is taken as unsigned: to the end
      {0, 2, "01 02"},
      {4, 1, "05"},
      {5, 1, nullptr},  // from at the size
      {6, 1, nullptr},
      {-1, 3, nullptr},
      {2, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ", " + std::to_string(c.count));
    buffer_.ChunkToVariant(&out_, c.from, c.count);
    if (c.bytes) {
      EXPECT_EQ(Hex(Bytes()), c.bytes);
    } else {
      EXPECT_EQ(out_.vt, VT_NULL);
    }
    // Releases this round's array before the next call overwrites the VARIANT.
    VariantClear(&out_);
  }
}

TEST(DataBufferDeathTest, UseOfADeadOrUnbuiltBufferStops) {
  // Raw storage outlives the object, so the memory can still be read after the destructor has run
  // and the check itself decides the outcome.
  alignas(DataBuffer) unsigned char storage[sizeof(DataBuffer)];
  auto* buffer = new (storage) DataBuffer;
  buffer->AppendByte(1);
  buffer->~DataBuffer();
  EXPECT_DEATH(buffer->Size(), qvtest::kDeadObjectMessage);
  EXPECT_DEATH(buffer->AppendSafeArray(nullptr), qvtest::kDeadObjectMessage);

  // Overwrites the remains of the destroyed object, giving memory that looks as if no constructor
  // had run on it.
  std::fill(std::begin(storage), std::end(storage), 0xCD);
  EXPECT_DEATH(reinterpret_cast<DataBuffer*>(storage)->AppendByte(1), qvtest::kDeadObjectMessage);
}

// Sizes are added in 64 bits: in 32 bits these wrapped to a small number
// and the bytes went far behind the block.
TEST(DataBufferDeathTest, SizeBeyondTheLimitStops) {
  static uint8_t shown[16];
  // 0xFFFFFFF0 + 0x20 is 0x100000010, which 32 bits would cut to 0x10, a size that seems to fit.
  EXPECT_DEATH(
      {
        DataBuffer buffer;
        buffer.Borrow(shown, 0xFFFFFFF0u);
        buffer.Append(shown, 0x20);
      },
      "size exceeds");
}

// A descriptor whose counts claim more bytes than any content may hold
// cannot really hold them: it gives no bytes, and the process goes on.
TEST(DataBufferTest, ArraysClaimingMoreThanTheLimitAppendNothing) {
  static uint8_t shown[16];
  struct Case {
    const char* name;
    ULONG elementSize;
    ULONG count;
  };
  const Case cases[] = {
      {"2^16 elements of 2^16 bytes: 4 GiB, 0 in 32 bits", 0x10000, 0x10000},
      {"one byte past the limit", 1, static_cast<ULONG>(kQvMaxBlock + 1)},
      {"2^32 - 1 elements of 8 bytes", 8, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The descriptor points at 16 real bytes whatever its counts say, so the product of the counts
    // has to be judged before any byte is copied.
    SAFEARRAY huge = {};
    huge.cDims = 1;
    huge.cbElements = c.elementSize;
    huge.pvData = shown;
    huge.rgsabound[0] = {c.count, 0};
    DataBuffer buffer;
    buffer.AppendSafeArray(&huge);
    EXPECT_EQ(buffer.Size(), 0u);
  }
}

}  // namespace
