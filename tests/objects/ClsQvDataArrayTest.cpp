/*
 * Checks, through the reference counts of a test object, that the array owns one reference per
 * slot, even when two slots hold the same object. Adding takes a reference, reading hands out
 * another that the caller must release, and removing a slot or destroying the array gives back the
 * array's own.
 */
#include "objects/ClsQvDataArray.h"

#include <gtest/gtest.h>

#include "support/TestDispatch.h"

namespace {

using qvtest::TestDispatch;

// Takes the object at `index` and gives its new reference back at once.
IDispatch* PeekAt(const ClsQvDataArray& array, int32_t index) {
  IDispatch* object = array.ObjectAt(index);
  // The pointer stays usable after this release only while the array or the test still holds the
  // object.
  if (object != nullptr) object->Release();
  return object;
}

TEST(ClsQvDataArrayTest, EverySlotHoldsItsOwnReferenceToTheSameObject) {
  TestDispatch data;
  {
    ClsQvDataArray array;
    array.AddObject(&data);
    array.AddObject(&data);
    EXPECT_EQ(array.Count(), 2);
    // One reference belongs to the test and one to each of the two slots.
    EXPECT_EQ(data.References(), 3u);

    IDispatch* first = array.ObjectAt(0);
    EXPECT_EQ(first, &data) << "the object itself, not a copy";
    EXPECT_EQ(data.References(), 4u) << "the caller gets a reference of its own";
    first->Release();
    EXPECT_EQ(PeekAt(array, 1), &data);
  }
  EXPECT_EQ(data.References(), 1u) << "destroying the array releases every slot";
}

TEST(ClsQvDataArrayTest, NullIsIgnoredAndBadIndexesGiveNullOrChangeNothing) {
  TestDispatch data;
  ClsQvDataArray array;
  array.AddObject(nullptr);
  EXPECT_EQ(array.Count(), 0);
  array.AddObject(&data);
  for (int32_t index : {-1, 1, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(array.ObjectAt(index), nullptr) << index;
    array.RemoveObject(index);
    EXPECT_EQ(array.Count(), 1) << index;
  }
  EXPECT_EQ(data.References(), 2u);
}

TEST(ClsQvDataArrayTest, RemovingASlotReleasesItAndMovesLaterObjectsDown) {
  TestDispatch first, second;
  ClsQvDataArray array;
  array.AddObject(&first);
  array.AddObject(&second);
  array.RemoveObject(0);
  EXPECT_EQ(array.Count(), 1);
  EXPECT_EQ(PeekAt(array, 0), &second);
  EXPECT_EQ(first.References(), 1u);
  EXPECT_EQ(second.References(), 2u);
}

}  // namespace
