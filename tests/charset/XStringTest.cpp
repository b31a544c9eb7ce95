#include "charset/XString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/StringBuffer.h"
#include "support/HooksScope.h"

namespace {

using qvtest::AnsiCodePage;
using qvtest::HooksScope;

std::u16string Units(const OLECHAR* text) { return std::u16string(reinterpret_cast<const char16_t*>(text)); }

// A BSTR owned by the test.
class TestBstr {
 public:
  explicit TestBstr(const std::u16string& text)
      : bstr_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()))) {}
  // Takes over a BSTR the code under test returned.
  static TestBstr Adopt(BSTR returned) { return TestBstr(returned, 0); }
  ~TestBstr() { SysFreeString(bstr_); }
  TestBstr(const TestBstr&) = delete;
  TestBstr& operator=(const TestBstr&) = delete;
  BSTR Get() const { return bstr_; }
  std::u16string Text() const {
    return std::u16string(reinterpret_cast<const char16_t*>(bstr_), SysStringLen(bstr_));
  }

 private:
  TestBstr(BSTR returned, int) : bstr_(returned) {}

  BSTR bstr_;
};

// Every way of making an empty text leaves the same state as a new XString.
void ExpectEmpty(XString& text) {
  EXPECT_STREQ(text.GetAnsi(), "");
  EXPECT_STREQ(text.GetUtf8(), "");
  EXPECT_EQ(Units(text.GetWide()), u"");
  EXPECT_EQ(text.GetLength(), 0);
  EXPECT_TRUE(text.IsAnsiRepresentable());
  TestBstr bstr = TestBstr::Adopt(text.ToBstr());
  ASSERT_NE(bstr.Get(), nullptr);
  EXPECT_EQ(SysStringLen(bstr.Get()), 0u);
}

TEST(XStringTest, EmptyTexts) {
  XString fresh;
  ExpectEmpty(fresh);
  TestBstr empty{std::u16string()};
  const OLECHAR nothing[] = {0};
  auto setters = {
      +[](XString& x, BSTR b, const OLECHAR*) { x.SetBstr(b); },
      +[](XString& x, BSTR, const OLECHAR*) { x.SetBstr(nullptr); },
      +[](XString& x, BSTR, const OLECHAR*) { x.SetAnsi(""); },
      +[](XString& x, BSTR, const OLECHAR*) { x.SetUtf8(nullptr); },
      +[](XString& x, BSTR, const OLECHAR* w) { x.SetWide(w); },
      +[](XString& x, BSTR, const OLECHAR*) { x.SetWide(nullptr); },
  };
  for (auto set : setters) {
    XString text;
    text.SetAnsi("previous");
    set(text, empty.Get(), nothing);
    ExpectEmpty(text);
  }
}

TEST(XStringTest, Utf8FormProducesTheOthers) {
  HooksScope western(AnsiCodePage{1252});
  XString text;
  text.SetUtf8("caf\xC3\xA9");
  EXPECT_EQ(Units(text.GetWide()), u"caf\u00E9");
  EXPECT_STREQ(text.GetAnsi(), "caf\xE9");
  EXPECT_TRUE(text.IsAnsiRepresentable());
  EXPECT_EQ(text.GetLength(), 4);
  EXPECT_STREQ(text.GetUtf8(), "caf\xC3\xA9");
}

TEST(XStringTest, AnsiFormIsReadInTheCodePageOfTheMoment) {
  XString text;
  text.SetAnsi("\xE1");
  {
    HooksScope greek(AnsiCodePage{1253});
    EXPECT_STREQ(text.GetUtf8(), "\xCE\xB1");
  }
  // Once produced, a form is kept until the text changes.
  HooksScope western(AnsiCodePage{1252});
  EXPECT_STREQ(text.GetUtf8(), "\xCE\xB1");
  EXPECT_EQ(Units(text.GetWide()), u"\u03B1");
  EXPECT_EQ(text.GetLength(), 1);
}

// Regression: UTF-8 was produced from the lossy ANSI form that the
// representability check leaves behind, so a Greek file name logged as
// "utf8Filename" came out without its Greek letters.
TEST(XStringTest, Utf8AfterALossyRepresentabilityCheckKeepsTheWholeText) {
  HooksScope western(AnsiCodePage{1252});
  TestBstr greek(u"x\u03B1y");
  XString text;
  text.SetBstr(greek.Get());
  ASSERT_FALSE(text.IsAnsiRepresentable());
  EXPECT_STREQ(text.GetUtf8(), "x\xCE\xB1y");
}

TEST(XStringTest, RepresentabilityIsAnsweredOnceAndKept) {
  HooksScope western(AnsiCodePage{1252});
  TestBstr greek(u"x\u03B1y");
  XString text;
  text.SetBstr(greek.Get());
  EXPECT_FALSE(text.IsAnsiRepresentable());
  EXPECT_STREQ(text.GetAnsi(), "xy");  // the ANSI form is the lossy conversion
  {
    // The answer is kept: another code page is not asked.
    HooksScope greekPage(AnsiCodePage{1253});
    EXPECT_FALSE(text.IsAnsiRepresentable());
  }
  // The UTF-16 form still holds the whole text.
  TestBstr back = TestBstr::Adopt(text.ToBstr());
  EXPECT_EQ(back.Text(), u"x\u03B1y");
  EXPECT_EQ(text.GetLength(), 3);  // the text's length, not the lossy form's

  XString utf8;
  utf8.SetUtf8("\xCE\xB1");
  EXPECT_FALSE(utf8.IsAnsiRepresentable());
  XString ansi;
  ansi.SetAnsi("\x81");  // taken as representable without converting
  EXPECT_TRUE(ansi.IsAnsiRepresentable());
}

TEST(XStringTest, BstrKeepsEmbeddedZeroUnits) {
  TestBstr withZero(std::u16string(u"a\0b", 3));
  XString text;
  text.SetBstr(withZero.Get());
  EXPECT_EQ(text.GetLength(), 3);
  TestBstr back = TestBstr::Adopt(text.ToBstr());
  EXPECT_EQ(back.Text(), std::u16string(u"a\0b", 3));
  EXPECT_EQ(std::memcmp(text.GetUtf8(), "a\0b", 4), 0);
}

TEST(XStringTest, LengthCountsAnsiBytesOrUtf16Units) {
  XString ansi;
  ansi.SetAnsi("hello");
  EXPECT_EQ(ansi.GetLength(), 5);
  XString wide;
  const OLECHAR abc[] = {'a', 0x3B1, 'c', 0};
  wide.SetWide(abc);
  EXPECT_EQ(wide.GetLength(), 3);
  XString utf8;
  utf8.SetUtf8("\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(utf8.GetLength(), 2);
}

TEST(XStringTest, SettingReplacesEveryForm) {
  HooksScope western(AnsiCodePage{1252});
  XString text;
  text.SetUtf8("\xCE\xB1");
  EXPECT_FALSE(text.IsAnsiRepresentable());
  text.SetUtf8("plain");
  EXPECT_TRUE(text.IsAnsiRepresentable());
  EXPECT_EQ(Units(text.GetWide()), u"plain");
  const OLECHAR other[] = {'o', 0};
  text.SetWide(other);
  EXPECT_STREQ(text.GetAnsi(), "o");
  EXPECT_STREQ(text.GetUtf8(), "o");
}

// A name a client passes has every form made at once: one that cannot be
// held (the memory at hand is 4 KiB here) is refused, and the next text
// set starts whole again.
TEST(XStringTest, ANameWhoseFormsCannotBeHeldIsRefused) {
  HooksScope hooks(AnsiCodePage{1252});
  const struct Case {
    const char* why;
    std::u16string text;
    bool whole;
  } cases[] = {
      {"a short name", u"report.txt", true},
      {"UTF-16 form beyond the memory", std::u16string(3000, u'x'), false},
      {"UTF-8 form beyond it (1400 CJK characters: 2800 bytes of UTF-16, 4200 of UTF-8)",
       std::u16string(1400, u'\u4E00'), false},
  };
  for (const Case& c : cases) {
    const TestBstr name(c.text);
    const TestBstr small(u"small");
    XString text;
    hooks.LimitBlocks(4096);
    EXPECT_EQ(text.SetName(name.Get()), c.whole) << c.why;
    EXPECT_EQ(text.IsWhole(), c.whole) << c.why;
    const TestBstr made = TestBstr::Adopt(text.ToBstr());
    EXPECT_EQ(made.Get() != nullptr, c.whole) << c.why << ": no text cut short";
    EXPECT_TRUE(text.SetName(small.Get())) << c.why;
    hooks.UnlimitBlocks();
    EXPECT_STREQ(text.GetUtf8(), "small") << c.why;
  }
}

}  // namespace
