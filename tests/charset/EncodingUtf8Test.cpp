/*
 * Checks the UTF-8 codec one character at a time, first decoding from raw bytes, then encoding
 * into a growing buffer. The decode half runs a table of byte sequences, many at the edges of the
 * valid ranges, and compares return code, decoded value and conversion state. The encode half
 * appends several characters to one buffer and compares the whole content at the end.
 */
#include "charset/EncodingUtf8.h"

#include <gtest/gtest.h>

#include "charset/CharsetTestSupport.h"
#include "core/DataBuffer.h"
#include "support/TestSupport.h"

namespace {

using qvtest::Bytes;

TEST(EncodingUtf8Test, DecodeCharTellsInvalidFromCutOff) {
  struct Case {
    Bytes bytes;
    // Number of bytes consumed on success, so 7F 80 gives 1 and leaves the 80 unread; otherwise
    // one of the two failure codes.
    int32_t result;
    char32_t value;
  };
  // A sequence counts as cut off only while the bytes present could still begin a character: E2 82
  // is cut off, but E2 82 C0 is invalid because C0 is no continuation byte.
  const Case cases[] = {
      {{0x00}, 1, 0x0000},
      {{0x7F, 0x80}, 1, 0x007F},
      {{0x80}, EncodingBase::kInvalid, 0},        // a continuation byte leads
      {{0xC1, 0xBF}, EncodingBase::kInvalid, 0},  // overlong two-byte form
      {{0xC2, 0x80}, 2, 0x0080},
      {{0xDF, 0xBF}, 2, 0x07FF},
      {{0xC2}, EncodingBase::kCutOff, 0},
      {{0xC2, 0x41}, EncodingBase::kInvalid, 0},
      {{0xE0, 0x9F, 0xBF}, EncodingBase::kInvalid, 0},  // overlong three-byte form
      {{0xE0, 0xA0, 0x80}, 3, 0x0800},
      {{0xED, 0xA0, 0x80}, 3, 0xD800},  // encoded surrogates are taken
      {{0xEF, 0xBF, 0xBF}, 3, 0xFFFF},
      {{0xE2, 0x82}, EncodingBase::kCutOff, 0},
      {{0xE2, 0x82, 0xC0}, EncodingBase::kInvalid, 0},
      {{0xF0, 0x90, 0x80, 0x80}, 4, 0x10000},
      {{0xF0, 0x9F, 0x98, 0x80}, 4, 0x1F600},
      {{0xF4, 0x8F, 0xBF, 0xBF}, 4, 0x10FFFF},
      {{0xF0, 0x8F, 0xBF, 0xBF}, EncodingBase::kInvalid, 0},  // overlong four-byte form
      {{0xF4, 0x90, 0x80, 0x80}, EncodingBase::kInvalid, 0},  // beyond U+10FFFF
      {{0xF5, 0x80, 0x80, 0x80}, EncodingBase::kInvalid, 0},
      {{0xF0, 0x9F, 0x98, 0x41}, EncodingBase::kInvalid, 0},
      {{0xF0, 0x9F, 0x41, 0x80}, EncodingBase::kInvalid, 0},
      {{0xF0, 0x9F, 0x98}, EncodingBase::kCutOff, 0},
      {{0xF8, 0x88, 0x80, 0x80, 0x80}, EncodingBase::kInvalid, 0},  // no five-byte forms
      {{0xFF}, EncodingBase::kInvalid, 0},
  };
  const EncodingBase& utf8 = EncodingUtf8::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(qvtest::Hex(c.bytes));
    ConvertState state;
    // Starts at 0 because the failing rows expect 0 after the call.
    char32_t value = 0;
    EXPECT_EQ(utf8.DecodeChar(state, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &value), c.result);
    EXPECT_EQ(value, c.value);
    // Holds for cut-off rows too: the partial bytes are not kept in the state.
    EXPECT_EQ(state.value, 0u);
  }
}

TEST(EncodingUtf8Test, EncodeUnitAppendsOneToFourBytes) {
  const EncodingBase& utf8 = EncodingUtf8::Instance();
  ConvertState state;
  DataBuffer out;
  // Existing content shows that encoding appends: the 78 must still lead the final dump.
  out.Append("x", 1);
  EXPECT_EQ(utf8.EncodeUnit(state, 0x41, out), 1u);
  EXPECT_EQ(utf8.EncodeUnit(state, 0x07FF, out), 2u);
  EXPECT_EQ(utf8.EncodeUnit(state, 0x0800, out), 3u);
  EXPECT_EQ(utf8.EncodeUnit(state, 0xDC00, out), 3u);  // a lone surrogate keeps its own form
  EXPECT_EQ(utf8.EncodeUnit(state, 0x10000, out), 4u);
  EXPECT_EQ(utf8.EncodeUnit(state, 0x10FFFF, out), 4u);
  // For example, 0x07FF splits into 11111 and 111111, giving C0+1F = DF and 80+3F = BF.
  EXPECT_EQ(qvtest::Hex(qvtest::BytesOf(out)), "78 41 DF BF E0 A0 80 ED B0 80 F0 90 80 80 F4 8F BF BF");
}

}  // namespace
