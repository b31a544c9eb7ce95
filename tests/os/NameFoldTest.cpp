// How the POSIX registry store folds names: as the registry compares them,
// each UTF-16 unit by its simple uppercase. (Windows' registry folds by
// itself; nothing here applies there.)
#ifndef _WIN32

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "charset/SystemUtf8.h"
#include "os/posix/NameFold.h"

namespace {

using qv::os::posix::FoldName;
using qv::os::posix::SimpleUppercase;

// The fold built the long way: SystemUtf8's reading of the name, each unit
// through the table, as big-endian bytes.
std::string FoldThroughUtf16(const std::string& utf8) {
  std::u16string units;
  SystemUtf8::ToUtf16(utf8, units);
  std::string fold;
  for (const char16_t unit : units) {
    const char16_t upper = unit >= 0xD800 && unit <= 0xDFFF ? unit : SimpleUppercase(unit);
    fold += static_cast<char>(upper >> 8);
    fold += static_cast<char>(upper & 0xFF);
  }
  return fold;
}

TEST(NameFoldTest, NamesFoldAsTheRegistryFoldsThem) {
  struct Case {
    const char* why;
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"accented Latin", "\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", true},                        // Été, été
      {"umlauts", "\xC3\x84\xC3\x96\xC3\x9C", "\xC3\xA4\xC3\xB6\xC3\xBC", true},                  // ÄÖÜ, äöü
      {"Greek", "\xCE\x91\xCE\x9B\xCE\xA6\xCE\x91", "\xCE\xB1\xCE\xBB\xCF\x86\xCE\xB1", true},      // ΑΛΦΑ, αλφα
      {"Cyrillic", "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2", true},  // ПРИВ, прив
      {"y with diaeresis, whose capital lies elsewhere", "\xC3\xBF", "\xC5\xB8", true},          // ÿ, Ÿ
      {"ASCII", "Software", "SOFTWARE", true},
      {"sharp s has no simple uppercase", "stra\xC3\x9F" "e", "STRASSE", false},
      {"sharp s is its own fold", "\xC3\x9F", "\xC3\x9F", true},
      {"a pair keeps its units (Deseret small and capital long i)", "\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", false},
      {"a byte that is not UTF-8 is not a letter", "\xE9", "\xC9", false},
      {"a byte that is not UTF-8 is not its character", "\xE9", "\xC3\xA9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(FoldName(c.a) == FoldName(c.b), c.same);
  }
  EXPECT_EQ(FoldName("\xC3\x9F"), std::string("\x00\xDF", 2));
  EXPECT_EQ(FoldName("\xF0\x9F\x98\x80"), std::string("\xD8\x3D\xDE\x00", 4)) << "U+1F600 as its pair";
  EXPECT_EQ(FoldName(""), "");
}

// The store reads names as the rest of the library reads POSIX names, so
// a name's fold is that of its UTF-16 form whatever its bytes.
TEST(NameFoldTest, FoldsAgreeWithTheUtf16FormOfTheName) {
  const char* names[] = {
      "plain", "caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80x",
      "cut \xC3", "overlong \xC0\xAF", "surrogate \xED\xA0\x80", "\xFF\xFE", "mixed \xC3\xA9\xE9",
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FoldName(name), FoldThroughUtf16(name));
  }
}

// Every unit the table maps is a letter whose uppercase maps to itself, and
// the table leaves the surrogates alone.
TEST(NameFoldTest, UppercaseIsStableAndLeavesSurrogates) {
  for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
    const char16_t upper = SimpleUppercase(static_cast<char16_t>(unit));
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      EXPECT_EQ(upper, unit);
    }
    // U+01C5 and its kin (title case) map to their capital, which stays.
    EXPECT_EQ(SimpleUppercase(upper), upper) << std::hex << unit;
  }
}

TEST(NameFoldTest, GeneratedTableMatchesTheGenerator) {
  std::string root = __FILE__;
  for (int up = 0; up < 3; ++up) root = root.substr(0, root.find_last_of('/'));
  const std::string generator = root + "/tools/tablegen/uppercase.py";
  if (root.empty() || access(generator.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << generator;
  if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const int status = std::system(("python3 '" + generator + "' --check").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "the Unicode data (unicode-data) is missing";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "run python3 tools/tablegen/uppercase.py and commit the result";
}

}  // namespace

#endif
