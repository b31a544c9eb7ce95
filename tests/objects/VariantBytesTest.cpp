#include "objects/VariantBytes.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "support/SafeArrayBytes.h"
#include "support/TestDispatch.h"
#include "support/TestSupport.h"
#include "support/VariantValues.h"

namespace {

using qvtest::Hex;
using qvtest::Wrap;
using qvtest::TestDispatch;

// Values as scripts pass them, each built over storage the fixture owns.
class VariantBytesAppendTest : public ::testing::Test {
 protected:
  ~VariantBytesAppendTest() override {
    for (BSTR text : strings_) SysFreeString(text);
    for (SAFEARRAY* array : arrays_) SafeArrayDestroy(array);
  }

  BSTR* NewString(BSTR text) {
    strings_.push_back(text);
    return &strings_.back();
  }
  SAFEARRAY** Keep(SAFEARRAY* array) {
    arrays_.push_back(array);
    return &arrays_.back();
  }
  SAFEARRAY** NewBytes(const std::vector<uint8_t>& bytes) { return Keep(qvtest::NewByteArray(bytes)); }
  VARIANT* NewVariant(const VARIANT& value) {
    variants_.push_back(value);
    return &variants_.back();
  }

  std::string Appended(const VARIANT& value) {
    DataBuffer buffer;
    VariantBytes::Append(value, buffer);
    return Hex(buffer.Data(), buffer.Size());
  }

  // Stable addresses: the cases hold pointers into these.
  std::deque<BSTR> strings_;
  std::deque<SAFEARRAY*> arrays_;
  std::deque<VARIANT> variants_;
};

TEST_F(VariantBytesAppendTest, TakesTheBytesThatTheValueCarries) {
  SAFEARRAY** words = Keep(SafeArrayCreateVector(VT_I2, 0, 2));
  {
    SHORT* data = nullptr;
    SafeArrayAccessData(*words, reinterpret_cast<void**>(&data));
    data[0] = 1;
    data[1] = 0x0302;
    SafeArrayUnaccessData(*words);
  }
  SAFEARRAYBOUND bounds[] = {{2, 1}, {3, -4}};
  SAFEARRAY** matrix = Keep(SafeArrayCreate(VT_UI1, 2, bounds));
  SAFEARRAY** scriptArray = Keep(SafeArrayCreateVector(VT_VARIANT, 0, 1));
  {
    VARIANT* element = nullptr;
    SafeArrayAccessData(*scriptArray, reinterpret_cast<void**>(&element));
    *element = Wrap(VT_ARRAY | VT_UI1, nullptr);
    element->parray = qvtest::NewByteArray({9});
    SafeArrayUnaccessData(*scriptArray);
  }
  SAFEARRAY** strings = Keep(SafeArrayCreateVector(VT_BSTR, 0, 1));
  {
    BSTR* element = nullptr;
    SafeArrayAccessData(*strings, reinterpret_cast<void**>(&element));
    *element = SysAllocString(OLESTR("no"));
    SafeArrayUnaccessData(*strings);
  }
  LONG number = 7;

  const VARIANT byteArray = Wrap(VT_ARRAY | VT_UI1, *NewBytes({0xDE, 0xAD}));
  const VARIANT text = Wrap(VT_BSTR, *NewString(SysAllocString(OLESTR("AB"))));
  struct Case {
    const char* name;
    VARIANT value;
    const char* bytes;
  };
  const Case cases[] = {
      {"string", text, "41 00 42 00"},
      {"string by reference", Wrap(VT_BYREF | VT_BSTR, NewString(SysAllocString(OLESTR("C")))), "43 00"},
      {"null string", Wrap(VT_BSTR, nullptr), ""},
      {"null reference to a string", Wrap(VT_BYREF | VT_BSTR, nullptr), ""},
      {"byte array", byteArray, "DE AD"},
      {"byte array by reference", Wrap(VT_BYREF | VT_ARRAY | VT_UI1, NewBytes({1, 2})), "01 02"},
      {"variable holding a byte array", Wrap(VT_BYREF | VT_VARIANT, NewVariant(byteArray)), "DE AD"},
      {"variable holding a string", Wrap(VT_BYREF | VT_VARIANT, NewVariant(text)), "41 00 42 00"},
      {"null variable reference", Wrap(VT_BYREF | VT_VARIANT, nullptr), ""},
      // Only one level of reference is followed.
      {"reference to a reference",
       Wrap(VT_BYREF | VT_VARIANT, NewVariant(Wrap(VT_BYREF | VT_VARIANT, NewVariant(byteArray)))), ""},
      {"array of other numbers, raw", Wrap(VT_ARRAY | VT_I2, *words), "01 00 02 03"},
      {"two dimensions, any bounds", Wrap(VT_ARRAY | VT_UI1, *matrix), "00 00 00 00 00 00"},
      // Script arrays hold VARIANTs: their raw bytes would be pointers.
      {"script array", Wrap(VT_ARRAY | VT_VARIANT, *scriptArray), ""},
      {"script array by reference", Wrap(VT_BYREF | VT_ARRAY | VT_VARIANT, scriptArray), ""},
      {"variable holding a script array by reference",
       Wrap(VT_BYREF | VT_VARIANT, NewVariant(Wrap(VT_BYREF | VT_ARRAY | VT_VARIANT, scriptArray))), ""},
      {"array of strings", Wrap(VT_ARRAY | VT_BSTR, *strings), ""},
      {"null array", Wrap(VT_ARRAY | VT_UI1, nullptr), ""},
      {"null reference to an array", Wrap(VT_BYREF | VT_ARRAY | VT_UI1, nullptr), ""},
      {"number", Wrap(VT_I4, nullptr), ""},
      {"number by reference", Wrap(VT_BYREF | VT_I4, &number), ""},
      {"empty", Wrap(VT_EMPTY, nullptr), ""},
      {"null", Wrap(VT_NULL, nullptr), ""},
      {"null object", Wrap(VT_DISPATCH, nullptr), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Appended(c.value), c.bytes);
  }
}

// The default value is asked for as script engines do, and what it returns
// is taken by the same rules and then freed.
TEST_F(VariantBytesAppendTest, ObjectGivesItsDefaultValue) {
  TestDispatch object;
  object.SetDefaultValue(Wrap(VT_ARRAY | VT_UI1, qvtest::NewByteArray({0xCA, 0xFE})));
  IDispatch* variable = &object;
  const VARIANT asObject = Wrap(VT_DISPATCH, static_cast<IDispatch*>(&object));

  EXPECT_EQ(Appended(asObject), "CA FE");
  EXPECT_EQ(Appended(Wrap(VT_BYREF | VT_DISPATCH, &variable)), "CA FE");
  EXPECT_EQ(Appended(Wrap(VT_BYREF | VT_VARIANT, NewVariant(asObject))), "CA FE");
  EXPECT_EQ(object.Invocations(), 3);
  const TestDispatch::Call& call = object.LastCall();
  EXPECT_EQ(call.member, DISPID_VALUE);
  EXPECT_TRUE(call.nullInterfaceId);
  EXPECT_EQ(call.locale, 0x0800u);
  EXPECT_EQ(call.flags, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
  EXPECT_EQ(call.arguments, 0u);
  EXPECT_EQ(object.References(), 1u);
}

TEST_F(VariantBytesAppendTest, FailingDefaultValueGivesNoBytes) {
  TestDispatch object;
  object.SetDefaultValue(Wrap(VT_ARRAY | VT_UI1, qvtest::NewByteArray({1})));
  object.FailWith(DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Appended(Wrap(VT_DISPATCH, static_cast<IDispatch*>(&object))), "");
  EXPECT_EQ(object.Invocations(), 1);
}

// objects[0] is the innermost: its default value is the bytes; each further
// object's default value is the one before it.
std::string AppendedThroughObjects(int count) {
  std::deque<TestDispatch> objects(count);
  objects[0].SetDefaultValue(Wrap(VT_ARRAY | VT_UI1, qvtest::NewByteArray({0x42})));
  for (int i = 1; i < count; ++i) {
    objects[i - 1].AddRef();
    objects[i].SetDefaultValue(Wrap(VT_DISPATCH, static_cast<IDispatch*>(&objects[i - 1])));
  }
  DataBuffer buffer;
  VariantBytes::Append(Wrap(VT_DISPATCH, static_cast<IDispatch*>(&objects.back())), buffer);
  std::string appended = Hex(buffer.Data(), buffer.Size());
  // Outer objects release the inner ones, so they go first.
  while (!objects.empty()) objects.pop_back();
  return appended;
}

TEST(VariantBytesObjectTest, FollowsAtMostFourNestedObjects) {
  EXPECT_EQ(AppendedThroughObjects(1), "42");
  EXPECT_EQ(AppendedThroughObjects(4), "42");
  EXPECT_EQ(AppendedThroughObjects(5), "");
}

// An object whose default value is itself used to recurse until the stack
// overflowed.
TEST(VariantBytesObjectTest, ObjectReturningItselfEndsWithoutBytes) {
  TestDispatch object;
  object.ReturnSelf();
  DataBuffer buffer;
  VariantBytes::Append(Wrap(VT_DISPATCH, static_cast<IDispatch*>(&object)), buffer);
  EXPECT_EQ(buffer.Size(), 0u);
  EXPECT_EQ(object.Invocations(), 4);
  EXPECT_EQ(object.References(), 1u);
}

// Regression: the byte count of an array checked each partial product of
// its counts with the fatal size check, so an array with no elements whose
// empty dimension came last in the stored bounds stopped the process.
TEST(VariantBytesTest, ArraysWithAnEmptyDimensionAppendNothing) {
  for (const qvtest::EmptyArrayShape& shape : qvtest::EmptyArrayShapes()) {
    SCOPED_TRACE(shape.name);
    SAFEARRAY* array = qvtest::CreateShape(shape);
    ASSERT_NE(array, nullptr);
    DataBuffer buffer;
    buffer.Append("ab", 2);
    buffer.AppendSafeArray(array);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | shape.vt;
    value.parray = array;
    VariantBytes::Append(value, buffer);
    EXPECT_EQ(Hex(buffer.Data(), buffer.Size()), "61 62");
    SafeArrayDestroy(array);
  }
}

}  // namespace
