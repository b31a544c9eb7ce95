/*
 * Checks the conversion between UTF-16 and the bytes of system names, first one way against fixed
 * bytes, then as a round trip. Bytes that are not valid UTF-8 travel as lone low surrogates,
 * 0xDC00 plus the byte, which is how such a name survives unchanged.
 */
#include "charset/SystemUtf8.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace {

std::string HexOf(const std::string& bytes) {
  return qvtest::Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(SystemUtf8Test, Utf16BecomesRealUtf8) {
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
    SystemUtf8::FromUtf16(c.units.c_str(), bytes);
    EXPECT_EQ(HexOf(bytes), c.hex) << c.why;
  }
}

TEST(SystemUtf8Test, SystemNamesComeBackExactlyEvenWhenTheyAreNotUtf8) {
  const std::string names[] = {
      "plain/name.txt",
      "\xCE\xB1\xCE\xB2 \xF0\x9F\x98\x80",  // Greek and an emoji
      "latin1 caf\xE9",                     // not UTF-8 at all
      "\xC0\xAF overlong, \xED\xA0\x80 encoded surrogate, \xF4\x90\x80\x80 beyond U+10FFFF, cut \xE4\xB8",
  };
  for (const std::string& name : names) {
    // Only the final bytes are compared here; the units in between are pinned down after the loop.
    std::u16string units;
    SystemUtf8::ToUtf16(name, units);
    std::string back;
    SystemUtf8::FromUtf16(units.c_str(), back);
    EXPECT_EQ(HexOf(back), HexOf(name));
  }
  std::u16string units;
  // U+1F600 less 0x10000 is 0xF600, whose upper and lower ten bits give 0xD83D and 0xDE00.
  SystemUtf8::ToUtf16("\xCE\xB1\xF0\x9F\x98\x80", units);
  EXPECT_EQ(units, (std::u16string{u'\u03B1', char16_t(0xD83D), char16_t(0xDE00)}));
  // The same string is passed again, so the expected value also shows that the earlier units are
  // replaced.
  SystemUtf8::ToUtf16("caf\xE9", units);
  EXPECT_EQ(units, (std::u16string{u'c', u'a', u'f', char16_t(0xDCE9)}));
}

}  // namespace
