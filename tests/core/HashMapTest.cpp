/*
 * Exercises HashMap through Insert, Lookup and LookupEntry: exact key matching, replacing a value
 * in place, and keeping apart keys that share a bucket. Inserted values belong to the map, so
 * nothing is deleted here. TrackedObject's live counter, which the objects in a test share, shows
 * when the map destroys them: on replacement, or when the map leaves its inner scope.
 */
#include "core/HashMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TrackedObject.h"

namespace {

TEST(HashMap, FindsWhatWasInsertedAndNothingElse) {
  HashMap map(499);
  QuorvelInt* one = new QuorvelInt(1);
  map.Insert(StringBuffer("Key"), one);
  EXPECT_EQ(map.Lookup(StringBuffer("Key")), one);
  EXPECT_STREQ(map.LookupEntry(StringBuffer("Key"))->GetName(), "Key");
  for (const char* other : {"key", "KEY", "Ke", "Key ", ""}) {
    EXPECT_EQ(map.Lookup(StringBuffer(other)), nullptr) << '"' << other << '"';
    EXPECT_EQ(map.LookupEntry(StringBuffer(other)), nullptr) << '"' << other << '"';
  }
}

TEST(HashMap, InsertingAPresentKeyReplacesTheValue) {
  int live = 0;
  {
    HashMap map(499);
    const StringBuffer key("name");
    auto* first = new TrackedObject(&live);
    map.Insert(key, first);
    // Kept to show that a replacement reuses this entry and swaps only its value.
    NamedObject* entry = map.LookupEntry(key);

    // The same object again stays in place.
    map.Insert(key, first);
    EXPECT_EQ(live, 1);
    EXPECT_EQ(map.Lookup(key), first);

    auto* second = new TrackedObject(&live);
    map.Insert(key, second);
    EXPECT_EQ(live, 1);
    EXPECT_EQ(map.LookupEntry(key), entry);
    EXPECT_EQ(map.Lookup(key), second);

    // A null value destroys the old object, but the key stays present: LookupEntry still returns
    // the entry.
    map.Insert(key, nullptr);
    EXPECT_EQ(live, 0);
    EXPECT_EQ(map.LookupEntry(key), entry);
    map.Insert(StringBuffer("other"), new TrackedObject(&live));
  }
  EXPECT_EQ(live, 0);
}

TEST(HashMap, KeepsKeysApartInSharedBuckets) {
  // One bucket chains every key; 499 spread them. Either way each key finds
  // its own value, and the table destroys them all.
  for (uint32_t buckets : {0u, 1u, 7u, 499u}) {
    int live = 0;
    {
      HashMap map(buckets);
      // Holds plain pointers for comparison; the map alone destroys the objects.
      std::vector<QuorvelObject*> values;
      for (int i = 0; i < 600; ++i) {
        values.push_back(new TrackedObject(&live));
        map.Insert(StringBuffer(("k" + std::to_string(i)).c_str()), values.back());
      }
      for (int i = 0; i < 600; ++i) {
        EXPECT_EQ(map.Lookup(StringBuffer(("k" + std::to_string(i)).c_str())), values[i]) << buckets << " buckets";
      }
      EXPECT_EQ(map.Lookup(StringBuffer("k600")), nullptr);
    }
    EXPECT_EQ(live, 0) << buckets << " buckets";
  }
}

}  // namespace
