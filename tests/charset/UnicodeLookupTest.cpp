/*
 * Checks how a byte-to-unit lookup is filled from a hash table, with and without the ASCII flag.
 * Each test sets up the hash first, because the lookup is filled from it in one call and then only
 * read.
 */
#include "charset/UnicodeLookup.h"

#include <gtest/gtest.h>

#include "charset/HashConvert.h"

namespace {

// Takes a value of any length, so a test can also store ones that are not a unit.
void Put(HashConvert& table, uint8_t code, std::initializer_list<uint8_t> value) {
  table.Insert(&code, 1, value.begin(), static_cast<uint32_t>(value.size()));
}

TEST(UnicodeLookupTest, AsciiFlagFillsTheLowHalfWithoutEntries) {
  HashConvert hash;
  hash.SetBucketCount(283);
  hash.SetAsciiFlag(true);
  Put(hash, 0x41, {0x00, 0x04});  // hidden by the flag
  // Values are stored low byte first, so AC 20 reads back as 0x20AC.
  Put(hash, 0x80, {0xAC, 0x20});
  UnicodeLookup lookup;
  lookup.FillFromHash(hash);
  EXPECT_EQ(lookup.Unit(0), 0);
  EXPECT_EQ(lookup.Unit(1), 1);
  EXPECT_EQ(lookup.Unit(0x41), 0x41);
  EXPECT_EQ(lookup.Unit(0x7F), 0x7F);
  EXPECT_EQ(lookup.Unit(0x80), 0x20AC);
  // The flag covers only bytes below 0x80; 0x81 has no entry and gives 0.
  EXPECT_EQ(lookup.Unit(0x81), 0);
}

TEST(UnicodeLookupTest, WithoutTheFlagEveryByteIsLookedUp) {
  HashConvert hash;
  hash.SetBucketCount(283);
  Put(hash, 0x00, {0x41, 0x00});  // byte 0 is never taken from the table
  Put(hash, 0xC1, {0x41, 0x00});
  Put(hash, 0x41, {0xA0});        // values other than 2 bytes are not units
  Put(hash, 0x42, {0x01, 0x02, 0x03});
  UnicodeLookup lookup;
  lookup.FillFromHash(hash);
  EXPECT_EQ(lookup.Unit(0x00), 0);
  EXPECT_EQ(lookup.Unit(0xC1), 0x41);
  EXPECT_EQ(lookup.Unit(0x41), 0);
  EXPECT_EQ(lookup.Unit(0x42), 0);
  EXPECT_EQ(lookup.Unit(0x01), 0);
}

}  // namespace
