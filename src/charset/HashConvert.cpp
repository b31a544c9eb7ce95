#include "charset/HashConvert.h"

#include <cstring>

#include "core/Memory.h"

namespace {

// Bytes an entry takes in its block: both lengths and both strings.
uint32_t EntrySize(const uint8_t* entry) {
  uint32_t keyLength = entry[0];
  return 2 + keyLength + entry[1 + keyLength];
}

// Bytes of a block's entries, not counting the closing 0.
uint32_t EntriesSize(const uint8_t* block) {
  uint32_t size = 0;
  while (block[size] != 0) size += EntrySize(block + size);
  return size;
}

// The room a block holding `size` bytes has been given: the next power of
// two from 16 up.
uint64_t BlockRoom(uint64_t size) {
  uint64_t room = 16;
  while (room < size) room *= 2;
  return room;
}

bool KeyEquals(const uint8_t* entry, const uint8_t* key, uint32_t keyLength) {
  return entry[0] == keyLength && memcmp(entry + 1, key, keyLength) == 0;
}

}  // namespace

HashConvert::~HashConvert() { FreeBuckets(); }

void HashConvert::FreeBuckets() {
  for (uint32_t i = 0; i < bucketCount_; ++i) QvFree(buckets_[i]);
  QvFree(buckets_);
  buckets_ = nullptr;
  bucketCount_ = 0;
}

void HashConvert::SetBucketCount(uint32_t count) {
  FreeBuckets();
  if (count == 0) return;
  buckets_ = static_cast<uint8_t**>(QvAllocZeroed(static_cast<uint64_t>(count) * sizeof(uint8_t*)));
  bucketCount_ = count;
}

uint32_t HashConvert::BucketOf(const uint8_t* key, uint32_t keyLength) const {
  uint32_t packed = 0;
  for (uint32_t i = 0; i < keyLength && i < 4; ++i) packed |= static_cast<uint32_t>(key[i]) << (8 * i);
  return packed % bucketCount_;
}

const uint8_t* HashConvert::FindEntry(const uint8_t* block, const uint8_t* key, uint32_t keyLength) {
  for (const uint8_t* entry = block; *entry != 0; entry += EntrySize(entry)) {
    if (KeyEquals(entry, key, keyLength)) return entry;
  }
  return nullptr;
}

void HashConvert::Insert(const uint8_t* key, uint32_t keyLength, const uint8_t* value,
                         uint32_t valueLength) {
  if (bucketCount_ == 0 || keyLength == 0 || keyLength > kMaxLength || valueLength > kMaxLength) {
    return;
  }
  uint8_t*& block = buckets_[BucketOf(key, keyLength)];
  const uint32_t used = block ? EntriesSize(block) : 0;
  const uint32_t entrySize = 2 + keyLength + valueLength;
  // Blocks grow in powers of two, so that loading a table of 24,000 entries
  // does not copy every bucket's block at every insertion; a block's room
  // is never less than BlockRoom of what it holds.
  const uint64_t needed = static_cast<uint64_t>(used) + entrySize + 1;
  if (!block || BlockRoom(used + 1) < needed) block = static_cast<uint8_t*>(QvRealloc(block, BlockRoom(needed)));
  uint8_t* entry = block + used;
  entry[0] = static_cast<uint8_t>(keyLength);
  memcpy(entry + 1, key, keyLength);
  entry[1 + keyLength] = static_cast<uint8_t>(valueLength);
  if (valueLength != 0) memcpy(entry + 2 + keyLength, value, valueLength);
  entry[entrySize] = 0;
}

uint32_t HashConvert::Lookup(const uint8_t* key, uint32_t keyLength, uint8_t* valueOut,
                             uint32_t* valueLengthOut) const {
  uint32_t length = 0;
  if (bucketCount_ != 0 && keyLength != 0 && keyLength <= kMaxLength) {
    const uint8_t* block = buckets_[BucketOf(key, keyLength)];
    const uint8_t* entry = block ? FindEntry(block, key, keyLength) : nullptr;
    if (entry) {
      length = entry[1 + keyLength];
      if (length != 0) memcpy(valueOut, entry + 2 + keyLength, length);
    }
  }
  if (valueLengthOut) *valueLengthOut = length;
  return length;
}

void HashConvert::Remove(const uint8_t* key, uint32_t keyLength) {
  if (bucketCount_ == 0 || keyLength == 0 || keyLength > kMaxLength) return;
  uint8_t*& block = buckets_[BucketOf(key, keyLength)];
  if (!block) return;
  // Compacts the block in place, keeping the other entries in their order.
  uint32_t kept = 0;
  uint32_t read = 0;
  while (block[read] != 0) {
    const uint32_t size = EntrySize(block + read);
    if (!KeyEquals(block + read, key, keyLength)) {
      memmove(block + kept, block + read, size);
      kept += size;
    }
    read += size;
  }
  block[kept] = 0;
  if (kept == 0) {
    QvFree(block);
    block = nullptr;
  }
}

void HashConvert::InvertInto(HashConvert& other) const {
  for (uint32_t i = 0; i < bucketCount_; ++i) {
    const uint8_t* block = buckets_[i];
    for (const uint8_t* entry = block; entry && *entry != 0; entry += EntrySize(entry)) {
      const uint32_t keyLength = entry[0];
      const uint32_t valueLength = entry[1 + keyLength];
      other.Insert(entry + 2 + keyLength, valueLength, entry + 1, keyLength);
    }
  }
  other.SetAsciiFlag(asciiFlag_);
}
