// BSTR semantics the library relies on, checked against oleaut32 under Wine
// and against the portable layer natively.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "automation/Automation.h"

namespace {

using OleString = std::basic_string<OLECHAR>;

// Takes the stored length rather than stopping at a NUL, so content behind an embedded NUL is
// compared too.
OleString Content(BSTR text) { return text ? OleString(text, SysStringLen(text)) : OleString(); }

const char* Bytes(BSTR text) { return reinterpret_cast<const char*>(text); }

TEST(BstrTest, AllocStringCopiesUpToTheTerminator) {
  BSTR text = SysAllocString(OLESTR("AB"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 2u);
  EXPECT_EQ(SysStringByteLen(text), 4u);
  EXPECT_EQ(Content(text), OleString(OLESTR("AB")));
  // The terminator is not counted: index 2 lies just behind the two units of "AB".
  EXPECT_EQ(text[2], 0);
  SysFreeString(text);
}

TEST(BstrTest, EmptyTextGivesAnEmptyStringNotNull) {
  BSTR text = SysAllocString(OLESTR(""));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 0u);
  EXPECT_EQ(text[0], 0);
  SysFreeString(text);
}

TEST(BstrTest, CountedLengthKeepsEmbeddedNuls) {
  const OLECHAR source[] = {'A', 0, 'B', 0, 'C'};
  BSTR text = SysAllocStringLen(source, 5);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 5u);
  EXPECT_EQ(Content(text), OleString(source, 5));
  EXPECT_EQ(text[5], 0);
  SysFreeString(text);

  // Only 3 of the 6 units are copied. The source has 'd' at index 3, so the zero checked there
  // must come from the allocation.
  BSTR prefix = SysAllocStringLen(OLESTR("abcdef"), 3);
  EXPECT_EQ(Content(prefix), OleString(OLESTR("abc")));
  EXPECT_EQ(prefix[3], 0);
  SysFreeString(prefix);
}

TEST(BstrTest, ByteLengthIsKeptExactlyEvenWhenOdd) {
  struct Case {
    const char* bytes;
    // Given apart from the text, because strlen would stop at the first NUL of "x\0y\0z" and
    // report 1 instead of 5.
    UINT length;
    // Whole two-byte units, the byte length halved and rounded down: 5 bytes give 2.
    UINT units;
  };
  const Case cases[] = {
      {"abc", 3, 1},        // odd: the last byte is no whole code unit
      {"abcd", 4, 2},
      {"a", 1, 0},
      {"", 0, 0},
      {"x\0y\0z", 5, 2},    // NULs are content
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    BSTR text = SysAllocStringByteLen(c.bytes, c.length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringByteLen(text), c.length);
    EXPECT_EQ(SysStringLen(text), c.units);
    EXPECT_EQ(std::memcmp(Bytes(text), c.bytes, c.length), 0);
    // Terminated right after the last byte, whether or not it ends a unit.
    EXPECT_EQ(Bytes(text)[c.length], 0);
    // A full two-byte terminator is expected even at an odd offset, for "abc" at bytes 3 and 4.
    EXPECT_EQ(Bytes(text)[c.length + 1], 0);
    SysFreeString(text);
  }
}

TEST(BstrTest, NullSourceGivesStringOfTheRequestedLength) {
  // Only the length and the terminator are checked, because a null source leaves the units
  // themselves uninitialised.
  BSTR units = SysAllocStringLen(nullptr, 3);
  ASSERT_NE(units, nullptr);
  EXPECT_EQ(SysStringLen(units), 3u);
  EXPECT_EQ(units[3], 0);
  SysFreeString(units);

  BSTR bytes = SysAllocStringByteLen(nullptr, 5);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(SysStringByteLen(bytes), 5u);
  EXPECT_EQ(Bytes(bytes)[5], 0);
  SysFreeString(bytes);
}

TEST(BstrTest, NullBstrIsTheEmptyString) {
  // A null source gives null, unlike the empty text in the earlier test, which gives an allocated
  // string.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  // Null is a valid BSTR of length zero, so code may ask for its length or free it without a
  // check.
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
}

}  // namespace
