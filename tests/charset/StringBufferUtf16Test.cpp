/*
 * Checks the conversions between BSTRs and the ANSI text of a StringBuffer. Where the code page
 * matters, a HooksScope sets it first, because the same unit can have a byte on one page and none
 * on another. Texts go in through NewFromUtf16 or AppendUtf16, and several come back through
 * ToUtf16 to be compared. The tests own both results: Scoped frees the BSTRs, unique_ptr the
 * buffers.
 */
#include "charset/StringBufferUtf16.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/StringBuffer.h"
#include "support/HooksScope.h"

namespace {

using qvtest::AnsiCodePage;
using qvtest::HooksScope;

BSTR NewBstr(const std::u16string& text) {
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
}

// Takes the length from the BSTR itself instead of looking for a terminator, so a zero unit inside
// the text takes part in the comparison.
std::u16string TextOf(BSTR bstr) { return std::u16string(reinterpret_cast<const char16_t*>(bstr), SysStringLen(bstr)); }

// A BSTR freed at the end of the scope.
struct Scoped {
  explicit Scoped(BSTR b) : bstr(b) {}
  ~Scoped() { SysFreeString(bstr); }
  // A copy would free the same BSTR a second time.
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;
  BSTR bstr;
};

TEST(StringBufferUtf16Test, TextMakesTheRoundTrip) {
  HooksScope western(AnsiCodePage{1252});
  Scoped abc(NewBstr(u"ab\u00E9"));
  std::unique_ptr<StringBuffer> buffer(StringBufferUtf16::NewFromUtf16(abc.bstr));
  EXPECT_EQ(buffer->Length(), 3u);
  EXPECT_STREQ(buffer->GetText(), "ab\xE9");
  EXPECT_EQ(buffer->Capacity(), 3 + 6);
  EXPECT_EQ(buffer->GrowthIncrement(), 200);
  Scoped back(StringBufferUtf16::ToUtf16(*buffer));
  EXPECT_EQ(TextOf(back.bstr), u"ab\u00E9");
}

TEST(StringBufferUtf16Test, EmptyTexts) {
  for (const bool null : {true, false}) {
    // The null case needs no branch at the end of the scope, since SysFreeString accepts null.
    Scoped bstr(null ? nullptr : NewBstr(u""));
    std::unique_ptr<StringBuffer> buffer(StringBufferUtf16::NewFromUtf16(bstr.bstr));
    EXPECT_EQ(buffer->Length(), 0u);
    EXPECT_EQ(buffer->Capacity(), 4);
    Scoped back(StringBufferUtf16::ToUtf16(*buffer));
    ASSERT_NE(back.bstr, nullptr);  // zero-length, never null
    EXPECT_EQ(SysStringLen(back.bstr), 0u);
  }
}

TEST(StringBufferUtf16Test, CharactersTheCodePageLacksAreDropped) {
  HooksScope western(AnsiCodePage{1252});
  Scoped greek(NewBstr(u"a\u03B1b"));
  std::unique_ptr<StringBuffer> buffer(StringBufferUtf16::NewFromUtf16(greek.bstr));
  EXPECT_STREQ(buffer->GetText(), "ab");
  // The same BSTR is converted again under 1253, where alpha has the byte 0xE1.
  HooksScope greekPage(AnsiCodePage{1253});
  std::unique_ptr<StringBuffer> kept(StringBufferUtf16::NewFromUtf16(greek.bstr));
  EXPECT_STREQ(kept->GetText(), "a\xE1" "b");
}

TEST(StringBufferUtf16Test, EmbeddedZeroCharactersAreKept) {
  HooksScope western(AnsiCodePage{1252});
  Scoped zero(NewBstr(std::u16string(u"a\0b", 3)));
  std::unique_ptr<StringBuffer> buffer(StringBufferUtf16::NewFromUtf16(zero.bstr));
  EXPECT_EQ(buffer->Length(), 3u);
  Scoped back(StringBufferUtf16::ToUtf16(*buffer));
  EXPECT_EQ(TextOf(back.bstr), std::u16string(u"a\0b", 3));
}

TEST(StringBufferUtf16Test, AppendUtf16) {
  HooksScope western(AnsiCodePage{1252});
  StringBuffer buffer("x");
  StringBufferUtf16::AppendUtf16(buffer, nullptr);
  Scoped text(NewBstr(u"\u20AC1"));
  StringBufferUtf16::AppendUtf16(buffer, text.bstr);
  EXPECT_EQ(buffer.Length(), 3u);
  // The literal is split because "\x801" would be read as one hex escape.
  EXPECT_STREQ(buffer.GetText(), "x\x80" "1");
}

}  // namespace
