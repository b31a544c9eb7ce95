/*
 * Checks MD5 in two ways: whole buffers through DigestMD5 against known digests, and the HmacMD5
 * engine fed in pieces against the same bytes given at once. The second way proves only that the
 * cuts make no difference; the known digests show that the value is right.
 */
#include "core/DigestMD5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/HmacMD5.h"
#include "support/TestSupport.h"

namespace {

std::string LowerHex(const uint8_t digest[16]) {
  std::string out;
  char digits[3];
  for (int i = 0; i < 16; ++i) {
    // The padding to two digits matters: 0x0c must print as "0c". The array has room for both
    // digits and the terminator.
    std::snprintf(digits, sizeof digits, "%02x", digest[i]);
    out += digits;
  }
  return out;
}

std::string DigestOf(const std::string& text) {
  DataBuffer buffer;
  buffer.Append(text.data(), static_cast<uint32_t>(text.size()));
  uint8_t digest[16];
  DigestMD5::Digest(buffer, digest);
  return LowerHex(digest);
}

// Cuts are offsets from the start, not lengths, and must not decrease, or cut - from would wrap.
// Over 300 bytes, {10, 74, 138} gives pieces of 10, 64, 64 and 162. Equal cuts, as in {0, 0, 200,
// 200}, give empty updates.
std::string EngineDigest(const std::vector<uint8_t>& bytes, const std::vector<uint32_t>& cuts) {
  HmacMD5::Context context;
  HmacMD5::Init(context);
  uint32_t from = 0;
  for (uint32_t cut : cuts) {
    HmacMD5::Update(context, bytes.data() + from, cut - from);
    from = cut;
  }
  HmacMD5::Update(context, bytes.data() + from, static_cast<uint32_t>(bytes.size()) - from);
  uint8_t digest[16];
  HmacMD5::Final(digest, context);
  return LowerHex(digest);
}

struct DigestCase {
  std::string input;
  const char* md5;
};

TEST(DigestMD5Test, MatchesKnownDigests) {
  const DigestCase cases[] = {
      // The RFC 1321 test suite.
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890"
       "1234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // Lengths around the padding boundary: 55 bytes still take the bit
      // count in their own block, 56 need a second one, 64 a full extra block.
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const DigestCase& c : cases) {
    EXPECT_EQ(DigestOf(c.input), c.md5) << "input of " << c.input.size() << " bytes";
  }
}

TEST(DigestMD5Test, PiecewiseUpdatesMatchOneUpdate) {
  // Pieces that end inside, exactly at, and just past the 64-byte buffer.
  const std::vector<uint8_t> bytes = qvtest::RandomBytes(7, 300);
  const std::string whole = EngineDigest(bytes, {});
  const std::vector<std::vector<uint32_t>> cutLists = {
      {1}, {63}, {64}, {65}, {1, 2, 3}, {10, 74, 138}, {63, 127, 128, 129}, {0, 0, 200, 200}};
  for (const auto& cuts : cutLists) {
    EXPECT_EQ(EngineDigest(bytes, cuts), whole) << "first cut " << cuts.front();
  }
}

// Compares the raw bytes of the whole struct, so message bytes or chaining state left behind would
// show.
TEST(DigestMD5Test, FinalZeroesTheWholeContext) {
  HmacMD5::Context context;
  HmacMD5::Init(context);
  HmacMD5::Update(context, "abc", 3);
  uint8_t digest[16];
  HmacMD5::Final(digest, context);
  const HmacMD5::Context zero{};
  EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);
}

}  // namespace
