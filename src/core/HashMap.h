// HashMap: a fixed-size hash table from names to owned objects, built on
// QV_List buckets of NamedObject entries. It never grows, and has no
// removal or iteration: it suits short lists that count distinct strings.
//
// The bucket of a key is the CRC-32 of the MD5 digest of the key's bytes,
// modulo the bucket count. Within a bucket, lookups walk from the newest
// entry back and compare names byte for byte (case-sensitive) up to their
// terminator, so keys must not contain 0 bytes.
#pragma once

#include <cstdint>

#include "core/NamedObject.h"
#include "core/QV_List.h"
#include "core/QuorvelObject.h"
#include "core/StringBuffer.h"

class HashMap {
 public:
  // A table of `bucketCount` buckets (at least one: a count of 0 gives one).
  explicit HashMap(uint32_t bucketCount);
  HashMap(const HashMap&) = delete;
  HashMap& operator=(const HashMap&) = delete;
  // Destroys every entry, name and value.
  virtual ~HashMap();

  uint32_t BucketCount() const { return bucketCount_; }
  // The value stored under `key`, or null.
  QuorvelObject* Lookup(const StringBuffer& key) const;
  // The entry stored under `key`, or null.
  NamedObject* LookupEntry(const StringBuffer& key) const;
  // Stores `value` (which the table then owns) under `key`. A present key
  // keeps its entry, whose former value is destroyed unless it is `value`.
  void Insert(const StringBuffer& key, QuorvelObject* value);

 private:
  QV_List& BucketOf(const StringBuffer& key) const;

  uint32_t bucketCount_;
  QV_List* buckets_;
};
