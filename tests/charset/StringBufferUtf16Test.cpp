#include "charset/StringBufferUtf16.h"

#include <gtest/gtest.h>

#include <memory>
#include <cstdint>
#include <string>

#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"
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

// ASCII text is narrowed unit for unit in the code pages that keep ASCII;
// it must be what the engine makes of it in every supported ANSI code page,
// an EBCDIC page (where "A" is C1) and a 7-bit national set included, and
// the block must be the same exact size.
TEST(StringBufferUtf16Test, AsciiTextIsWhatTheEngineMakesOfItInEveryCodePage) {
  std::u16string ascii;
  for (char16_t unit = 0; unit < 0x80; ++unit) ascii.push_back(unit);
  Scoped text(NewBstr(ascii));
  for (const uint32_t codePage : {874u, 932u, 936u, 949u, 950u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u,
                                  1257u, 1258u, 65001u, 37u, 20127u, 20106u}) {
    if (!EncodingConvert::IsSupported(codePage)) continue;
    HooksScope page(AnsiCodePage{codePage});
    DataBuffer engine;
    EncodingConvert().ConvertText(1200, EncodingConvert::AnsiCodePage(), reinterpret_cast<const uint8_t*>(text.bstr),
                                  SysStringByteLen(text.bstr), engine);
    const std::unique_ptr<StringBuffer> buffer(StringBufferUtf16::NewFromUtf16(text.bstr));
    EXPECT_EQ(std::string(buffer->GetText(), buffer->Length()),
              std::string(reinterpret_cast<const char*>(engine.Data()), engine.Size()))
        << codePage;
    EXPECT_EQ(buffer->Capacity(), static_cast<int32_t>(engine.Size() + 6)) << codePage;
    StringBuffer appended("x");
    StringBufferUtf16::AppendUtf16(appended, text.bstr);
    EXPECT_EQ(std::string(appended.GetText() + 1, appended.Length() - 1),
              std::string(reinterpret_cast<const char*>(engine.Data()), engine.Size()))
        << codePage;
  }
}

// Text beyond ASCII takes the engine's block as the buffer's own: the
// engine's bytes, in a block of their length + 6, whether the code page
// writes a byte or more per unit; appended to a text, the same bytes
// follow it.
TEST(StringBufferUtf16Test, ConvertedTextIsTheEnginesInABlockOfItsOwnSize) {
  Scoped text(NewBstr(u"\u00E9t\u00E9 \u20AC 5 \u65E5\u672C \u00E0 la \u30C6 " + std::u16string(300, u'x')));
  for (const uint32_t codePage : {1252u, 932u, 65001u}) {
    HooksScope page(AnsiCodePage{codePage});
    DataBuffer engine;
    EncodingConvert().ConvertText(1200, codePage, reinterpret_cast<const uint8_t*>(text.bstr),
                                  SysStringByteLen(text.bstr), engine);
    const std::string expected(reinterpret_cast<const char*>(engine.Data()), engine.Size());
    const std::unique_ptr<StringBuffer> made(StringBufferUtf16::NewFromUtf16(text.bstr));
    EXPECT_EQ(std::string(made->GetText(), made->Length()), expected) << codePage;
    EXPECT_EQ(made->GetText()[made->Length()], 0) << codePage;
    EXPECT_EQ(made->Capacity(), static_cast<int32_t>(expected.size() + 6)) << codePage;
    std::unique_ptr<StringBuffer> empty(StringBuffer::NewGivingUp(8));
    EXPECT_TRUE(StringBufferUtf16::AppendUtf16(*empty, text.bstr)) << codePage;
    EXPECT_EQ(std::string(empty->GetText(), empty->Length()), expected) << codePage;
    StringBuffer appended("x");
    EXPECT_TRUE(StringBufferUtf16::AppendUtf16(appended, text.bstr)) << codePage;
    EXPECT_EQ(std::string(appended.GetText(), appended.Length()), "x" + expected) << codePage;
  }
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

// A text that cannot be held is no text: null, never an empty result that
// a caller would pass on as the answer. A 1.1 GB string once came back
// from GetString as "" (its UTF-16 form passes the 32-bit lengths); the
// block hook stands in for that size.
TEST(StringBufferUtf16Test, ATextThatCannotBeHeldIsNull) {
  HooksScope western(AnsiCodePage{1252});
  Scoped text(NewBstr(std::u16string(5000, u'w')));
  StringBuffer held;
  held.Append(std::string(3000, 'h').c_str());
  western.LimitBlocks(4096);
  EXPECT_EQ(std::unique_ptr<StringBuffer>(StringBufferUtf16::NewFromUtf16(text.bstr)), nullptr);
  EXPECT_EQ(StringBufferUtf16::ToUtf16(held), nullptr) << "6000 bytes of UTF-16";
  StringBuffer target;
  target.Append("kept");
  EXPECT_FALSE(StringBufferUtf16::AppendUtf16(target, text.bstr));
  EXPECT_STREQ(target.GetText(), "kept");
  western.UnlimitBlocks();
  EXPECT_EQ(StringBufferUtf16::NewBstr(nullptr, StringBufferUtf16::kMaxBstrUnits + 1), nullptr)
      << "beyond the automation limit";
  Scoped most(StringBufferUtf16::NewBstr(reinterpret_cast<const OLECHAR*>(u"ab"), 2));
  EXPECT_EQ(TextOf(most.bstr), u"ab");
}

}  // namespace
