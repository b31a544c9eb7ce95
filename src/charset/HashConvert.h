// HashConvert: a hash table from byte strings to byte strings, the form the
// code page tables are loaded into (keys are code byte sequences or UTF-16
// units, values the other side of the mapping).
//
// Each bucket owns one block holding its entries back to back in insertion
// order, each entry being
//   key length (1 byte, 1-255), key bytes, value length (1 byte), value bytes,
// and ending with a 0 byte where the next key length would stand. A block is
// reallocated on every insertion. Duplicate keys are kept; lookups see the
// first one inserted.
//
// The bucket of a key comes from its first four bytes only, packed into a
// 32-bit number with the first byte least significant (missing bytes are 0),
// modulo the bucket count. So keys sharing those four bytes share a bucket
// and are told apart by length and bytes.
//
// A table without buckets (a new one) finds nothing and stores nothing.
// Once built, a table is only read, and any number of threads may look up
// in it at the same time; building it is not thread-safe.
#pragma once

#include <cstdint>

class HashConvert {
 public:
  // Keys and values are at most this long (their lengths take one byte).
  static constexpr uint32_t kMaxLength = 255;

  HashConvert() = default;
  HashConvert(const HashConvert&) = delete;
  HashConvert& operator=(const HashConvert&) = delete;
  virtual ~HashConvert();

  // Set by the unpacker: bytes 0x00-0x7F are U+0000-U+007F and have no
  // entries of their own.
  bool AsciiFlag() const { return asciiFlag_; }
  void SetAsciiFlag(bool on) { asciiFlag_ = on; }
  uint32_t BucketCount() const { return bucketCount_; }

  // Drops every entry and starts over with `count` empty buckets.
  void SetBucketCount(uint32_t count);

  // Appends an entry to the key's bucket without looking for an existing
  // one. A key of 0 or more than kMaxLength bytes, or a longer value, is not
  // stored.
  void Insert(const uint8_t* key, uint32_t keyLength, const uint8_t* value, uint32_t valueLength);

  // Copies the value of the first entry with exactly this key into
  // `valueOut`, which must have room for kMaxLength bytes, and returns its
  // length; 0 when there is none (*valueLengthOut is set either way).
  uint32_t Lookup(const uint8_t* key, uint32_t keyLength, uint8_t* valueOut,
                  uint32_t* valueLengthOut) const;

  // Deletes every entry with this key; a bucket left empty frees its block.
  void Remove(const uint8_t* key, uint32_t keyLength);

  // Inserts into `other`, bucket by bucket in index order and entry by entry
  // in block order, every entry with key and value exchanged (entries with
  // an empty value have nothing to key on and are skipped), and gives
  // `other` this table's ASCII flag.
  void InvertInto(HashConvert& other) const;

  // Calls visit(key, keyLength, value, valueLength) for every entry, bucket
  // by bucket in index order and entry by entry in block order, so that of
  // entries sharing a key the one Lookup finds is met first. For structures
  // derived from a built table.
  template <typename Visitor>
  void VisitEntries(Visitor&& visit) const {
    for (uint32_t i = 0; i < bucketCount_; ++i) {
      for (const uint8_t* entry = buckets_[i]; entry && *entry != 0;) {
        const uint32_t keyLength = entry[0];
        const uint32_t valueLength = entry[1 + keyLength];
        visit(entry + 1, keyLength, entry + 2 + keyLength, valueLength);
        entry += 2 + keyLength + valueLength;
      }
    }
  }

 private:
  void FreeBuckets();
  uint32_t BucketOf(const uint8_t* key, uint32_t keyLength) const;
  // The first entry in `block` with this key, or null.
  static const uint8_t* FindEntry(const uint8_t* block, const uint8_t* key, uint32_t keyLength);

  bool asciiFlag_ = false;
  uint32_t bucketCount_ = 0;
  uint8_t** buckets_ = nullptr;
};
