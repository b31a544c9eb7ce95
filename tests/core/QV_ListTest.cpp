/*
 * Checks QV_List as a doubly linked list of QV_ListItem, each holding a bare pointer. The two
 * helpers walk it from either end so that one expected order proves both link directions. Clear
 * must destroy the items and leave the values alone, which a shared live counter tells apart.
 */
#include "core/QV_List.h"

#include <gtest/gtest.h>

#include <vector>

#include "TrackedObject.h"

namespace {

// An item that is also counted, to show the list destroys items through
// their virtual destructor.
class TrackedItem : public QV_ListItem {
 public:
  TrackedItem(void* value, int* live) : QV_ListItem(value), object_(live) {}

 private:
  TrackedObject object_;
};

std::vector<void*> Forward(const QV_List& list) {
  std::vector<void*> values;
  for (QV_ListItem* item = list.First(); item; item = item->Next()) values.push_back(item->Value());
  return values;
}

std::vector<void*> Backward(const QV_List& list) {
  std::vector<void*> values;
  // Inserting at the front undoes the reversed walk, so the result compares directly with
  // Forward's.
  for (QV_ListItem* item = list.Last(); item; item = item->Previous()) values.insert(values.begin(), item->Value());
  return values;
}

TEST(QV_List, LinksItemsInOrderBothWays) {
  int a = 0, b = 0, c = 0;
  QV_List list;
  list.Append(&a);
  list.Append(&b);
  list.Append(&c);
  const std::vector<void*> expected = {&a, &b, &c};
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(Forward(list), expected);
  EXPECT_EQ(Backward(list), expected);
}

TEST(QV_List, ClearDestroysItemsButNotValues) {
  int live = 0;
  TrackedObject value(&live);
  QV_List list;
  list.AppendItem(new TrackedItem(&value, &live));
  list.Append(&value);
  list.AppendItem(new TrackedItem(nullptr, &live));
  // The value itself plus the object_ in each of the two TrackedItems; the plain item is not
  // counted. After Clear only the value is left.
  EXPECT_EQ(live, 3);
  list.Clear();
  EXPECT_EQ(live, 1);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.Last(), nullptr);

  // The list is usable again after Clear.
  list.Append(&value);
  EXPECT_EQ(Forward(list), std::vector<void*>{&value});
}

TEST(QV_List, ItemsAreEqualWhenTheyHoldTheSameValue) {
  int a = 0, b = 0;
  EXPECT_TRUE(QV_ListItem(&a).Equals(QV_ListItem(&a)));
  EXPECT_FALSE(QV_ListItem(&a).Equals(QV_ListItem(&b)));
}

}  // namespace
