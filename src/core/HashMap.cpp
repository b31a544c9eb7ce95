/*
 * Keeps owned objects by name in a fixed array of lists. Lookups and insertions hash the key to
 * one list and scan it. Insert searches before it appends, so a name occurs at most once.
 */
#include "core/HashMap.h"

#include <cstring>

#include "core/DataBuffer.h"
#include "core/DigestMD5.h"
#include "core/ZipCRC.h"

namespace {

// Insert puts nothing but NamedObject entries into the buckets, which is what makes this cast from
// void* valid.
NamedObject* EntryOf(const QV_ListItem* item) { return static_cast<NamedObject*>(item->Value()); }

}  // namespace

// A bucket count of 0 would make every bucket choice a division by zero.
HashMap::HashMap(uint32_t bucketCount)
    : bucketCount_(bucketCount == 0 ? 1 : bucketCount), buckets_(new QV_List[bucketCount_]) {}

HashMap::~HashMap() {
  for (uint32_t i = 0; i < bucketCount_; ++i) {
    for (QV_ListItem* item = buckets_[i].Last(); item; item = item->Previous()) delete EntryOf(item);
  }
  // The lists free their items here but not the values, so the entries had to be deleted first,
  // while the items still led to them.
  delete[] buckets_;
}

QuorvelObject* HashMap::Lookup(const StringBuffer& key) const {
  NamedObject* entry = LookupEntry(key);
  return entry ? entry->GetValue() : nullptr;
}

NamedObject* HashMap::LookupEntry(const StringBuffer& key) const {
  for (QV_ListItem* item = BucketOf(key).Last(); item; item = item->Previous()) {
    NamedObject* entry = EntryOf(item);
    if (std::strcmp(entry->GetName(), key.GetText()) == 0) return entry;
  }
  return nullptr;
}

void HashMap::Insert(const StringBuffer& key, QuorvelObject* value) {
  if (NamedObject* entry = LookupEntry(key)) {
    entry->SetValue(value);
    return;
  }
  BucketOf(key).Append(new NamedObject(key.GetText(), value));
}

QV_List& HashMap::BucketOf(const StringBuffer& key) const {
  DataBuffer bytes;
  bytes.Borrow(key.GetText(), key.Length());
  uint8_t digest[16];
  DigestMD5::Digest(bytes, digest);
  return buckets_[ZipCRC().ComputeCrc(digest, sizeof digest) % bucketCount_];
}
