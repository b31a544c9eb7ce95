/*
 * Walks the built-in code page tables and checks their order, their lookup by number, and the way
 * their packed text is cut into pieces and joined again. The two sets of code pages below are the
 * expectations, kept apart from the tables so that a missing or extra table shows up. Outside
 * Windows, the last test also runs the table generator in its check mode and judges it by its exit
 * status.
 */
#include "coding/BuiltinTables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "core/StringBuffer.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// The table code pages the converters support; 51936 reads 936's table.
const std::set<uint32_t> kTableCodePages = {
    37,    437,   500,   708,   720,   737,   775,   850,   852,   855,   857,   858,   860,
    861,   862,   863,   864,   865,   866,   869,   870,   874,   875,   932,   936,   949,
    950,   1026,  1047,  1140,  1141,  1142,  1143,  1144,  1145,  1146,  1147,  1148,  1149,
    1250,  1251,  1252,  1253,  1254,  1255,  1256,  1257,  1258,  1361,  10000, 10001, 10004,
    10005, 10006, 10007, 10010, 10017, 10021, 10029, 10079, 10081, 10082, 20105, 20106, 20107,
    20108, 20127, 20261, 20269, 20273, 20277, 20278, 20280, 20284, 20285, 20290, 20297, 20420,
    20423, 20424, 20838, 20866, 20871, 20880, 20905, 20924, 21025, 21866, 28591, 28592, 28593,
    28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605, 38598, 51932, 51936, 51949};

// Code pages whose text may span several pieces; a table not listed here must have exactly one.
// 51936 is absent because no stored table carries that number.
const std::set<uint32_t> kDoubleByte = {932, 936, 949, 950, 1361, 10001, 51932, 51949};

TEST(BuiltinTablesTest, OneTablePerCodePageInAscendingOrder) {
  ASSERT_EQ(kTableCodePages.size(), 103u);
  std::set<uint32_t> expected = kTableCodePages;
  expected.erase(51936);
  std::set<uint32_t> stored;
  for (uint32_t i = 0; i < kBuiltinTableCount; ++i) {
    if (i > 0) {
      // Strictly ascending also rules out duplicates, which the set built below would silently
      // merge.
      EXPECT_LT(kBuiltinTables[i - 1]->codePage, kBuiltinTables[i]->codePage);
    }
    stored.insert(kBuiltinTables[i]->codePage);
  }
  EXPECT_EQ(stored, expected);
}

TEST(BuiltinTablesTest, FindsEveryTableAndNothingElse) {
  for (uint32_t i = 0; i < kBuiltinTableCount; ++i) {
    EXPECT_EQ(FindBuiltinTable(kBuiltinTables[i]->codePage), kBuiltinTables[i]);
  }
  // Misses on each side of the stored numbers and between them: 0 and 1 lie below 37, 1200 falls
  // between 1149 and 1250, 51936 between 51932 and 51949, and the other two lie above the last.
  for (uint32_t codePage : {0u, 1u, 1200u, 51936u, 65001u, 0xFFFFFFFFu}) {
    EXPECT_EQ(FindBuiltinTable(codePage), nullptr) << codePage;
  }
}

// Single-byte texts are one piece; double-byte ones are 401 characters
// (marker included), then 400, then the rest.
TEST(BuiltinTablesTest, PiecesFollowTheSplitRule) {
  for (uint32_t i = 0; i < kBuiltinTableCount; ++i) {
    const BuiltinTable& table = *kBuiltinTables[i];
    SCOPED_TRACE(table.codePage);
    ASSERT_GE(table.pieceCount, 1u);
    if (!kDoubleByte.count(table.codePage)) {
      EXPECT_EQ(table.pieceCount, 1u);
      continue;
    }
    for (uint32_t p = 0; p < table.pieceCount; ++p) {
      const size_t length = strlen(table.pieces[p]);
      // A text of 1000 characters splits into 401, 400 and 199. One of exactly 801 ends with a
      // full second piece, since an empty last piece is refused.
      if (p + 1 == table.pieceCount) {
        EXPECT_GE(length, 1u);
        EXPECT_LE(length, p == 0 ? 401u : 400u);
      } else {
        EXPECT_EQ(length, p == 0 ? 401u : 400u) << "piece " << p;
      }
    }
  }
}

TEST(BuiltinTablesTest, OnlyUsAsciiIsStoredUncompressed) {
  for (uint32_t i = 0; i < kBuiltinTableCount; ++i) {
    const BuiltinTable& table = *kBuiltinTables[i];
    EXPECT_EQ(table.pieces[0][0], table.codePage == 20127 ? 'x' : 'c') << table.codePage;
  }
}

TEST(BuiltinTablesTest, AppendPackedTextJoinsThePieces) {
  const BuiltinTable* table = FindBuiltinTable(936);
  ASSERT_NE(table, nullptr);
  StringBuffer text;
  AppendPackedText(*table, text);
  std::string expected;
  for (uint32_t p = 0; p < table->pieceCount; ++p) expected += table->pieces[p];
  EXPECT_EQ(std::string(text.GetText(), text.Length()), expected);
}

#ifndef _WIN32
// The committed sources must be what the generator writes from its inputs.
// Skipped where the inputs (the shared mapping files, Wine's and ICU's
// tables) or python3 are not on the machine.
TEST(BuiltinTablesTest, GeneratedSourcesMatchTheGenerator) {
  std::string root = __FILE__;
  // Each pass drops one path component: /src/tests/coding/BuiltinTablesTest.cpp becomes /src after
  // three.
  for (int up = 0; up < 3; ++up) root = root.substr(0, root.find_last_of('/'));
  const std::string generator = root + "/tools/tablegen/tablegen.py";
  if (root.empty() || access(generator.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << generator;
  if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const std::string command = "python3 '" + generator + "' --check";
  const int status = std::system(command.c_str());
  // The exit status has meaning only if the process ended normally, so this comes before it is
  // read.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "generator inputs are missing";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "run python3 tools/tablegen/tablegen.py and commit the result";
}
#endif

}  // namespace
