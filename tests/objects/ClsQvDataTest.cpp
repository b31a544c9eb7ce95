#include "objects/ClsQvData.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <vector>

#include "objects/VariantBytes.h"
#include "support/SafeArrayBytes.h"
#include "support/TestDispatch.h"
#include "support/TestSupport.h"
#include "support/VariantValues.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qvtest::Long;
using qvtest::TestDispatch;

// A one-dimensional array with lower bound 0 holding `bytes` as elements of
// type `vt`, VT_UI1 or VT_I2 (for VT_I2 the byte count must be even).
SAFEARRAY* MakeArray(VARTYPE vt, const Bytes& bytes) {
  // SafeArrayCreateVector counts elements, not bytes: {1, 0, 2, 0} as VT_I2 makes 4 / 2 = 2
  // elements, the little-endian shorts 1 and 2.
  const size_t width = vt == VT_I2 ? 2 : 1;
  SAFEARRAY* array = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(bytes.size() / width));
  void* data = nullptr;
  SafeArrayAccessData(array, &data);
  // data() of an empty vector may be null, and memcpy must not be given a null pointer even for
  // zero bytes.
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  SafeArrayUnaccessData(array);
  return array;
}

// The bytes of a VT_ARRAY|VT_UI1 result; empty for anything else.
Bytes BytesOf(const VARIANT& value) {
  // Empty content comes back as VT_NULL, which has no parray to look into, so the type is tested
  // before the array is touched.
  if (value.vt != (VT_ARRAY | VT_UI1)) return {};
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(value.parray, 1, &lower);
  SafeArrayGetUBound(value.parray, 1, &upper);
  void* data = nullptr;
  SafeArrayAccessData(value.parray, &data);
  const auto* begin = static_cast<const uint8_t*>(data);
  // Both bounds are inclusive: three bytes have bounds 0 and 2, so the count is 2 - 0 + 1 = 3. An
  // array without elements has its upper bound one below the lower, which gives 0.
  Bytes bytes(begin, begin + (upper - lower + 1));
  SafeArrayUnaccessData(value.parray);
  return bytes;
}

// Reads the whole content through GetBinary. `out` goes in uninitialised, so GetBinary has to
// treat it as pure output; the array it returns belongs to the caller, which copies the bytes out
// before VariantClear frees it.
Bytes ContentOf(const ClsQvData& data) {
  VARIANT out;
  data.GetBinary(&out);
  Bytes bytes = BytesOf(out);
  VariantClear(&out);
  return bytes;
}

// googletest builds a new fixture for each test, so data_ starts empty in each one but keeps its
// content and settings from row to row inside a test.
class ClsQvDataTest : public ::testing::Test {
 protected:
  // Storage that by-reference VARIANTs point into; it outlives each case.
  struct Referents {
    // 258 is 0x00000102, stored in memory as 02 01 00 00, so a wrong byte order or a wrong width
    // shows in the result.
    LONG number = 258;
    BSTR text = nullptr;
    VARIANT inner{};
    VARIANT innerReference{};
    SAFEARRAY* array = nullptr;
  };

  // Replaces the content of data_ with `bytes`, going through LoadBinary itself. The array is
  // freed before the test reads anything back, so the checks that follow also rely on data_
  // holding its own copy.
  void Load(const Bytes& bytes) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_UI1;
    value.parray = MakeArray(VT_UI1, bytes);
    data_.LoadBinary(value);
    VariantClear(&value);
  }

  // The object under test; its content and settings carry over between the calls of one test.
  ClsQvData data_;
};

TEST_F(ClsQvDataTest, NewObjectIsEmptyWithDefaultSettings) {
  EXPECT_EQ(data_.NumBytes(), 0);
  EXPECT_EQ(data_.Crlf(), 1);
  EXPECT_EQ(data_.Base64LineLength(), 72);
}

// A put of any non-zero Crlf in the table reads back as 1. Line lengths below 10 are raised to 10,
// while 10 and above stay as given, up to INT_MAX; INT_MIN is included because it has no positive
// counterpart in 32 bits.
TEST_F(ClsQvDataTest, SettingsNormaliseTheirValues) {
  const struct {
    int32_t put, crlf;
  } crlfCases[] = {{-1, 1}, {0, 0}, {2, 1}, {INT_MIN, 1}};
  for (const auto& c : crlfCases) {
    data_.SetCrlf(c.put);
    EXPECT_EQ(data_.Crlf(), c.crlf) << "Crlf = " << c.put;
  }
  const struct {
    int32_t put, stored;
  } lineCases[] = {{5, 10}, {-3, 10}, {INT_MIN, 10}, {9, 10}, {10, 10}, {100, 100}, {INT_MAX, INT_MAX}};
  for (const auto& c : lineCases) {
    data_.SetBase64LineLength(c.put);
    EXPECT_EQ(data_.Base64LineLength(), c.stored) << "Base64LineLength = " << c.put;
  }
}

// Expected bytes are the value as it lies in memory, low byte first: -2 as VT_I2 is 0xFFFE and
// gives FE FF. Types such as VT_DATE, VT_CY and VT_ERROR do hold a number but are expected to give
// nothing. The build functions capture `r` by reference and may leave pointers to its members in
// the VARIANT, so `r` has to live until the loop is done.
TEST_F(ClsQvDataTest, LoadBinaryTakesTheBytesEachTypeCarries) {
  Referents r;
  // SysAllocString copies up to the terminating 0. That 0 is not part of the string's length, so
  // two characters give four bytes, not six.
  const OLECHAR ab[] = {u'A', u'B', 0};
  r.text = SysAllocString(reinterpret_cast<const OLECHAR*>(ab));
  const struct Case {
    const char* name;
    std::function<void(VARIANT&)> build;
    Bytes expected;
  } cases[] = {
      {"byte array", [&](VARIANT& v) { v.vt = VT_ARRAY | VT_UI1; v.parray = MakeArray(VT_UI1, {1, 2, 3}); }, {1, 2, 3}},
      {"array of shorts", [&](VARIANT& v) { v.vt = VT_ARRAY | VT_I2; v.parray = MakeArray(VT_I2, {1, 0, 2, 0}); }, {1, 0, 2, 0}},
      {"string AB", [&](VARIANT& v) { v.vt = VT_BSTR; v.bstrVal = SysAllocString(r.text); }, {0x41, 0, 0x42, 0}},
      {"empty string", [&](VARIANT& v) { v.vt = VT_BSTR; v.bstrVal = nullptr; }, {}},
      {"VT_I4 258", [&](VARIANT& v) { v = Long(258); }, {2, 1, 0, 0}},
      {"VT_UI1", [&](VARIANT& v) { v.vt = VT_UI1; v.bVal = 0x7F; }, {0x7F}},
      {"VT_I2 -2", [&](VARIANT& v) { v.vt = VT_I2; v.iVal = -2; }, {0xFE, 0xFF}},
      {"VT_BOOL true", [&](VARIANT& v) { v.vt = VT_BOOL; v.boolVal = VARIANT_TRUE; }, {0xFF, 0xFF}},
      {"VT_R4 1.0", [&](VARIANT& v) { v.vt = VT_R4; v.fltVal = 1.0f; }, {0, 0, 0x80, 0x3F}},
      {"VT_R8 1.0", [&](VARIANT& v) { v.vt = VT_R8; v.dblVal = 1.0; }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"VT_EMPTY", [&](VARIANT& v) { v.vt = VT_EMPTY; }, {}},
      {"VT_NULL", [&](VARIANT& v) { v.vt = VT_NULL; }, {}},
      {"VT_DATE", [&](VARIANT& v) { v.vt = VT_DATE; v.date = 1.0; }, {}},
      {"VT_CY", [&](VARIANT& v) { v.vt = VT_CY; v.cyVal.int64 = 1; }, {}},
      {"VT_ERROR", [&](VARIANT& v) { v.vt = VT_ERROR; v.scode = E_FAIL; }, {}},
      {"null object", [&](VARIANT& v) { v.vt = VT_DISPATCH; v.pdispVal = nullptr; }, {}},
      {"reference to a long", [&](VARIANT& v) { v.vt = VT_BYREF | VT_I4; v.plVal = &r.number; }, {2, 1, 0, 0}},
      {"null reference to a long", [&](VARIANT& v) { v.vt = VT_BYREF | VT_I4; v.plVal = nullptr; }, {}},
      {"reference to a string", [&](VARIANT& v) { v.vt = VT_BYREF | VT_BSTR; v.pbstrVal = &r.text; }, {0x41, 0, 0x42, 0}},
      {"reference to a byte array",
       [&](VARIANT& v) {
         // Only this row allocates r.array; the loop destroys it after the checks, since a
         // by-reference VARIANT does not own what it points to.
         r.array = MakeArray(VT_UI1, {9, 8});
         v.vt = VT_BYREF | VT_ARRAY | VT_UI1;
         v.pparray = &r.array;
       },
       {9, 8}},
      {"reference to a VARIANT holding a string",
       [&](VARIANT& v) {
         // inner borrows r.text instead of copying it. It must not be passed to VariantClear,
         // which would free the string that the end of the test frees; later rows therefore simply
         // assign over inner.
         r.inner.vt = VT_BSTR;
         r.inner.bstrVal = r.text;
         v.vt = VT_BYREF | VT_VARIANT;
         v.pvarVal = &r.inner;
       },
       {0x41, 0, 0x42, 0}},
      {"reference to a VARIANT holding a long",
       [&](VARIANT& v) {
         r.inner = Long(258);
         v.vt = VT_BYREF | VT_VARIANT;
         v.pvarVal = &r.inner;
       },
       {2, 1, 0, 0}},
      {"a reference is followed one level only",
       [&](VARIANT& v) {
         // `v` leads to innerReference, which is itself a reference leading to the long. Following
         // one step ends at a reference to a VARIANT, so the content is empty and not 02 01 00 00.
         r.inner = Long(258);
         r.innerReference.vt = VT_BYREF | VT_VARIANT;
         r.innerReference.pvarVal = &r.inner;
         v.vt = VT_BYREF | VT_VARIANT;
         v.pvarVal = &r.innerReference;
       },
       {}},
      {"null reference to a VARIANT", [&](VARIANT& v) { v.vt = VT_BYREF | VT_VARIANT; v.pvarVal = nullptr; }, {}},
  };
  for (const Case& c : cases) {
    // Without old content, a row that expects no bytes would pass even if LoadBinary did nothing.
    Load({0xEE});  // something to replace
    VARIANT value;
    VariantInit(&value);
    c.build(value);
    data_.LoadBinary(value);
    EXPECT_EQ(qvtest::Hex(ContentOf(data_)), qvtest::Hex(c.expected)) << c.name;
    EXPECT_EQ(data_.NumBytes(), static_cast<int32_t>(c.expected.size())) << c.name;
    // A by-value VARIANT owns its string or array and is released here. The targets of
    // by-reference ones belong to `r` and are released separately.
    if (!(value.vt & VT_BYREF)) VariantClear(&value);
    // In rows that did not allocate it, r.array is null and SafeArrayDestroy does nothing. Setting
    // it back to null keeps the next row from destroying the same array twice.
    SafeArrayDestroy(r.array);
    r.array = nullptr;
  }
  SysFreeString(r.text);
}

// A script array is VT_ARRAY|VT_VARIANT, whose low byte says VT_VARIANT:
// it is an array, never a pointer to one VARIANT (read as one, a
// two-dimensional array's header would pass for a VT_I2, and a reference to
// an array would be read past its end). Its elements are VARIANTs, whose raw
// bytes would be addresses, so it carries no bytes. VBScript passes an array
// variable as a reference to a VARIANT that holds a reference to the array.
TEST_F(ClsQvDataTest, ScriptArraysAreTakenAsArraysNotAsVariantReferences) {
  SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  // A SAFEARRAYBOUND is the element count followed by the lower bound, so this describes a 2 by 2
  // table starting at 0, 0.
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  SAFEARRAY* table = SafeArrayCreate(VT_VARIANT, 2, bounds);
  SAFEARRAY* shorts = MakeArray(VT_I2, {1, 0, 2, 0});
  VARIANT arrayReference;
  VariantInit(&arrayReference);
  const struct {
    const char* name;
    VARTYPE vt;
    void* target;  // the array, the array variable, or the VARIANT referred to
    const char* expected;
  } cases[] = {
      {"array of VARIANTs", VT_ARRAY | VT_VARIANT, variants, ""},
      {"two-dimensional array of VARIANTs", VT_ARRAY | VT_VARIANT, table, ""},
      {"reference to an array of VARIANTs", VT_BYREF | VT_ARRAY | VT_VARIANT, &variants, ""},
      {"script variable holding an array of VARIANTs", VT_BYREF | VT_VARIANT, &arrayReference, ""},
  };
  for (const auto& c : cases) {
    arrayReference.vt = VT_BYREF | VT_ARRAY | VT_VARIANT;
    arrayReference.pparray = &variants;
    VARIANT value;
    VariantInit(&value);
    value.vt = c.vt;
    // byref shares its storage with parray, pparray and pvarVal, so one untyped pointer serves
    // every row. `value` borrows the target and is not cleared: clearing it in the first row would
    // destroy `variants`, which later rows still use.
    value.byref = c.target;
    Load({1});
    data_.LoadBinary(value);
    EXPECT_EQ(qvtest::Hex(ContentOf(data_)), c.expected) << c.name;
  }
  // The same path finds an array whose elements are data.
  arrayReference.vt = VT_BYREF | VT_ARRAY | VT_I2;
  // Two steps are followed here, from the VARIANT to arrayReference and from there to the array.
  // This differs from a VARIANT reference that leads to another VARIANT reference, which gives no
  // bytes.
  arrayReference.pparray = &shorts;
  VARIANT scriptVariable;
  VariantInit(&scriptVariable);
  scriptVariable.vt = VT_BYREF | VT_VARIANT;
  scriptVariable.pvarVal = &arrayReference;
  data_.LoadBinary(scriptVariable);
  EXPECT_EQ(qvtest::Hex(ContentOf(data_)), "01 00 02 00");
  SafeArrayDestroy(variants);
  SafeArrayDestroy(table);
  SafeArrayDestroy(shorts);
}

TEST_F(ClsQvDataTest, LoadBinaryTakesAMultiDimensionalArrayWhole) {
  // Two elements from index 1 times three from index -1 make 6 shorts, or 12 bytes. Lower bounds
  // shift the indexes but must not change the size.
  SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, -1}};
  SAFEARRAY* array = SafeArrayCreate(VT_I2, 2, bounds);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_ARRAY | VT_I2;
  value.parray = array;
  data_.LoadBinary(value);
  EXPECT_EQ(data_.NumBytes(), 12);
  VariantClear(&value);
}

// Regression: an array with no elements whose other dimensions multiply
// beyond 4 GiB stopped the process (exit 3 under Wine) instead of emptying
// the content, depending on the order of its dimensions.
TEST_F(ClsQvDataTest, LoadBinaryOfAnEmptyMultiDimensionalArrayEmptiesTheContent) {
  for (const qvtest::EmptyArrayShape& shape : qvtest::EmptyArrayShapes()) {
    SCOPED_TRACE(shape.name);
    Load({1, 2, 3});
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | shape.vt;
    value.parray = qvtest::CreateShape(shape);
    // A null array would test a different case from an array without elements, so the test stops
    // if the shape cannot be created.
    ASSERT_NE(value.parray, nullptr);
    data_.LoadBinary(value);
    EXPECT_EQ(data_.NumBytes(), 0);
    VariantClear(&value);
  }
}

// Wraps the pointer without AddRef, so the VARIANT borrows the object. It must not be cleared
// unless the caller has added a reference for it, as `link` does further down.
VARIANT Object(IDispatch* object) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = object;
  return v;
}

TEST_F(ClsQvDataTest, LoadBinaryOfAnObjectTakesItsDefaultValue) {
  TestDispatch object;
  VARIANT bytes;
  VariantInit(&bytes);
  bytes.vt = VT_ARRAY | VT_UI1;
  bytes.parray = MakeArray(VT_UI1, {5, 6, 7});
  object.SetDefaultValue(bytes);
  data_.LoadBinary(Object(&object));
  EXPECT_EQ(qvtest::Hex(ContentOf(data_)), "05 06 07");
  EXPECT_EQ(object.Invocations(), 1);
  EXPECT_EQ(object.LastCall().member, DISPID_VALUE);
  EXPECT_TRUE(object.LastCall().nullInterfaceId);
  EXPECT_EQ(object.LastCall().locale, 0x0800u);
  EXPECT_EQ(object.LastCall().flags, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
  EXPECT_EQ(object.LastCall().arguments, 0u);

  // The default value is read by the same rules: numbers give their bytes.
  object.SetDefaultValue(Long(258));
  data_.LoadBinary(Object(&object));
  EXPECT_EQ(qvtest::Hex(ContentOf(data_)), "02 01 00 00");

  // An object variable passed by reference is the object it holds.
  IDispatch* variable = &object;
  data_.LoadBinary(qvtest::Wrap(VT_BYREF | VT_DISPATCH, &variable));
  EXPECT_EQ(qvtest::Hex(ContentOf(data_)), "02 01 00 00");

  object.FailWith(E_FAIL);
  data_.LoadBinary(Object(&object));
  EXPECT_EQ(data_.NumBytes(), 0);
  EXPECT_EQ(object.References(), 1u) << "every reference taken was given back";
}

// Objects whose default values are objects are followed four deep; a fifth
// gives no bytes, so an object that answers itself cannot exhaust the stack.
TEST_F(ClsQvDataTest, DefaultValuesAreFollowedAtMostFourObjectsDeep) {
  TestDispatch chain[5];
  auto link = [&](int from, int to) {
    chain[to].AddRef();  // the default value owns a reference
    chain[from].SetDefaultValue(Object(&chain[to]));
  };
  // Links 0 to 1 to 2 to 3. chain[3] then answers with a number, so reaching the 2 takes four
  // objects.
  for (int i = 0; i < 3; ++i) link(i, i + 1);
  chain[3].SetDefaultValue(Long(2));
  data_.LoadBinary(Object(&chain[0]));
  EXPECT_EQ(data_.GetLong(0), 2) << "four objects deep is still followed";

  // Replaces the number in chain[3] with a fifth object. Had chain[4] been asked, its 1 would have
  // given four bytes; the invocation count also rules out asking it and discarding the answer.
  link(3, 4);
  chain[4].SetDefaultValue(Long(1));
  data_.LoadBinary(Object(&chain[0]));
  EXPECT_EQ(data_.NumBytes(), 0) << "a fifth object is not asked";
  EXPECT_EQ(chain[4].Invocations(), 0);

  TestDispatch self;
  self.ReturnSelf();
  data_.LoadBinary(Object(&self));
  EXPECT_EQ(data_.NumBytes(), 0);
  // Each level asks the same object once, so the number of calls equals the depth limit.
  EXPECT_EQ(self.Invocations(), VariantBytes::kMaxObjectDepth);
  EXPECT_EQ(self.References(), 1u);
  // Replacing a default value gives back the reference it owned. This has to happen before the
  // count check and before the array leaves scope; chain[4] holds a plain number and links to
  // nothing.
  for (int i = 0; i < 4; ++i) chain[i].SetDefaultValue(Long(0));  // drops the links
  for (const TestDispatch& object : chain) EXPECT_EQ(object.References(), 1u);
}

TEST_F(ClsQvDataTest, GetBinaryOfEmptyContentIsNull) {
  VARIANT out;
  data_.GetBinary(&out);
  EXPECT_EQ(out.vt, VT_NULL);
  Load({1, 2, 3});
  EXPECT_EQ(qvtest::Hex(ContentOf(data_)), "01 02 03");
}

// A count of -1 is taken as 4294967295 and cut to the bytes left; from 2 with count 100 leaves 5 -
// 2 = 3 bytes. A start that is negative, or at or past the end, gives VT_NULL, as does a count of
// 0. INT_MAX with INT_MAX would overflow if start and count were added as 32-bit integers.
TEST_F(ClsQvDataTest, GetChunkTakesTheCountAsUnsignedAndStaysInside) {
  Load({1, 2, 3, 4, 5});
  const struct {
    int32_t from, count;
    const char* expected;  // null: VT_NULL
  } cases[] = {
      {2, 100, "03 04 05"}, {5, 1, nullptr},  {0, -1, "01 02 03 04 05"},
      {4, INT_MIN, "05"},   {0, 0, nullptr},  {-1, 1, nullptr},
      {INT_MIN, 5, nullptr}, {INT_MAX, INT_MAX, nullptr}, {1, 2, "02 03"},
  };
  for (const auto& c : cases) {
    VARIANT out;
    data_.GetChunk(c.from, c.count, &out);
    // BytesOf returns an empty result for any type that is not a byte array, so the null case
    // checks the type itself.
    if (c.expected == nullptr) {
      EXPECT_EQ(out.vt, VT_NULL) << c.from << ", " << c.count;
    } else {
      EXPECT_EQ(qvtest::Hex(BytesOf(out)), c.expected) << c.from << ", " << c.count;
    }
    VariantClear(&out);
  }
}

// FF 7F is 0x7FFF = 32767 low byte first and 0xFF7F = 65407 high byte first, which as a signed
// word is 65407 - 65536 = -129. A value must fit whole: a long at index 1 of four bytes has three
// left and gives 0. That 0 looks the same as a stored 0, so a caller who needs to tell them apart
// must compare with NumBytes.
TEST_F(ClsQvDataTest, TypedReadersDecodeEitherByteOrderAndGiveZeroOutside) {
  using Reader = int32_t (ClsQvData::*)(int32_t) const;
  const struct {
    const char* name;
    Reader read;
    Bytes content;
    int32_t index, expected;
  } cases[] = {
      {"GetByte", &ClsQvData::GetByte, {0xFF, 0x7F}, 0, -1},
      {"GetUnsignedByte", &ClsQvData::GetUnsignedByte, {0xFF, 0x7F}, 0, 255},
      {"GetWord", &ClsQvData::GetWord, {0xFF, 0x7F}, 0, 32767},
      {"GetUnsignedWord", &ClsQvData::GetUnsignedWord, {0xFF, 0x7F}, 0, 32767},
      {"GetWordBigEndian", &ClsQvData::GetWordBigEndian, {0xFF, 0x7F}, 0, -129},
      {"GetUWordBigEndian", &ClsQvData::GetUWordBigEndian, {0xFF, 0x7F}, 0, 65407},
      {"GetWord, one byte left", &ClsQvData::GetWord, {0xFF, 0x7F}, 1, 0},
      {"GetByte past the end", &ClsQvData::GetByte, {0xFF, 0x7F}, 2, 0},
      {"GetByte at -1", &ClsQvData::GetByte, {0xFF, 0x7F}, -1, 0},
      {"GetWord at 1", &ClsQvData::GetWord, {0x00, 0x80, 0xFF}, 1, -128},
      {"GetUnsignedWord at 1", &ClsQvData::GetUnsignedWord, {0x00, 0x80, 0xFF}, 1, 65408},
      {"GetLong", &ClsQvData::GetLong, {1, 2, 3, 4}, 0, 67305985},
      {"GetLongBigEndian", &ClsQvData::GetLongBigEndian, {1, 2, 3, 4}, 0, 16909060},
      {"GetLong of all ones", &ClsQvData::GetLong, {0xFF, 0xFF, 0xFF, 0xFF}, 0, -1},
      {"GetLongBigEndian unaligned", &ClsQvData::GetLongBigEndian, {0, 0x80, 0, 0, 1}, 1, INT_MIN + 1},
      {"GetLong, three bytes left", &ClsQvData::GetLong, {1, 2, 3, 4}, 1, 0},
      {"GetLong at INT_MAX", &ClsQvData::GetLong, {1, 2, 3, 4}, INT_MAX, 0},
      {"GetUWordBigEndian at INT_MIN", &ClsQvData::GetUWordBigEndian, {1, 2, 3, 4}, INT_MIN, 0},
      {"GetUnsignedByte of empty", &ClsQvData::GetUnsignedByte, {}, 0, 0},
  };
  for (const auto& c : cases) {
    Load(c.content);
    // The inner parentheses are required: a call binds tighter than .*, so without them c.read
    // would be called before being bound to data_.
    EXPECT_EQ((data_.*c.read)(c.index), c.expected) << c.name << " at " << c.index;
  }
}

}  // namespace
