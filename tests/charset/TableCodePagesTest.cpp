// DecodeTableCodePage / EncodeTableCodePage on chosen cases, and the list of
// table code pages.
#include "charset/TableCodePages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "charset/CharsetTestSupport.h"
#include "charset/TableRegistry.h"
#include "coding/BuiltinTables.h"
#include "support/TestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::Converted;
using qvtest::Hex;

// Binds the code page into the callback that Run takes, which gives the function the signature
// ExpectCases wants.
Converted Decode(uint32_t codePage, const Bytes& in) {
  return qvtest::Run(in, [codePage](const uint8_t* p, uint32_t n, DataBuffer& out) {
    return DecodeTableCodePage(codePage, p, n, out);
  });
}

Converted Encode(uint32_t codePage, const Bytes& in) {
  return qvtest::Run(in, [codePage](const uint8_t* p, uint32_t n, DataBuffer& out) {
    return EncodeTableCodePage(codePage, p, n, out);
  });
}

// UTF-16 is written as bytes, low byte first, so U+20AC is {0xAC, 0x20}. It stands in `out` for
// decoding and in `in` for encoding. When `ok` is false, `out` still lists what was converted
// around the part that failed.
struct Case {
  const char* why;
  uint32_t codePage;
  Bytes in;
  bool ok;
  Bytes out;
};

// Failure and output are independent. For 932, {0x82, 0x41} is no pair in the table, so 0x82 is
// looked up alone, has no entry and is dropped, and 0x41 then decodes as A: the result is false
// with the output 41 00.
const Case kDecodeCases[] = {
    {"1252: 0x80 is the euro sign", 1252, {0x80, 0x41}, true, {0xAC, 0x20, 0x41, 0x00}},
    {"1252: 0x81 is unassigned and dropped", 1252, {0x81}, false, {}},
    {"1252: an unassigned byte does not stop the rest", 1252, {0x41, 0x81, 0x42}, false, {0x41, 0, 0x42, 0}},
    {"byte 0 is U+0000 on an ASCII page", 1252, {0x00}, true, {0x00, 0x00}},
    {"37 (EBCDIC): C1 is A", 37, {0xC1}, true, {0x41, 0x00}},
    {"37: byte 0 is U+0000 without a record", 37, {0x00}, true, {0x00, 0x00}},
    {"20127: 0x20 is still a space (the ASCII flag decides first)", 20127, {0x20}, true, {0x20, 0x00}},
    {"20127: the upper half is unmapped", 20127, {0xE9}, false, {}},
    {"20105: a 7-bit page has nothing above 0x7F", 20105, {0x41, 0xC1}, false, {0x41, 0x00}},
    {"28591: 0x80 is the euro sign", 28591, {0x80}, true, {0xAC, 0x20}},
    {"28603: 0x80 is U+0080", 28603, {0x80}, true, {0x80, 0x00}},
    {"28597: 0xA4 has no entry", 28597, {0xA4}, false, {}},
    {"932: HIRAGANA A and an ASCII letter", 932, {0x82, 0xA0, 0x41}, true, {0x42, 0x30, 0x41, 0x00}},
    {"932: a lone final lead byte finds no 1-byte entry", 932, {0x41, 0x82}, false, {0x41, 0x00}},
    {"932: a lead byte with a trail outside the table: both looked at alone", 932, {0x82, 0x41}, false,
     {0x41, 0x00}},
    {"932: 0x5C is the backslash when decoding", 932, {0x5C}, true, {0x5C, 0x00}},
    {"932: 0xA0 is a private-use unit", 932, {0xA0}, true, {0xF0, 0xF8}},
    {"932: half-width katakana are single bytes", 932, {0xB1}, true, {0x71, 0xFF}},
    {"936: 0x80 is the euro sign, 0xFF private use", 936, {0x80, 0xFF}, true, {0xAC, 0x20, 0xF5, 0xF8}},
    {"51936 decodes with 936's table", 51936, {0xB0, 0xA1}, true, {0x4A, 0x55}},
    {"51932: EUC-JP HIRAGANA A", 51932, {0xA4, 0xA2}, true, {0x42, 0x30}},
    {"10001: ASCII stays ASCII through the inverted table", 10001, {0x41, 0x42}, true,
     {0x41, 0x00, 0x42, 0x00}},
    {"10001: 0xFD is the copyright sign", 10001, {0xFD}, true, {0xA9, 0x00}},
    {"10001: 0x8540 is a circled digit", 10001, {0x85, 0x40}, true, {0x60, 0x24}},
    {"code page 0 is not a table code page", 0, {0x41}, false, {}},
    {"1200 is not a table code page", 1200, {0x41, 0x00}, false, {}},
};

// N is deduced from the array, so a case added to a table is run without a count to update.
template <size_t N>
void ExpectCases(const Case (&cases)[N], Converted (*convert)(uint32_t, const Bytes&)) {
  for (const Case& c : cases) {
    const Converted got = convert(c.codePage, c.in);
    EXPECT_EQ(got.ok, c.ok) << c.why;
    // Compared for failing cases too, since the output kept after a failure is part of what is
    // tested.
    EXPECT_EQ(Hex(got.bytes), Hex(c.out)) << c.why;
  }
}

TEST(TableCodePagesTest, DecodeCases) { ExpectCases(kDecodeCases, Decode); }

// Units are low byte first but double-byte codes are lead byte first: U+3042 goes in as {0x42,
// 0x30} and comes out as {0x82, 0xA0} on 932.
const Case kEncodeCases[] = {
    {"28591: the euro sign is 0x80", 28591, {0xAC, 0x20}, true, {0x80}},
    {"28591: U+0100 is unmappable", 28591, {0x00, 0x01}, false, {}},
    {"37: A is C1", 37, {0x41, 0x00}, true, {0xC1}},
    {"37: U+0000 is byte 0 without a record", 37, {0x00, 0x00}, true, {0x00}},
    {"20127: U+00A0 is a space", 20127, {0xA0, 0x00}, true, {0x20}},
    {"932: U+00A0 is a space", 932, {0xA0, 0x00}, true, {0x20}},
    {"932: U+00A5 is 0x5C", 932, {0xA5, 0x00}, true, {0x5C}},
    {"51932: U+00A5 is 0x5C", 51932, {0xA5, 0x00}, true, {0x5C}},
    {"932: HIRAGANA A, lead byte first", 932, {0x42, 0x30}, true, {0x82, 0xA0}},
    {"932: a surrogate is unmappable, the rest is kept", 932, {0x3D, 0xD8, 0x41, 0x00}, false, {0x41}},
    {"10001: the copyright sign is 0xFD", 10001, {0xA9, 0x00}, true, {0xFD}},
    {"10001: the trade mark sign is 0xFE", 10001, {0x22, 0x21}, true, {0xFE}},
    {"10001: U+00A5 is removed", 10001, {0xA5, 0x00}, false, {}},
    {"10001: U+2211 is removed", 10001, {0x11, 0x22}, false, {}},
    {"10001: U+F8F0 is removed", 10001, {0xF0, 0xF8}, false, {}},
    {"10001: U+00A0 is 0xA0", 10001, {0xA0, 0x00}, true, {0xA0}},
    {"10001: CIRCLED DIGIT ONE is 0x8540", 10001, {0x60, 0x24}, true, {0x85, 0x40}},
    {"1252: a single byte is half a unit", 1252, {0x41}, false, {}},
    // The trailing half unit is lost, so the result says so.
    {"1252: an odd length drops the last byte", 1252, {0x41, 0x00, 0x42}, false, {0x41}},
    {"code page 0 is not a table code page", 0, {0x41, 0x00}, false, {}},
};

TEST(TableCodePagesTest, EncodeCases) { ExpectCases(kEncodeCases, Encode); }

// Code page 0 fails in the case tables above when it is given bytes, so true here means that the
// check for missing input takes precedence over the check of the code page.
TEST(TableCodePagesTest, NoInputIsTrueForAnyCodePage) {
  for (uint32_t codePage : {0u, 1252u, 932u}) {
    DataBuffer out;
    const uint8_t byte = 0x41;
    // A null pointer counts as no input even with a length of 4, and so must not be read.
    EXPECT_TRUE(DecodeTableCodePage(codePage, nullptr, 4, out));
    EXPECT_TRUE(DecodeTableCodePage(codePage, &byte, 0, out));
    EXPECT_TRUE(EncodeTableCodePage(codePage, nullptr, 4, out));
    EXPECT_TRUE(EncodeTableCodePage(codePage, &byte, 0, out));
    EXPECT_EQ(out.Size(), 0u);
  }
}

TEST(TableCodePagesTest, ConversionsAppendToWhatIsThere) {
  DataBuffer out;
  // This byte must still come first in the result, ahead of the decoded unit 42 30.
  out.AppendByte(0x7A);
  const Bytes in = {0x82, 0xA0};
  EXPECT_TRUE(DecodeTableCodePage(932, in.data(), 2, out));
  EXPECT_EQ(Hex(qvtest::BytesOf(out)), "7A 42 30");
}

// The list has the 103 code pages, in ascending order, each with a name;
// every one of them except 51936 (which reads 936's) has its own built-in
// table, and there is no built-in table for anything else.
TEST(TableCodePagesTest, ListMatchesTheBuiltInTables) {
  ASSERT_EQ(TableCodePageCount(), 103u);
  std::set<uint32_t> listed;
  for (uint32_t i = 0; i < TableCodePageCount(); ++i) {
    const uint32_t codePage = TableCodePageNumber(i);
    if (i > 0) {
      // Strictly less, so this rules out duplicates as well as a wrong order.
      EXPECT_LT(TableCodePageNumber(i - 1), codePage);
    }
    EXPECT_TRUE(IsTableCodePage(codePage));
    // Must stop the test on null, because the next line builds a std::string from the pointer.
    ASSERT_NE(TableCodePageName(codePage), nullptr) << codePage;
    EXPECT_NE(std::string(TableCodePageName(codePage)), "") << codePage;
    EXPECT_EQ(FindBuiltinTable(codePage) != nullptr, codePage != 51936) << codePage;
    listed.insert(codePage);
  }
  // The opposite direction to the loop above: it catches a built-in table whose code page is not
  // in the list.
  for (uint32_t i = 0; i < kBuiltinTableCount; ++i) EXPECT_EQ(listed.count(kBuiltinTables[i]->codePage), 1u);
  // The first index past the end gives 0, which is itself not a table code page.
  EXPECT_EQ(TableCodePageNumber(103), 0u);
  for (uint32_t other : {0u, 1200u, 1201u, 65001u, 65000u, 50220u, 50225u, 65005u}) {
    EXPECT_FALSE(IsTableCodePage(other));
    EXPECT_EQ(TableCodePageName(other), nullptr);
  }
  EXPECT_STREQ(TableCodePageName(1252), "Western European (Windows)");
}

// The name of a code page is written twice: by the table generator (from
// tools/tablegen/codepages.py) into its generated table's header, and in the
// registry's list. The generated line is "// Code page N, NAME: kind...".
std::string GeneratedTableLine(uint32_t codePage) {
  const std::string path = std::string(QV_SOURCE_DIR) + "/src/coding/tables/Table" + std::to_string(codePage) + ".cpp";
  FILE* file = std::fopen(path.c_str(), "rb");
  // The failure texts are returned in place of a name, so the comparison in the caller fails and
  // its message shows the reason.
  if (file == nullptr) return "(cannot read " + path + ")";
  // The comma closes the number, so a page number that merely begins with the same digits does not
  // match.
  const std::string prefix = "// Code page " + std::to_string(codePage) + ", ";
  std::string found = "(no code page line in " + path + ")";
  char line[512];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::strncmp(line, prefix.c_str(), prefix.size()) == 0) {
      // Keeps everything after the prefix, including the kind and the line end; the caller cuts
      // the name out.
      found = line + prefix.size();
      break;
    }
  }
  std::fclose(file);
  return found;
}

TEST(TableCodePagesTest, NamesMatchTheGeneratedTables) {
  for (uint32_t i = 0; i < TableRegistry::Count(); ++i) {
    const TableCodePageInfo& info = TableRegistry::At(i);
    if (info.packedCodePage != info.codePage) continue;  // no table of its own, so no second name
    const std::string line = GeneratedTableLine(info.codePage);
    // For 1252 the text up to the first ": " is "Western European (Windows)". Without that
    // separator, find gives npos and the whole line is compared, so a malformed header fails too.
    EXPECT_EQ(line.substr(0, line.find(": ")), info.name) << info.codePage;
  }
}

// Every byte and pair that decodes to a unit encodes back to a sequence that
// decodes to the same unit: itself, or the code the page prefers for that
// unit when several decode to it.
TEST(TableCodePagesTest, EveryMappedSequenceRoundTrips) {
  // The three buffers are shared by all pages and codes to spare allocations in millions of calls.
  // Conversions append, so each buffer has to be cleared before its next use.
  DataBuffer units;
  DataBuffer bytes;
  DataBuffer again;
  for (uint32_t i = 0; i < TableCodePageCount(); ++i) {
    const uint32_t codePage = TableCodePageNumber(i);
    uint32_t exact = 0;
    // Codes below 0x100 are tried as one byte and the others as two, high byte first. Byte 0 alone
    // and pairs with a lead byte of 0 are therefore not covered.
    for (uint32_t code = 1; code < 0x10000; ++code) {
      const uint8_t sequence[2] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
      const uint8_t* in = code < 0x100 ? sequence + 1 : sequence;
      const uint32_t length = code < 0x100 ? 1 : 2;
      units.Clear();
      // Two bytes of output mean exactly one unit. On 1252, code 0x4142 decodes successfully to A
      // and B, four bytes, and is skipped because it is two characters and not a pair.
      if (!DecodeTableCodePage(codePage, in, length, units) || units.Size() != 2) continue;
      bytes.Clear();
      again.Clear();
      ASSERT_TRUE(EncodeTableCodePage(codePage, units.Data(), 2, bytes)) << codePage << ": " << Hex(in, length);
      ASSERT_TRUE(DecodeTableCodePage(codePage, bytes.Data(), bytes.Size(), again));
      // Compares units and not the encoded bytes, since a page may prefer another code for the
      // same unit.
      ASSERT_EQ(Hex(qvtest::BytesOf(again)), Hex(qvtest::BytesOf(units))) << codePage << ": " << Hex(in, length);
      // Adds 1 when the encoder gave back the very sequence tried. The size test comes first, so
      // memcmp reads only as many bytes as both sides hold.
      exact += bytes.Size() == length && memcmp(bytes.Data(), in, length) == 0;
    }
    // Without this, a page on which no sequence decoded would skip every code and pass.
    EXPECT_GT(exact, 0u) << codePage;
  }
}

}  // namespace
