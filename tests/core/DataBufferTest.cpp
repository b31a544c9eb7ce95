/*
 * Checks how DataBuffer grows, borrows, adopts and clears its block, and which bytes it takes from
 * strings, SAFEARRAYs, VARIANTs and scripting objects. Most tests feed a buffer and compare its
 * content as hex, with Content copying the bytes out and Wrap building the VARIANTs that go in.
 * The variant fixtures hold the storage the values point at until the test ends, because a wrapped
 * VARIANT owns nothing itself. The death tests expect a message and a stopped process, where the
 * array tests near the end expect the buffer to add nothing and carry on.
 */
#include "core/DataBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "core/Memory.h"
#include "support/SafeArrayBytes.h"
#include "support/TestDispatch.h"
#include "support/TestSupport.h"

namespace {

using qvtest::Hex;
using qvtest::TestDispatch;

// Copies Size() bytes and not Capacity(), so slack behind the content never shows in a comparison.
// A new buffer gives the empty range from null to null.
std::vector<uint8_t> Content(const DataBuffer& buffer) {
  return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Size());
}

// The pointer members of a VARIANT share one union, so storing byref also sets bstrVal, parray or
// pdispVal, whichever vt selects. Nothing is copied or referenced: the caller keeps the pointer
// valid and frees it. An object must be cast to IDispatch* before it is passed, since void*
// forgets its type.
VARIANT Wrap(VARTYPE vt, void* pointer) {
  VARIANT value;
  value.vt = vt;
  value.byref = pointer;
  return value;
}

// No block is allocated up front, which is why Data() is null here.
TEST(DataBufferTest, NewBufferIsEmptyAndOwning) {
  DataBuffer buffer;
  EXPECT_EQ(buffer.Data(), nullptr);
  EXPECT_EQ(buffer.Size(), 0u);
  EXPECT_EQ(buffer.Capacity(), 0u);
  EXPECT_FALSE(buffer.IsBorrowed());
}

// When a run does not fit, the new capacity is the present size plus the larger of the run and
// 20000. With {1, 19999, 5} the first byte makes 20000, the second run fills it exactly, and the
// last 5 bytes give 20000 + 20000 = 40000. With {30000, 20000} the sum is 50000.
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
        // The temporary vector lives until the end of this statement, long enough for Append to
        // copy from it.
        buffer.Append(std::vector<uint8_t>(run, 0x5A).data(), run);
      }
      total += run;
    }
    EXPECT_EQ(buffer.Size(), total);
    EXPECT_EQ(buffer.Capacity(), c.capacity);
  }
}

// The first byte brings room for 20000, so the next two must not move the block. A null source is
// ignored even with a count of 5, and so is a count of 0.
TEST(DataBufferTest, AppendWithinCapacityKeepsTheBlock) {
  DataBuffer buffer;
  buffer.AppendByte(1);
  const uint8_t* block = buffer.Data();
  const uint8_t more[] = {2, 3};
  buffer.Append(more, 2);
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
  // The block must be full here, or the next append would fit and the test would not reach the
  // growth it is about.
  ASSERT_EQ(buffer.Capacity(), buffer.Size());
  // The source lies inside the block that this call has to replace. Its last 20000 bytes must
  // arrive behind the first 30000.
  buffer.Append(buffer.Data() + 10000, 20000);
  ASSERT_EQ(buffer.Size(), 50000u);
  EXPECT_TRUE(std::equal(pattern.begin() + 10000, pattern.end(), buffer.Data() + 30000));
}

// Reserve gives exactly what is asked, without the 20000 bytes of slack that an append adds. A
// request below the capacity changes nothing.
TEST(DataBufferTest, ReserveOnlyGrows) {
  DataBuffer buffer;
  buffer.Reserve(100);
  EXPECT_EQ(buffer.Capacity(), 100u);
  EXPECT_NE(buffer.Data(), nullptr);
  buffer.Reserve(50);
  EXPECT_EQ(buffer.Capacity(), 100u);
}

TEST(DataBufferTest, ReallocateBelowTheSizeKeepsSizeWithinCapacity) {
  DataBuffer buffer;
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  buffer.Append(bytes, 5);
  // Unlike Reserve, Reallocate can shrink. The size has to drop from 5 to 3 with the block, or
  // Content would read two bytes past its end.
  buffer.Reallocate(3);
  EXPECT_EQ(buffer.Capacity(), 3u);
  EXPECT_EQ(Hex(Content(buffer)), "01 02 03");
}

// Null counts as the empty text and still adds a terminator: six bytes for "AB" with its zero,
// then two more zero bytes.
TEST(DataBufferTest, WideTextIncludesItsTerminator) {
  DataBuffer buffer;
  buffer.AppendWideText(OLESTR("AB"));
  buffer.AppendWideText(nullptr);
  EXPECT_EQ(Hex(Content(buffer)), "41 00 42 00 00 00 00 00");
}

// The length comes from the byte count stored with the BSTR, so no terminator is added and null
// adds nothing. The result is 4 + 0 + 3 bytes.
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

// Keeping the owned block lets a buffer be refilled without a new allocation. A borrowed block
// must be dropped instead, because a later append would otherwise write into memory the buffer
// does not own.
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
    // Adopting a block ends the borrowing.
    buffer.TakeOwnership(QvAlloc(2), 2);
    EXPECT_FALSE(buffer.IsBorrowed());
    // The buffer leaves this scope while it borrows, so its destructor has to leave the stack
    // block alone.
    buffer.Borrow(shown, 3);
  }
  DataBuffer buffer;
  buffer.Borrow(shown, 3);
  // Writing to a borrowed block makes the buffer copy it first: the copy gets the fourth byte, and
  // the three shown bytes stay as they were.
  buffer.AppendByte(4);
  EXPECT_FALSE(buffer.IsBorrowed());
  EXPECT_NE(buffer.Data(), shown);
  EXPECT_EQ(Hex(Content(buffer)), "01 02 03 04");
  EXPECT_EQ(Hex(shown, 3), "01 02 03");
}

// The equal pointer proves that nothing was copied. Size and capacity both become the given 3, and
// the byte appended before is replaced, not kept in front. Only the pointer and counts are
// compared, so the other two bytes can stay unset.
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

// Gives each test five known bytes and one output VARIANT. TearDown clears that VARIANT, so a test
// need not free the array it received.
class DataBufferVariantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    buffer_.Append(bytes, 5);
  }
  void TearDown() override { VariantClear(&out_); }

  // Returns early on another type, because parray would then be read from a union member that was
  // never set.
  std::vector<uint8_t> Bytes() const {
    EXPECT_EQ(out_.vt, VT_ARRAY | VT_UI1);
    if (out_.vt != (VT_ARRAY | VT_UI1)) return {};
    // Starts at -1 so that a failed SafeArrayGetLBound shows up as a wrong bound and does not pass
    // as 0.
    LONG lower = -1;
    SafeArrayGetLBound(out_.parray, 1, &lower);
    EXPECT_EQ(lower, 0);
    return qvtest::ByteArrayContent(out_.parray);
  }

  DataBuffer buffer_;
  // Starts as VT_EMPTY, so TearDown can clear it even if a test never fills it.
  VARIANT out_ = Wrap(VT_EMPTY, nullptr);
};

TEST_F(DataBufferVariantTest, ToVariantCopiesTheContent) {
  buffer_.ToVariant(&out_);
  EXPECT_EQ(Hex(Bytes()), "01 02 03 04 05");
}

// Covers both ways to be empty: a buffer that never had a block, and one that still holds its
// block after Clear.
TEST_F(DataBufferVariantTest, EmptyContentGivesNullNeverAnEmptyArray) {
  DataBuffer empty;
  empty.ToVariant(&out_);
  EXPECT_EQ(out_.vt, VT_NULL);
  buffer_.Clear();
  buffer_.ToVariant(&out_);
  EXPECT_EQ(out_.vt, VT_NULL);
}

// The count is cut to what remains after the start: from 2 with count 100 leaves 5 - 2 = 3 bytes.
// The start itself is not clamped, so a negative one or one at or past the size gives VT_NULL, as
// does a count of 0.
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
    // Frees this case's array before the same VARIANT is filled again.
    VariantClear(&out_);
  }
}

// Values as scripts pass them, each built over storage the fixture owns.
class AppendVariantTest : public ::testing::Test {
 protected:
  // Frees the strings and arrays but does not clear the VARIANTs. Those only repeat pointers held
  // elsewhere, so clearing them as well would free the same memory twice. SafeArrayDestroy also
  // frees what the elements own, such as the byte array nested in the script array.
  ~AppendVariantTest() override {
    for (BSTR text : strings_) SysFreeString(text);
    for (SAFEARRAY* array : arrays_) SafeArrayDestroy(array);
  }

  // Takes over the string and returns the address of its slot, which is what a VT_BYREF | VT_BSTR
  // value must carry. Dereferenced, the same slot serves a plain VT_BSTR value.
  BSTR* NewString(BSTR text) {
    strings_.push_back(text);
    return &strings_.back();
  }
  SAFEARRAY** Keep(SAFEARRAY* array) {
    arrays_.push_back(array);
    return &arrays_.back();
  }
  SAFEARRAY** NewBytes(const std::vector<uint8_t>& bytes) { return Keep(qvtest::NewByteArray(bytes)); }
  VARIANT* NewVariant(const VARIANT& value) {
    variants_.push_back(value);
    return &variants_.back();
  }

  // Uses a fresh buffer for each value, so the result is exactly what that one value adds.
  std::string Appended(const VARIANT& value) {
    DataBuffer buffer;
    buffer.AppendVariant(value);
    return Hex(Content(buffer));
  }

  // Stable addresses: the cases hold pointers into these.
  std::deque<BSTR> strings_;
  std::deque<SAFEARRAY*> arrays_;
  std::deque<VARIANT> variants_;
};

TEST_F(AppendVariantTest, TakesTheBytesThatTheValueCarries) {
  SAFEARRAY** words = Keep(SafeArrayCreateVector(VT_I2, 0, 2));
  {
    SHORT* data = nullptr;
    SafeArrayAccessData(*words, reinterpret_cast<void**>(&data));
    data[0] = 1;
    // Stored low byte first, this reads 02 03 in the raw bytes.
    data[1] = 0x0302;
    SafeArrayUnaccessData(*words);
  }
  // Each bound is a count and then a lower index: 2 elements from 1 and 3 from -4, so 2 * 3 = 6
  // bytes, which SafeArrayCreate sets to zero.
  SAFEARRAYBOUND bounds[] = {{2, 1}, {3, -4}};
  SAFEARRAY** matrix = Keep(SafeArrayCreate(VT_UI1, 2, bounds));
  SAFEARRAY** scriptArray = Keep(SafeArrayCreateVector(VT_VARIANT, 0, 1));
  {
    VARIANT* element = nullptr;
    SafeArrayAccessData(*scriptArray, reinterpret_cast<void**>(&element));
    *element = Wrap(VT_ARRAY | VT_UI1, nullptr);
    // The script array owns this inner array from here on. Its byte 9 must not show up in any
    // result, because elements of script arrays are not followed.
    element->parray = qvtest::NewByteArray({9});
    SafeArrayUnaccessData(*scriptArray);
  }
  SAFEARRAY** strings = Keep(SafeArrayCreateVector(VT_BSTR, 0, 1));
  {
    BSTR* element = nullptr;
    SafeArrayAccessData(*strings, reinterpret_cast<void**>(&element));
    *element = SysAllocString(OLESTR("no"));
    SafeArrayUnaccessData(*strings);
  }
  LONG number = 7;

  const VARIANT byteArray = Wrap(VT_ARRAY | VT_UI1, *NewBytes({0xDE, 0xAD}));
  const VARIANT text = Wrap(VT_BSTR, *NewString(SysAllocString(OLESTR("AB"))));
  struct Case {
    const char* name;
    VARIANT value;
    const char* bytes;
  };
  const Case cases[] = {
      {"string", text, "41 00 42 00"},
      {"string by reference", Wrap(VT_BYREF | VT_BSTR, NewString(SysAllocString(OLESTR("C")))), "43 00"},
      {"null string", Wrap(VT_BSTR, nullptr), ""},
      {"null reference to a string", Wrap(VT_BYREF | VT_BSTR, nullptr), ""},
      {"byte array", byteArray, "DE AD"},
      {"byte array by reference", Wrap(VT_BYREF | VT_ARRAY | VT_UI1, NewBytes({1, 2})), "01 02"},
      {"variable holding a byte array", Wrap(VT_BYREF | VT_VARIANT, NewVariant(byteArray)), "DE AD"},
      {"variable holding a string", Wrap(VT_BYREF | VT_VARIANT, NewVariant(text)), "41 00 42 00"},
      {"null variable reference", Wrap(VT_BYREF | VT_VARIANT, nullptr), ""},
      // Only one level of reference is followed.
      {"reference to a reference",
       Wrap(VT_BYREF | VT_VARIANT, NewVariant(Wrap(VT_BYREF | VT_VARIANT, NewVariant(byteArray)))), ""},
      {"array of other numbers, raw", Wrap(VT_ARRAY | VT_I2, *words), "01 00 02 03"},
      {"two dimensions, any bounds", Wrap(VT_ARRAY | VT_UI1, *matrix), "00 00 00 00 00 00"},
      // Script arrays hold VARIANTs: their raw bytes would be pointers.
      {"script array", Wrap(VT_ARRAY | VT_VARIANT, *scriptArray), ""},
      {"script array by reference", Wrap(VT_BYREF | VT_ARRAY | VT_VARIANT, scriptArray), ""},
      {"variable holding a script array by reference",
       Wrap(VT_BYREF | VT_VARIANT, NewVariant(Wrap(VT_BYREF | VT_ARRAY | VT_VARIANT, scriptArray))), ""},
      {"array of strings", Wrap(VT_ARRAY | VT_BSTR, *strings), ""},
      {"null array", Wrap(VT_ARRAY | VT_UI1, nullptr), ""},
      {"null reference to an array", Wrap(VT_BYREF | VT_ARRAY | VT_UI1, nullptr), ""},
      {"number", Wrap(VT_I4, nullptr), ""},
      {"number by reference", Wrap(VT_BYREF | VT_I4, &number), ""},
      {"empty", Wrap(VT_EMPTY, nullptr), ""},
      {"null", Wrap(VT_NULL, nullptr), ""},
      {"null object", Wrap(VT_DISPATCH, nullptr), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Appended(c.value), c.bytes);
  }
}

// The default value is asked for as script engines do, and what it returns
// is taken by the same rules and then freed.
TEST_F(AppendVariantTest, ObjectGivesItsDefaultValue) {
  TestDispatch object;
  object.SetDefaultValue(Wrap(VT_ARRAY | VT_UI1, qvtest::NewByteArray({0xCA, 0xFE})));
  // A VT_BYREF | VT_DISPATCH value points to a variable holding the interface pointer, not to the
  // object, so such a variable is needed.
  IDispatch* variable = &object;
  const VARIANT asObject = Wrap(VT_DISPATCH, static_cast<IDispatch*>(&object));

  EXPECT_EQ(Appended(asObject), "CA FE");
  EXPECT_EQ(Appended(Wrap(VT_BYREF | VT_DISPATCH, &variable)), "CA FE");
  EXPECT_EQ(Appended(Wrap(VT_BYREF | VT_VARIANT, NewVariant(asObject))), "CA FE");
  // One call for each of the three values: a direct object, a reference to one, and a VARIANT
  // holding one.
  EXPECT_EQ(object.Invocations(), 3);
  const TestDispatch::Call& call = object.LastCall();
  EXPECT_EQ(call.member, DISPID_VALUE);
  EXPECT_TRUE(call.nullInterfaceId);
  EXPECT_EQ(call.locale, 0x0800u);
  EXPECT_EQ(call.flags, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
  EXPECT_EQ(call.arguments, 0u);
  // Back at the object's own single reference, so the buffer kept none.
  EXPECT_EQ(object.References(), 1u);
}

// The value is set as well as the error, so the empty result shows that a failed call's value is
// not used. The count of 1 shows that the call is not repeated.
TEST_F(AppendVariantTest, FailingDefaultValueGivesNoBytes) {
  TestDispatch object;
  object.SetDefaultValue(Wrap(VT_ARRAY | VT_UI1, qvtest::NewByteArray({1})));
  object.FailWith(DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Appended(Wrap(VT_DISPATCH, static_cast<IDispatch*>(&object))), "");
  EXPECT_EQ(object.Invocations(), 1);
}

// objects[0] is the innermost: its default value is the bytes; each further
// object's default value is the one before it.
std::string AppendedThroughObjects(int count) {
  // The objects point at each other, so they need addresses that stay put; a deque keeps them even
  // while elements are removed from its end.
  std::deque<TestDispatch> objects(count);
  objects[0].SetDefaultValue(Wrap(VT_ARRAY | VT_UI1, qvtest::NewByteArray({0x42})));
  for (int i = 1; i < count; ++i) {
    // The outer object's default value holds a reference to the inner one and releases it later,
    // so that reference must be added here.
    objects[i - 1].AddRef();
    objects[i].SetDefaultValue(Wrap(VT_DISPATCH, static_cast<IDispatch*>(&objects[i - 1])));
  }
  DataBuffer buffer;
  buffer.AppendVariant(Wrap(VT_DISPATCH, static_cast<IDispatch*>(&objects.back())));
  std::string appended = Hex(Content(buffer));
  // Outer objects release the inner ones, so they go first.
  while (!objects.empty()) objects.pop_back();
  return appended;
}

// With four objects the fourth call returns the bytes. With five it returns one more object, which
// is no longer asked, so nothing is added.
TEST(DataBufferObjectTest, FollowsAtMostFourNestedObjects) {
  EXPECT_EQ(AppendedThroughObjects(1), "42");
  EXPECT_EQ(AppendedThroughObjects(4), "42");
  EXPECT_EQ(AppendedThroughObjects(5), "");
}

// An object whose default value is itself used to recurse until the stack
// overflowed.
TEST(DataBufferObjectTest, ObjectReturningItselfEndsWithoutBytes) {
  TestDispatch object;
  object.ReturnSelf();
  DataBuffer buffer;
  buffer.AppendVariant(Wrap(VT_DISPATCH, static_cast<IDispatch*>(&object)));
  EXPECT_EQ(buffer.Size(), 0u);
  // The same limit of four ends the loop, and the reference count below shows that the references
  // handed out on the way were released.
  EXPECT_EQ(object.Invocations(), 4);
  EXPECT_EQ(object.References(), 1u);
}


TEST(DataBufferDeathTest, UseOfADeadOrUnbuiltBufferStops) {
  // Raw storage keeps the memory valid after the destructor has run, and no second destructor call
  // follows at the end of the scope.
  alignas(DataBuffer) unsigned char storage[sizeof(DataBuffer)];
  auto* buffer = new (storage) DataBuffer;
  buffer->AppendByte(1);
  buffer->~DataBuffer();
  EXPECT_DEATH(buffer->Size(), qvtest::kDeadObjectMessage);
  // The argument is null, yet the dead object message is expected, so the object must be checked
  // before a null array can lead to an early return.
  EXPECT_DEATH(buffer->AppendSafeArray(nullptr), qvtest::kDeadObjectMessage);

  // Overwrites what the destructor left behind, so the next call meets memory in which no buffer
  // was ever built.
  std::fill(std::begin(storage), std::end(storage), 0xCD);
  EXPECT_DEATH(reinterpret_cast<DataBuffer*>(storage)->AppendByte(1), qvtest::kDeadObjectMessage);
}

// Sizes are added in 64 bits: in 32 bits these wrapped to a small number
// and the bytes went far behind the block.
TEST(DataBufferDeathTest, SizeBeyondTheLimitStops) {
  static uint8_t shown[16];
  EXPECT_DEATH(
      {
        DataBuffer buffer;
        buffer.Borrow(shown, 0xFFFFFFF0u);
        buffer.Append(shown, 0x20);
      },
      "size exceeds");
}

// Regression: the byte count of an array checked each partial product of
// its counts with the fatal size check, so an array with no elements whose
// empty dimension came last in the stored bounds stopped the process.
TEST(DataBufferTest, ArraysWithAnEmptyDimensionAppendNothing) {
  for (const qvtest::EmptyArrayShape& shape : qvtest::EmptyArrayShapes()) {
    SCOPED_TRACE(shape.name);
    SAFEARRAY* array = qvtest::CreateShape(shape);
    ASSERT_NE(array, nullptr);
    DataBuffer buffer;
    // Content put in first shows that both calls below leave existing bytes alone as well as
    // adding none.
    buffer.Append("ab", 2);
    buffer.AppendSafeArray(array);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | shape.vt;
    value.parray = array;
    buffer.AppendVariant(value);
    EXPECT_EQ(Hex(Content(buffer)), "61 62");
    SafeArrayDestroy(array);
  }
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
    // Built by hand, because no real array of this size is wanted. It must not go to
    // SafeArrayDestroy, since pvData points to static memory. One bound fits in the struct itself,
    // which is enough for one dimension.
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
