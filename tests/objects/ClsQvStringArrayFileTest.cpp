// QvStringArray's text files: loading lines (marked Unicode files included),
// saving them in text form under the exact name, and failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "StringArraySupport.h"
#include "TextSupport.h"
#include "charset/TableCodePages.h"
#include "core/DataBuffer.h"
#include "objects/ClsQvStringArray.h"
#include "support/HooksScope.h"
#include "support/ScratchDir.h"

namespace {

using qvtest::AppendAll;
using qvtest::Bstr;
using qvtest::StringsOf;
using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

// Takes the characters as raw bytes with no code page conversion, so "\xE9" becomes the single
// byte E9.
Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Writes the byte-order mark and then each 16-bit unit in the same order: é, U+00E9, becomes E9 00
// after FF FE and 00 E9 after FE FF.
Bytes Utf16(const std::u16string& text, bool bigEndian) {
  Bytes bytes = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
  for (char16_t unit : text) {
    const auto high = static_cast<uint8_t>(unit >> 8), low = static_cast<uint8_t>(unit & 0xFF);
    bytes.push_back(bigEndian ? high : low);
    bytes.push_back(bigEndian ? low : high);
  }
  return bytes;
}

// Sets the ANSI code page to 1252 for each test, so the expected strings do not depend on the
// machine's own setting.
class ClsQvStringArrayFileTest : public ::testing::Test {
 protected:
  ClsQvStringArrayFileTest() { hooks_.SetAnsiCodePage(1252); }

  bool Load(ClsQvStringArray& array, const std::string& leaf) {
    return array.LoadFromFile(Bstr(dir_.Name(leaf)).Get());
  }
  bool Save(const ClsQvStringArray& array, const std::string& leaf) {
    return array.SaveToFile(Bstr(dir_.Name(leaf)).Get());
  }

  qvtest::HooksScope hooks_;
  qvtest::ScratchDir dir_;
};

TEST_F(ClsQvStringArrayFileTest, LoadAppendsTheTrimmedNonBlankLines) {
  dir_.Write("lines.txt", "first\r\n\r\n   indented\t\r\n  \r\nlast one  \r\nfirst\r\nno line end");
  ClsQvStringArray array;
  AppendAll(array, {"held"});
  ASSERT_TRUE(Load(array, "lines.txt"));
  EXPECT_EQ(StringsOf(array), (Strings{"held", "first", "indented", "last one", "no line end"}))
      << "blank lines dropped, the repeated line too (unique on)";
  array.SetUnique(0);
  ASSERT_TRUE(Load(array, "lines.txt"));
  // With uniqueness off, the five non-blank lines are all appended to the five strings held, the
  // second "first" included: 5 + 5 = 10.
  EXPECT_EQ(array.Count(), 10);

  dir_.Write("lf.txt", "a\nb\rc\n");
  ClsQvStringArray lf;
  ASSERT_TRUE(Load(lf, "lf.txt"));
  EXPECT_EQ(StringsOf(lf), (Strings{"a", "bc"})) << "every CR is deleted before the lines are cut";

  dir_.Write("empty.txt", "");
  // An empty file loads successfully and adds nothing; the two strings from the previous load
  // stay.
  EXPECT_TRUE(Load(lf, "empty.txt"));
  EXPECT_EQ(lf.Count(), 2);
}

TEST_F(ClsQvStringArrayFileTest, AFileThatCannotBeReadFailsAndChangesNothing) {
  ClsQvStringArray array;
  AppendAll(array, {"kept"});
  EXPECT_FALSE(Load(array, "missing.txt"));
  EXPECT_FALSE(array.LoadFromFile(Bstr("").Get()));
  EXPECT_EQ(StringsOf(array), Strings{"kept"});
}

// The file reader hands over the text of a marked file as UTF-8; stored as
// it came, every non-ASCII character read back as two or three others.
TEST_F(ClsQvStringArrayFileTest, MarkedUnicodeFilesAreConvertedToTheAnsiCodePage) {
  // The same bytes C3 A9 appear with and without a mark: after the UTF-8 mark they are one é,
  // without it they are two characters of code page 1252. α has no place in 1252 and is dropped,
  // leaving "xy". The UTF-8 literal is split after its mark because a hex escape would otherwise
  // run on into the letters c, a and f.
  const struct {
    const char* name;
    uint32_t codePage;
    Bytes bytes;
    Strings strings;
  } cases[] = {
      {"UTF-8 with mark", 1252, BytesOf("\xEF\xBB\xBF" "caf\xC3\xA9\r\nna\xC3\xAFve\r\n"), {"café", "naïve"}},
      {"UTF-16LE", 1252, Utf16(u"caf\u00e9\r\n\u00e0 la\n", false), {"café", "à la"}},
      {"UTF-16BE", 1252, Utf16(u"caf\u00e9\r\n", true), {"café"}},
      {"UTF-16LE, Greek code page", 1253, Utf16(u"\u03b1\u03b2\u03b3\r\n\u0394\u03a9", false), {"αβγ", "ΔΩ"}},
      {"UTF-16LE, outside the code page", 1252, Utf16(u"x\u03b1y", false), {"xy"}},
      // Without a mark the bytes are ANSI text already and stay as they are.
      {"unmarked ANSI", 1252, BytesOf("caf\xE9\r\n"), {"café"}},
      {"unmarked UTF-8", 1252, BytesOf("caf\xC3\xA9"), {"cafÃ©"}},
      {"ASCII", 1252, BytesOf("plain\n"), {"plain"}},
  };
  for (const auto& c : cases) {
    // The scope lasts to the end of the row, so the load and the reading back both run under that
    // row's code page.
    qvtest::HooksScope scope;
    scope.SetAnsiCodePage(c.codePage);
    dir_.Write("marked.txt", c.bytes);
    ClsQvStringArray array;
    ASSERT_TRUE(Load(array, "marked.txt")) << c.name;
    EXPECT_EQ(StringsOf(array), c.strings) << c.name;
  }
}

// A UTF-8 file without a mark is taken as ANSI bytes, and under 1252 "あ"
// (E3 81 82) holds 81, which 1252 does not decode: read back as text, the
// string no longer equals what is held. Compared as text, Intersect(self)
// kept one string of three and Subtract(self) left two.
TEST_F(ClsQvStringArrayFileTest, SetOperationsWithItselfKeepTheirPromisesOnAnUnmarkedUtf8File) {
  dir_.Write("utf8.txt", "caf\xC3\xA9 \xE3\x81\x82\r\n\xC3\x81rbol\r\nplain\r\n");
  ClsQvStringArray array;
  ASSERT_TRUE(Load(array, "utf8.txt"));
  ASSERT_EQ(array.Count(), 3);
  qvtest::ExpectSetOperationsWithItselfKeepTheirPromises(qvtest::Utf8Of(array.Serialize()), "the UTF-8 file");
}

// Every single byte that the code page does not decode (under 932 and 936
// the lead bytes, alone), in strings of their own, beside a string that
// equals what is left of one of them when the byte is lost.
TEST_F(ClsQvStringArrayFileTest, SetOperationsWithItselfKeepTheirPromisesForEveryUndecodableByte) {
  const struct {
    uint32_t codePage;
    size_t undecodable;  // how many single bytes the code page does not decode
  } pages[] = {{1252, 5}, {932, 60}, {936, 126}};
  for (const auto& page : pages) {
    hooks_.SetAnsiCodePage(page.codePage);
    std::vector<uint8_t> bytes;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      const uint8_t b = static_cast<uint8_t>(byte);
      DataBuffer units;
      if (!DecodeTableCodePage(page.codePage, &b, 1, units)) bytes.push_back(b);
    }
    ASSERT_EQ(bytes.size(), page.undecodable) << page.codePage;
    for (const uint8_t b : bytes) {
      const std::string lone(1, static_cast<char>(b));
      dir_.Write("bytes.txt", "plain\r\n" + lone + "\r\nx" + lone + "\r\nx\r\n");
      ClsQvStringArray array;
      ASSERT_TRUE(Load(array, "bytes.txt"));
      ASSERT_EQ(array.Count(), 4);
      char why[32];
      std::snprintf(why, sizeof why, "byte %02X under %u", b, page.codePage);
      qvtest::ExpectSetOperationsWithItselfKeepTheirPromises(qvtest::Utf8Of(array.Serialize()), why);
    }
  }
}

// Each string is followed by CR LF, so an empty one leaves a bare line end. An LF inside a string
// reaches the file as CR LF, and crlf on puts one more CR before it. The expected bytes are the
// same on every platform, so the line ends cannot be left to the C library's text mode, which
// translates them on Windows but not on Linux.
TEST_F(ClsQvStringArrayFileTest, SaveWritesTextFormWithTheSameBytesOnEveryBuild) {
  const struct {
    const char* name;
    bool crlf;
    Strings strings;
    const char* file;
  } cases[] = {
      {"line breaks inside strings", true, {"a", "x\ny", ""}, "a\r\nx\r\r\ny\r\n\r\n"},
      {"crlf off", false, {"x\ny", "z"}, "x\r\ny\r\nz\r\n"},
      {"a lone CR stays", false, {"p\rq"}, "p\rq\r\n"},
      {"nothing", true, {}, ""},
  };
  for (const auto& c : cases) {
    ClsQvStringArray array;
    // Set before the strings go in, so the setting is in force both when they are appended and
    // when they are saved.
    array.SetCrlf(c.crlf);
    AppendAll(array, c.strings);
    // Shows that saving replaces the file: a leftover tail would appear in the comparison, most
    // plainly in the row that expects no bytes.
    dir_.Write("out.txt", "an older and longer content");
    ASSERT_TRUE(Save(array, "out.txt")) << c.name;
    EXPECT_EQ(dir_.Read("out.txt"), BytesOf(c.file)) << c.name;
  }
  ClsQvStringArray zero;
  // Base64 brings in the 0 byte: YQBi decodes to 61 00 62. The b after the 0 does not reach the
  // file.
  zero.AppendSerialized(Bstr("YQBi").Get());  // "a", 0, "b"
  ASSERT_TRUE(Save(zero, "zero.txt"));
  EXPECT_EQ(dir_.Read("zero.txt"), BytesOf("a\r\n")) << "a string is written up to its 0 byte";
}

// The round trip is exact because these strings are distinct, not blank and free of outer spaces;
// loading trims lines, drops blank ones and, with uniqueness on, repeated ones.
TEST_F(ClsQvStringArrayFileTest, SavedLinesLoadBack) {
  ClsQvStringArray saved;
  AppendAll(saved, {"one", "caf\xC3\xA9 au lait", "three"});
  ASSERT_TRUE(Save(saved, "round.txt"));
  ClsQvStringArray loaded;
  ASSERT_TRUE(Load(loaded, "round.txt"));
  EXPECT_EQ(StringsOf(loaded), StringsOf(saved));
}

// The name used to go through the ANSI code page, so a name it cannot hold
// was written as another file ("??_??.txt").
TEST_F(ClsQvStringArrayFileTest, SaveOpensTheExactNameEvenOutsideTheAnsiCodePage) {
  ClsQvStringArray array;
  AppendAll(array, {"x"});
  // Code page 1252 has no Greek letters and no emoji, which also takes two UTF-16 units; café.txt
  // fits and covers the ordinary case. Loading by the same name shows that saving and loading
  // agree on the file.
  for (const char* leaf : {"αβγ_ΔΩ.txt", "smile😀.txt", "café.txt"}) {
    ASSERT_TRUE(Save(array, leaf)) << leaf;
    EXPECT_TRUE(dir_.Exists(leaf)) << leaf;
    ClsQvStringArray loaded;
    EXPECT_TRUE(Load(loaded, leaf)) << leaf;
    EXPECT_EQ(StringsOf(loaded), Strings{"x"}) << leaf;
  }
  EXPECT_FALSE(dir_.Exists("??_??.txt"));
}

// Saving does not create missing directories, and an empty name is a failure, not a default file.
TEST_F(ClsQvStringArrayFileTest, AFileThatCannotBeCreatedFails) {
  ClsQvStringArray array;
  AppendAll(array, {"x"});
  EXPECT_FALSE(Save(array, "no/such/dir/out.txt"));
  EXPECT_FALSE(array.SaveToFile(Bstr("").Get()));
}

// The bytes used to be written without looking at the result, so a full
// disk was reported as a saved file.
TEST_F(ClsQvStringArrayFileTest, AWriteThatFailsIsReported) {
#ifdef _WIN32
  const char* full = "Z:\\dev\\full";  // Wine's view of the Linux device
#else
  // This device can be opened, but writes to it fail as on a full disk. If the writer buffers its
  // output, the error appears only at the flush or close, so the result has to cover those too.
  const char* full = "/dev/full";
#endif
  ClsQvStringArray empty;
  ASSERT_TRUE(empty.SaveToFile(Bstr(full).Get())) << "the device opens; writing nothing succeeds";
  ClsQvStringArray array;
  AppendAll(array, {"does not fit"});
  EXPECT_FALSE(array.SaveToFile(Bstr(full).Get()));
}

}  // namespace
