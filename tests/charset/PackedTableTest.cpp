#include "charset/PackedTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "charset/HashConvert.h"
#include "coding/BuiltinTables.h"
#include "core/StringBuffer.h"
#include "support/PackedBlock.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qvtest::CompressedBlock;
using qvtest::PackedText;

// A table loaded from `text`, with the bucket count the registry gives
// double-byte tables.
struct Loaded {
  explicit Loaded(const std::string& text, bool unicodeKeyed) {
    table.SetBucketCount(4919);
    UnpackTable(text.c_str(), table, unicodeKeyed);
  }
  HashConvert table;
};

// The value stored for a key, as hex, or "none".
std::string Find(const HashConvert& table, const Bytes& key) {
  uint8_t value[HashConvert::kMaxLength];
  uint32_t length = table.Lookup(key.data(), static_cast<uint32_t>(key.size()), value, nullptr);
  return length ? qvtest::Hex(value, length) : "none";
}

// Payload: ASCII flag, full table; section 1: 0x20 with U+00A0 (deltas 20,
// 00A0) and 0x80 with U+20AC (deltas 60, 200C); section 2, whose
// accumulators start again at 0: 82 A0 with U+3042 (deltas 82A0, 3042).
const Bytes kFullPayload = {'a',  'u',  0x20, 0xA0, 0x00, 0x60, 0x0C, 0x20, 0x00,
                            0xA0, 0x82, 0x42, 0x30, 0x00, 0x00};

TEST(PackedTableTest, PlainTextWithOneRecordInBothDirections) {
  const std::string text = PackedText('x', {0x61, 0x75, 0x20, 0xA0, 0, 0, 0, 0});
  Loaded codeKeyed(text, false);
  EXPECT_TRUE(codeKeyed.table.AsciiFlag());
  EXPECT_EQ(Find(codeKeyed.table, {0x20}), "A0 00");
  Loaded unicodeKeyed(text, true);
  EXPECT_EQ(Find(unicodeKeyed.table, {0xA0, 0x00}), "20");
}

TEST(PackedTableTest, CompressedTextWithBothSections) {
  const std::string text = PackedText('c', CompressedBlock(kFullPayload));
  Loaded codeKeyed(text, false);
  EXPECT_EQ(Find(codeKeyed.table, {0x80}), "AC 20");
  EXPECT_EQ(Find(codeKeyed.table, {0x82, 0xA0}), "42 30");
  Loaded unicodeKeyed(text, true);
  EXPECT_EQ(Find(unicodeKeyed.table, {0x42, 0x30}), "82 A0");
  EXPECT_EQ(Find(unicodeKeyed.table, {0xAC, 0x20}), "80");
}

// Code deltas wrap at 8 bits in section 1 and at 16 in section 2; unit
// deltas at 16.
TEST(PackedTableTest, AccumulatorsWrap) {
  const Bytes payload = {'x', 'u', 0xF0, 0x10, 0x00, 0x20, 0x01, 0x00, 0x00,  // F0, then 10
                         0x00, 0xFF, 0xFF, 0xFF, 0x02, 0x01, 0xF0, 0x00, 0x00, 0x00};
  Loaded loaded(PackedText('x', payload), false);
  EXPECT_FALSE(loaded.table.AsciiFlag());
  EXPECT_EQ(Find(loaded.table, {0xF0}), "10 00");
  EXPECT_EQ(Find(loaded.table, {0x10}), "11 00");
  EXPECT_EQ(Find(loaded.table, {0xFF, 0x00}), "FF FF");
  EXPECT_EQ(Find(loaded.table, {0x00, 0x02}), "EF 00");
}

TEST(PackedTableTest, DuplicateRecordsStayAndTheFirstWins) {
  const Bytes payload = {'a', 'u', 0x5C, 0xA5, 0x00, 0x01, 0x00, 0x00,  // 5C and 5D: U+00A5
                         0x00, 0x00, 0x00};
  Loaded loaded(PackedText('x', payload), true);
  EXPECT_EQ(Find(loaded.table, {0xA5, 0x00}), "5C");
  loaded.table.Remove(Bytes{0xA5, 0x00}.data(), 2);
  EXPECT_EQ(Find(loaded.table, {0xA5, 0x00}), "none");
}

// Removals, then single- and double-byte remappings, on a Unicode-keyed
// table; the code-keyed direction takes only the ASCII flag.
TEST(PackedTableTest, DifferenceTable) {
  const std::string base = PackedText('x', kFullPayload);
  const Bytes difference = {'a', 'd', 0xAC, 0x20, 0x00, 0x00,  // remove U+20AC
                            0xA0, 0xA0, 0x00, 0x00,            // A0 for U+00A0
                            0x85, 0x40, 0x42, 0x30, 0x00, 0x00};  // 85 40 for U+3042
  const std::string diff = PackedText('x', difference);

  Loaded encoding(base, true);
  UnpackTable(diff.c_str(), encoding.table, true);
  EXPECT_EQ(Find(encoding.table, {0xAC, 0x20}), "none");
  EXPECT_EQ(Find(encoding.table, {0xA0, 0x00}), "A0");
  EXPECT_EQ(Find(encoding.table, {0x42, 0x30}), "85 40");

  Loaded decoding(base, false);
  decoding.table.SetAsciiFlag(false);
  UnpackTable(diff.c_str(), decoding.table, false);
  EXPECT_TRUE(decoding.table.AsciiFlag());
  EXPECT_EQ(Find(decoding.table, {0x80}), "AC 20");
  EXPECT_EQ(Find(decoding.table, {0x85, 0x40}), "none");
}

TEST(PackedTableTest, TextsThatDoNotUnpackLeaveNoEntries) {
  auto wrongMagic = CompressedBlock(kFullPayload);
  wrongMagic[3] = 0x00;
  auto damaged = CompressedBlock(kFullPayload);
  damaged[12] ^= 0xFF;
  const std::vector<std::string> texts = {
      "", "c", "x", "c\r\n", "x====", PackedText('x', {'a'}), PackedText('c', wrongMagic),
      PackedText('c', damaged), PackedText('c', CompressedBlock(kFullPayload, 0xFFFFFFF0u)),
  };
  for (const auto& text : texts) {
    Loaded loaded(text, false);
    EXPECT_EQ(Find(loaded.table, {0x80}), "none") << text;
    EXPECT_EQ(Find(loaded.table, {0x20}), "none") << text;
  }
  HashConvert table;
  table.SetBucketCount(269);
  UnpackTable(nullptr, table, true);
  EXPECT_FALSE(table.AsciiFlag());
}

// A payload cut anywhere loads exactly the records that are complete before
// the cut; nothing is read past the end (AddressSanitizer watches the
// exact-size copies).
TEST(PackedTableTest, TruncatedPayloadsLoadTheirCompleteRecords) {
  for (size_t cut = 0; cut <= kFullPayload.size(); ++cut) {
    const Bytes prefix(kFullPayload.begin(), kFullPayload.begin() + cut);
    HashConvert table;
    table.SetBucketCount(269);
    UnpackPayload(prefix.data(), static_cast<uint32_t>(prefix.size()), table, false);
    EXPECT_EQ(Find(table, {0x20}) != "none", cut >= 5) << cut;
    EXPECT_EQ(Find(table, {0x80}) != "none", cut >= 8) << cut;
    EXPECT_EQ(Find(table, {0x82, 0xA0}) != "none", cut >= 13) << cut;
  }
}

TEST(PackedTableTest, RandomPayloadsAreReadSafely) {
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    Bytes payload = qvtest::RandomBytes(seed, seed % 64);
    if (payload.size() >= 2) payload[1] = seed % 3 == 0 ? 'd' : 'u';
    HashConvert table;
    table.SetBucketCount(7);
    UnpackPayload(payload.data(), static_cast<uint32_t>(payload.size()), table, seed % 2 == 0);
    UnpackTable(PackedText(seed % 5 == 0 ? 'x' : 'c', payload).c_str(), table, true);
  }
}

// --- the built-in tables -------------------------------------------------

std::string BuiltinText(uint32_t codePage) {
  const BuiltinTable* builtin = FindBuiltinTable(codePage);
  EXPECT_NE(builtin, nullptr) << codePage;
  if (!builtin) return {};
  StringBuffer text;
  AppendPackedText(*builtin, text);
  return text.GetText();
}

TEST(PackedTableTest, UsAsciiHoldsItsSingleRecordUncompressed) {
  EXPECT_EQ(BuiltinText(20127), "xYXUgoAAAAAA=");  // 61 75 20 A0 00 00 00 00
  Loaded loaded(BuiltinText(20127), true);
  EXPECT_EQ(Find(loaded.table, {0xA0, 0x00}), "20");
  EXPECT_EQ(Find(loaded.table, {0x20, 0x00}), "none");
}

TEST(PackedTableTest, BuiltinSingleByteSamples) {
  struct Case {
    uint32_t codePage;
    bool unicodeKeyed;
    Bytes key;
    const char* value;
  };
  const Case cases[] = {
      {1252, false, {0x80}, "AC 20"},  {1252, false, {0x81}, "none"},
      {1252, false, {0x41}, "none"},   // the ASCII flag covers it
      {28591, true, {0xAC, 0x20}, "80"}, {28591, true, {0x00, 0x01}, "none"},
      {28603, false, {0x80}, "80 00"},   {28597, false, {0xA4}, "none"},
      {37, false, {0xC1}, "41 00"},      {37, false, {0x00}, "none"},
      {37, true, {0x41, 0x00}, "C1"},    {20106, false, {0x5B}, "C4 00"},
      {20106, false, {0x80}, "none"},
  };
  for (const Case& c : cases) {
    Loaded loaded(BuiltinText(c.codePage), c.unicodeKeyed);
    EXPECT_EQ(Find(loaded.table, c.key), c.value) << c.codePage << " " << qvtest::Hex(c.key);
  }
}

// The GBK table holds 23,943 codes: every single byte and lead/trail pair
// that decodes, plus 0x20 with U+00A0.
TEST(PackedTableTest, Builtin936HoldsEveryRecord) {
  Loaded loaded(BuiltinText(936), false);
  uint32_t codes = 0;
  for (uint32_t b = 0; b < 256; ++b) codes += Find(loaded.table, {static_cast<uint8_t>(b)}) != "none";
  for (uint32_t code = 0x8100; code <= 0xFEFF; ++code) {
    codes += Find(loaded.table, {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)}) != "none";
  }
  EXPECT_EQ(codes, 23943u);
  EXPECT_EQ(Find(loaded.table, {0xFF}), "F5 F8");
  EXPECT_EQ(Find(loaded.table, {0xAA, 0xA1}), "00 E0");  // first user-defined code
}

TEST(PackedTableTest, Builtin932Samples) {
  Loaded decoding(BuiltinText(932), false);
  EXPECT_EQ(Find(decoding.table, {0x82, 0xA0}), "42 30");
  EXPECT_EQ(Find(decoding.table, {0xA0}), "F0 F8");
  EXPECT_EQ(Find(decoding.table, {0xF0, 0x40}), "00 E0");
  EXPECT_EQ(Find(decoding.table, {0x85, 0x40}), "none");
  Loaded encoding(BuiltinText(932), true);
  EXPECT_EQ(Find(encoding.table, {0xA5, 0x00}), "5C");
  EXPECT_EQ(Find(encoding.table, {0xA0, 0x00}), "20");
  // Shared units encode as Windows does: U+2252 to 81 E0, not NEC's 87 90;
  // U+2170 to the IBM row FA 40, not NEC's selection EE EF.
  EXPECT_EQ(Find(encoding.table, {0x52, 0x22}), "81 E0");
  EXPECT_EQ(Find(encoding.table, {0x70, 0x21}), "FA 40");
}

// Mac Japanese: 932's encoding table changed by the difference table of
// 10001. Compared unit by unit, six units are gone, three single bytes and
// 81 double-byte codes are new.
TEST(PackedTableTest, MacJapaneseDiffersFrom932AsPublished) {
  Loaded shiftJis(BuiltinText(932), true);
  Loaded mac(BuiltinText(932), true);
  UnpackTable(BuiltinText(10001).c_str(), mac.table, true);
  std::vector<uint32_t> removed;
  std::map<uint32_t, std::string> singles;
  uint32_t doubles = 0;
  for (uint32_t unit = 1; unit <= 0xFFFF; ++unit) {
    const Bytes key = {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)};
    const std::string before = Find(shiftJis.table, key);
    const std::string after = Find(mac.table, key);
    if (before == after) continue;
    if (after == "none") {
      removed.push_back(unit);
    } else if (after.size() == 2) {
      singles[unit] = after;
    } else {
      ++doubles;
    }
  }
  EXPECT_EQ(removed, (std::vector<uint32_t>{0x00A5, 0x2211, 0xF8F0, 0xF8F1, 0xF8F2, 0xF8F3}));
  EXPECT_EQ(singles, (std::map<uint32_t, std::string>{{0x00A0, "A0"}, {0x00A9, "FD"}, {0x2122, "FE"}}));
  EXPECT_EQ(doubles, 81u);
  EXPECT_EQ(Find(mac.table, {0x60, 0x24}), "85 40");  // CIRCLED DIGIT ONE
  EXPECT_TRUE(mac.table.AsciiFlag());
}

}  // namespace
