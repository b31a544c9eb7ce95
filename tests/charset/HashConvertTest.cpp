#include "charset/HashConvert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Put(HashConvert& table, const Bytes& key, const Bytes& value) {
  table.Insert(key.data(), static_cast<uint32_t>(key.size()), value.data(),
               static_cast<uint32_t>(value.size()));
}

// The value found for `key`, or "none".
std::string Get(const HashConvert& table, const Bytes& key) {
  uint8_t value[HashConvert::kMaxLength];
  uint32_t length = 99;
  uint32_t result = table.Lookup(key.data(), static_cast<uint32_t>(key.size()), value, &length);
  EXPECT_EQ(result, length);
  if (length == 0) return "none";
  return std::string(value, value + length);
}

TEST(HashConvertTest, FirstInsertedDuplicateWinsAndRemoveTakesAll) {
  HashConvert table;
  table.SetBucketCount(269);
  Put(table, {0xA0, 0x00}, {'1'});
  Put(table, {0xA0, 0x00}, {'2'});
  Put(table, {0xA1, 0x00}, {'3'});
  EXPECT_EQ(Get(table, {0xA0, 0x00}), "1");
  table.Remove(std::vector<uint8_t>{0xA0, 0x00}.data(), 2);
  EXPECT_EQ(Get(table, {0xA0, 0x00}), "none");
  EXPECT_EQ(Get(table, {0xA1, 0x00}), "3");
}

// Buckets hash the first four bytes only: keys agreeing there share a bucket
// and must still be told apart by length and by their later bytes.
TEST(HashConvertTest, KeysSharingTheirFirstFourBytes) {
  HashConvert table;
  table.SetBucketCount(7);
  const std::vector<Bytes> keys = {{1, 2, 3, 4}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 6}, {1, 2, 3},
                                   {1, 2, 3, 4, 5, 0}};
  for (size_t i = 0; i < keys.size(); ++i) Put(table, keys[i], {static_cast<uint8_t>('a' + i)});
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(Get(table, keys[i]), std::string(1, 'a' + i));
  EXPECT_EQ(Get(table, {1, 2, 3, 4, 7}), "none");
  table.Remove(keys[1].data(), 5);
  EXPECT_EQ(Get(table, keys[1]), "none");
  EXPECT_EQ(Get(table, keys[2]), "c");
  EXPECT_EQ(Get(table, keys[4]), "e");
}

TEST(HashConvertTest, TableWithoutBucketsStoresAndFindsNothing) {
  HashConvert table;
  Put(table, {0x41}, {0x41, 0x00});
  EXPECT_EQ(Get(table, {0x41}), "none");
  table.Remove(std::vector<uint8_t>{0x41}.data(), 1);
}

TEST(HashConvertTest, KeysAndValuesOutsideTheLengthByteAreRefused) {
  HashConvert table;
  table.SetBucketCount(269);
  const Bytes longest(255, 'k');
  const Bytes tooLong(256, 'k');
  Put(table, {}, {'x'});
  Put(table, tooLong, {'x'});
  Put(table, {'v'}, Bytes(256, 'x'));
  Put(table, longest, Bytes(255, 'y'));
  Put(table, {'e'}, {});
  EXPECT_EQ(Get(table, {}), "none");
  EXPECT_EQ(Get(table, tooLong), "none");
  EXPECT_EQ(Get(table, {'v'}), "none");
  EXPECT_EQ(Get(table, longest), std::string(255, 'y'));
  EXPECT_EQ(Get(table, {'e'}), "none");  // found, but its value is empty
}

TEST(HashConvertTest, SetBucketCountDropsEveryEntry) {
  HashConvert table;
  table.SetBucketCount(269);
  Put(table, {0x80}, {0xAC, 0x20});
  table.SetBucketCount(283);
  EXPECT_EQ(table.BucketCount(), 283u);
  EXPECT_EQ(Get(table, {0x80}), "none");
}

// Inverting walks the buckets in index order, then each block in insertion
// order. With 3 buckets, of the keys sharing the value 'v' key 0x01
// (bucket 1) is met before 0x02 (bucket 2) although 0x02 was inserted first;
// of those sharing 'w', both in bucket 2, the earlier insertion wins.
TEST(HashConvertTest, InvertIntoKeepsBucketOrderAndTheAsciiFlag) {
  HashConvert table;
  table.SetBucketCount(3);
  table.SetAsciiFlag(true);
  Put(table, {0x02}, {'v'});
  Put(table, {0x01}, {'v'});
  Put(table, {0x05}, {'w'});
  Put(table, {0x08}, {'w'});
  Put(table, {0x07}, {});  // no value to key on
  HashConvert inverted;
  inverted.SetBucketCount(5);
  table.InvertInto(inverted);
  EXPECT_TRUE(inverted.AsciiFlag());
  EXPECT_EQ(Get(inverted, {'v'}), "\x01");
  EXPECT_EQ(Get(inverted, {'w'}), "\x05");
}

}  // namespace
