#include "platform/SystemPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/SystemDirectories.h"
#include "support/ScratchDir.h"
#include "support/TestSupport.h"

namespace {

std::string HexOf(const std::string& bytes) {
  return qvtest::Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(SystemPathTest, Utf16BecomesRealUtf8) {
  struct Case {
    const char* why;
    std::u16string units;
    const char* hex;
  };
  const Case cases[] = {
      {"ASCII", u"a/b", "61 2F 62"},
      {"two and three bytes", u"\u00E9\u4E00", "C3 A9 E4 B8 80"},
      {"a surrogate pair is one four-byte sequence", u"\U0001F600", "F0 9F 98 80"},
      {"a lone surrogate keeps its three-byte form", std::u16string(1, char16_t(0xD800)), "ED A0 80"},
      {"an escaped byte is the byte again", std::u16string(1, char16_t(0xDCFF)), "FF"},
  };
  for (const Case& c : cases) {
    std::string bytes;
    SystemPath::Utf16ToSystemUtf8(c.units.c_str(), bytes);
    EXPECT_EQ(HexOf(bytes), c.hex) << c.why;
  }
}

TEST(SystemPathTest, SystemNamesComeBackExactlyEvenWhenTheyAreNotUtf8) {
  const std::string names[] = {
      "plain/name.txt",
      "\xCE\xB1\xCE\xB2 \xF0\x9F\x98\x80",  // Greek and an emoji
      "latin1 caf\xE9",                     // not UTF-8 at all
      "\xC0\xAF overlong, \xED\xA0\x80 encoded surrogate, \xF4\x90\x80\x80 beyond U+10FFFF, cut \xE4\xB8",
  };
  for (const std::string& name : names) {
    std::u16string units;
    SystemPath::SystemUtf8ToUtf16(name, units);
    std::string back;
    SystemPath::Utf16ToSystemUtf8(units.c_str(), back);
    EXPECT_EQ(HexOf(back), HexOf(name));
  }
  std::u16string units;
  SystemPath::SystemUtf8ToUtf16("\xCE\xB1\xF0\x9F\x98\x80", units);
  EXPECT_EQ(units, (std::u16string{u'\u03B1', char16_t(0xD83D), char16_t(0xDE00)}));
  SystemPath::SystemUtf8ToUtf16("caf\xE9", units);
  EXPECT_EQ(units, (std::u16string{u'c', u'a', u'f', char16_t(0xDCE9)}));
}

TEST(SystemPathTest, OnlyAU0000UnitCountsAsNul) {
  const OLECHAR withNul[] = {u'a', 0, u'b'};
  BSTR text = SysAllocStringLen(withNul, 3);
  XString name;
  name.SetBstr(text);
  EXPECT_TRUE(SystemPath::HoldsNul(name));
  SysFreeString(text);
  const OLECHAR withoutNul[] = {u'a', u'b', 0};
  text = SysAllocString(withoutNul);
  name.SetBstr(text);
  EXPECT_FALSE(SystemPath::HoldsNul(name));
  SysFreeString(text);
  name.Clear();
  EXPECT_FALSE(SystemPath::HoldsNul(name));
}

TEST(SystemDirectoriesTest, TheCurrentDirectoryIsReadWhateverItsLength) {
  // Deeper than the 260 units a first call makes room for.
  qvtest::ScratchDir dir;
  const std::filesystem::path saved = std::filesystem::current_path();
  const std::filesystem::path deep = dir.Path(std::string(100, 'a') + "/" + std::string(100, 'b') + "/" +
                                              std::string(100, 'c'));
  std::filesystem::create_directories(deep);
  std::error_code failed;
  std::filesystem::current_path(deep, failed);
  if (failed) GTEST_SKIP() << "this system cannot enter a directory that deep: " << failed.message();
  XString current;
  SystemDirectories::GetCurrentDir(current);
  const std::string text = current.GetUtf8();
  std::filesystem::current_path(saved);
  EXPECT_GT(text.size(), 300u);
  EXPECT_TRUE(std::filesystem::equivalent(qvtest::Utf8Path(text), deep)) << text;
}

}  // namespace
