// SAFEARRAY semantics the library relies on, checked against oleaut32 under
// Wine and against the portable layer natively.
#include <gtest/gtest.h>

#include <cstring>

#include "automation/Automation.h"
#include "support/SafeArrayBytes.h"
#include "support/TestDispatch.h"

namespace {

using qvtest::TestDispatch;

// Locks the array and returns its data as T. Each call needs a matching SafeArrayUnaccessData, or
// the array stays locked and cannot be destroyed. Nothing compares T with the array's element
// type, so the caller must choose the right one.
template <typename T>
T* Elements(SAFEARRAY* array) {
  void* data = nullptr;
  EXPECT_EQ(SafeArrayAccessData(array, &data), S_OK);
  return static_cast<T*>(data);
}

TEST(SafeArrayTest, ElementSizeAndTypeFollowTheVartype) {
  struct Case {
    VARTYPE vt;
    UINT size;
  };
  // Sizes of pointers and of VARIANT are taken from the compiler, as they differ between 32-bit
  // and 64-bit builds.
  const Case cases[] = {
      {VT_UI1, 1},  {VT_I1, 1},   {VT_I2, 2},   {VT_BOOL, 2},
      {VT_I4, 4},   {VT_R4, 4},   {VT_ERROR, 4}, {VT_R8, 8},
      {VT_CY, 8},   {VT_DATE, 8}, {VT_BSTR, sizeof(BSTR)},
      {VT_DISPATCH, sizeof(IDispatch*)}, {VT_UNKNOWN, sizeof(IUnknown*)},
      {VT_VARIANT, sizeof(VARIANT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vt);
    SAFEARRAY* array = SafeArrayCreateVector(c.vt, 0, 2);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayGetElemsize(array), c.size);
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
    EXPECT_EQ(vt, c.vt);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  }
}

TEST(SafeArrayTest, NoArrayWithoutDimensions) {
  // The bound itself is valid, 4 elements from index 0, so the dimension count of 0 is the only
  // reason for refusal.
  SAFEARRAYBOUND bound = {4, 0};
  EXPECT_EQ(SafeArrayCreate(VT_UI1, 0, &bound), nullptr);
}

// Regression: the count of elements stopped at the first empty dimension
// it met, so with the empty one given first the product of the others
// (2^32 bytes) passed the limit and such an array could not be created.
TEST(SafeArrayTest, AnEmptyDimensionAnywhereMakesAnEmptyArray) {
  for (const qvtest::EmptyArrayShape& shape : qvtest::EmptyArrayShapes()) {
    SCOPED_TRACE(shape.name);
    SAFEARRAY* array = qvtest::CreateShape(shape);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayGetDim(array), shape.bounds.size());
    SAFEARRAY* copy = nullptr;
    EXPECT_EQ(SafeArrayCopy(array, &copy), S_OK);
    EXPECT_NE(copy, nullptr);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  }
}

TEST(SafeArrayTest, BoundsAreReportedFirstDimensionFirst) {
  // Each pair is an element count and then a lower bound. The upper bound is lower + count - 1, so
  // {2, -1} runs from -1 to 0 and {3, 5} from 5 to 7.
  SAFEARRAYBOUND bounds[] = {{2, -1}, {3, 5}};
  SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(SafeArrayGetDim(array), 2u);
  LONG lower = 0;
  LONG upper = 0;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
  EXPECT_EQ(lower, -1);
  EXPECT_EQ(upper, 0);
  EXPECT_EQ(SafeArrayGetLBound(array, 2, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(array, 2, &upper), S_OK);
  EXPECT_EQ(lower, 5);
  EXPECT_EQ(upper, 7);
  // Dimensions are numbered from 1, so 0 and 3 both fall outside a two-dimensional array.
  EXPECT_EQ(SafeArrayGetLBound(array, 0, &lower), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(array, 3, &upper), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArrayTest, VectorStartsAtItsLowerBound) {
  // The lower bound comes before the count here, the reverse of SAFEARRAYBOUND: 3 elements from 7
  // end at 9.
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 7, 3);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(SafeArrayGetDim(array), 1u);
  LONG lower = 0;
  LONG upper = 0;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  EXPECT_EQ(lower, 7);
  EXPECT_EQ(upper, 9);
  SafeArrayDestroy(array);

  SAFEARRAY* empty = SafeArrayCreateVector(VT_UI1, 0, 0);
  ASSERT_NE(empty, nullptr);
  SafeArrayGetUBound(empty, 1, &upper);
  // An empty vector ends one below its start: 0 + 0 - 1 = -1.
  EXPECT_EQ(upper, -1);
  SafeArrayDestroy(empty);
}

TEST(SafeArrayTest, NewElementsAreZero) {
  SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 4);
  EXPECT_EQ(qvtest::ByteArrayContent(bytes), std::vector<uint8_t>(4, 0));
  SafeArrayDestroy(bytes);

  SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  const VARIANT* variant = Elements<VARIANT>(variants);
  // VT_EMPTY is 0, so zeroed memory already forms a valid empty VARIANT.
  EXPECT_EQ(variant[0].vt, VT_EMPTY);
  EXPECT_EQ(variant[1].vt, VT_EMPTY);
  SafeArrayUnaccessData(variants);
  SafeArrayDestroy(variants);

  SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 0, 2);
  // A null BSTR counts as an empty string, so an element that was never set can be read and freed
  // like the others.
  EXPECT_EQ(Elements<BSTR>(strings)[1], nullptr);
  SafeArrayUnaccessData(strings);
  SafeArrayDestroy(strings);
}

TEST(SafeArrayTest, LockedArrayIsNotDestroyed) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 4);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  EXPECT_NE(data, nullptr);
  // The access above holds a lock, and the refusal keeps the data pointer valid for its holder.
  EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
  // The first call brought the lock count back to zero, so there is no lock left for this one to
  // release.
  EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(SafeArrayTest, DestroyReleasesTheElements) {
  TestDispatch object;
  SAFEARRAY* objects = SafeArrayCreateVector(VT_DISPATCH, 0, 2);
  // This reference passes to the array: storing the raw pointer adds none, yet SafeArrayDestroy
  // releases one for the element.
  object.AddRef();
  // Element 0 stays null, so destruction also has to cope with an object slot that was never
  // filled.
  Elements<IDispatch*>(objects)[1] = &object;
  SafeArrayUnaccessData(objects);

  SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  object.AddRef();
  VARIANT* variant = Elements<VARIANT>(variants);
  variant->vt = VT_DISPATCH;
  variant->pdispVal = &object;
  SafeArrayUnaccessData(variants);

  // One reference is the test object's own and one belongs to each array; destroying both arrays
  // must bring the count back to 1.
  EXPECT_EQ(object.References(), 3u);
  EXPECT_EQ(SafeArrayDestroy(objects), S_OK);
  EXPECT_EQ(SafeArrayDestroy(variants), S_OK);
  EXPECT_EQ(object.References(), 1u);
}

TEST(SafeArrayTest, CopyIsDeep) {
  TestDispatch object;
  // A lower bound other than 0 shows whether the copy keeps it. The data pointer is still indexed
  // from 0, whatever the bound.
  SAFEARRAY* original = SafeArrayCreateVector(VT_VARIANT, 3, 2);
  VARIANT* elements = Elements<VARIANT>(original);
  elements[0].vt = VT_BSTR;
  // Three bytes are one whole unit and a half, so a copy made by unit count would lose the last
  // byte.
  elements[0].bstrVal = SysAllocStringByteLen("odd", 3);
  object.AddRef();
  elements[1].vt = VT_DISPATCH;
  elements[1].pdispVal = &object;
  SafeArrayUnaccessData(original);

  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(original, &copy), S_OK);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, original);
  // The test object, the original and the copy hold one reference each: copying an object element
  // adds a reference rather than cloning the object.
  EXPECT_EQ(object.References(), 3u);
  LONG lower = 0;
  SafeArrayGetLBound(copy, 1, &lower);
  EXPECT_EQ(lower, 3);
  EXPECT_EQ(SafeArrayDestroy(original), S_OK);
  // Only the original's reference is gone. The checks below read the copy after the original was
  // destroyed, so a string shared between the two would show up there.
  EXPECT_EQ(object.References(), 2u);

  const VARIANT* copied = Elements<VARIANT>(copy);
  ASSERT_EQ(copied[0].vt, VT_BSTR);
  EXPECT_EQ(SysStringByteLen(copied[0].bstrVal), 3u);
  EXPECT_EQ(std::memcmp(copied[0].bstrVal, "odd", 3), 0);
  EXPECT_EQ(copied[1].pdispVal, &object);
  SafeArrayUnaccessData(copy);
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
  EXPECT_EQ(object.References(), 1u);
}

TEST(SafeArrayTest, CopyOfNullIsNull) {
  SAFEARRAY* copy = SafeArrayCreateVector(VT_UI1, 0, 1);
  // Keeps the first array reachable, because SafeArrayCopy overwrites the output pointer without
  // destroying what it pointed to.
  SAFEARRAY* previous = copy;
  EXPECT_EQ(SafeArrayCopy(nullptr, &copy), S_OK);
  EXPECT_EQ(copy, nullptr);
  SafeArrayDestroy(previous);
}

}  // namespace
