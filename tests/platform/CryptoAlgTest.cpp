// CryptoAlg: the enumeration record read from its bytes, and the groups.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/CryptoAlg.h"

namespace {

// A PROV_ENUMALGS record: little-endian fields, the name bytes as given
// (not necessarily terminated), the rest of the 32 bytes filled with 'x'.
std::vector<uint8_t> RecordBytes(uint32_t id, uint32_t bits, uint32_t nameLength, const std::string& name) {
  // 12 bytes of fixed fields and 20 of name make the 32. Filling with 'x' instead of zeros means
  // that a reader running past the given name picks up visible letters and not a lucky terminator.
  std::vector<uint8_t> bytes(CryptoAlg::kRecordSize, 'x');
  for (int i = 0; i < 4; ++i) {
    // Shifting writes the lowest byte first whatever the host's byte order: 0x6602 becomes 02 66
    // 00 00.
    bytes[i] = static_cast<uint8_t>(id >> (8 * i));
    bytes[4 + i] = static_cast<uint8_t>(bits >> (8 * i));
    bytes[8 + i] = static_cast<uint8_t>(nameLength >> (8 * i));
  }
  // Copies at most the 20 bytes there is room for and adds no terminator, so a row that wants one
  // puts it into the name.
  std::memcpy(bytes.data() + 12, name.data(), std::min<size_t>(name.size(), 20));
  return bytes;
}

// The name ends at whichever comes first: a NUL, the stated name length, the record's 20 bytes, or
// the end of what was received.
TEST(CryptoAlg, ReadsTheRecordFieldByFieldAndBoundsTheName) {
  // The length must be given, since a string built from "\0" alone would be empty.
  const std::string nul("\0", 1);
  const struct {
    const char* why;
    std::vector<uint8_t> bytes;
    // How many bytes count as delivered, whatever the vector holds. 15 leaves 15 - 12 = 3 for the
    // name, hence "nnn", and 12 leaves none.
    size_t received;
    uint32_t id, bits;
    std::string name;
  } cases[] = {
      {"a plain record", RecordBytes(0x6602, 40, 4, "RC2" + nul), 32, 0x6602, 40, "RC2"},
      {"every field byte counts", RecordBytes(0xA1B2C3D4, 0x01020304, 4, "abc" + nul), 32, 0xA1B2C3D4,
       0x01020304, "abc"},
      {"the name ends at its first NUL", RecordBytes(1, 2, 20, "ab" + nul + "cd"), 32, 1, 2, "ab"},
      {"no NUL: the name length bounds it", RecordBytes(1, 2, 3, "ABCDEFGH"), 32, 1, 2, "ABC"},
      {"no NUL: the record's 20 bytes bound it", RecordBytes(1, 2, 4000, std::string(20, 'n')), 32, 1, 2,
       std::string(20, 'n')},
      {"a short answer bounds it", RecordBytes(1, 2, 20, std::string(20, 'n')), 15, 1, 2, "nnn"},
      {"a name length of 0", RecordBytes(1, 2, 0, "RC2" + nul), 32, 1, 2, ""},
      {"nothing after the fixed fields", RecordBytes(1, 2, 4, "RC2" + nul), 12, 1, 2, ""},
  };
  for (const auto& c : cases) {
    std::unique_ptr<CryptoAlg> a(CryptoAlg::FromRecord(c.bytes.data(), c.received));
    ASSERT_NE(a, nullptr) << c.why;
    EXPECT_EQ(a->Id(), c.id) << c.why;
    EXPECT_EQ(a->NumBits(), c.bits) << c.why;
    // Built from pointer and length together, so a Length() that counted past the name would fail
    // here.
    EXPECT_EQ(std::string(a->Name().GetText(), a->Name().Length()), c.name) << c.why;
  }
  const std::vector<uint8_t> bytes = RecordBytes(1, 2, 4, "RC2");
  // One byte short of the 12 that the fixed fields need, so there is no object at all instead of a
  // partly filled one.
  EXPECT_EQ(CryptoAlg::FromRecord(bytes.data(), 11), nullptr) << "not even the fixed fields";
}

TEST(CryptoAlg, TheClassBitsDecideTheGroup) {
  // The class is id & 0xE000. 0x2400 gives 0x2000 (signature), 0x4c04 and 0x6602 give 0x4000 and
  // 0x6000 (both encryption), 0x8004 gives 0x8000 (hash) and 0xa400 gives 0xA000 (key exchange).
  // The classes 0, 0xC000 and 0xE000 belong to no group.
  const struct {
    uint32_t id;
    bool signature, encrypt, hash, keyExchange;
  } cases[] = {
      {0x2400, true, false, false, false},  {0x4c04, false, true, false, false},
      {0x6602, false, true, false, false},  {0x8004, false, false, true, false},
      {0xa400, false, false, false, true},  {0x0001, false, false, false, false},
      {0xc000, false, false, false, false}, {0xe000, false, false, false, false},
      {0x1ffff, false, false, false, false},  // bit 16 is no class bit: class 0xE000
  };
  for (const auto& c : cases) {
    const CryptoAlg a(c.id, 0, "x");
    EXPECT_EQ(a.IsSignature(), c.signature) << std::hex << c.id;
    EXPECT_EQ(a.IsEncrypt(), c.encrypt) << std::hex << c.id;
    EXPECT_EQ(a.IsHash(), c.hash) << std::hex << c.id;
    EXPECT_EQ(a.IsKeyExchange(), c.keyExchange) << std::hex << c.id;
  }
}

TEST(CryptoAlg, NamesCompareIgnoringOnlyAsciiLetterCase) {
  const CryptoAlg a(0x8004, 160, "SHA-1");
  EXPECT_TRUE(a.HasName("sha-1"));
  EXPECT_TRUE(a.HasName("ShA-1"));
  // One character too few and one too many: a match on a common prefix is not enough.
  EXPECT_FALSE(a.HasName("SHA-"));
  EXPECT_FALSE(a.HasName("SHA-11"));
  // 0xC9 and 0xE9 differ by 0x20, just as 'A' and 'a' do, so folding by that bit alone would
  // wrongly match them.
  const CryptoAlg accented(1, 0, "\xC9");
  EXPECT_FALSE(accented.HasName("\xE9")) << "only A to Z fold";
}

}  // namespace
