// VARIANT ownership the library relies on, checked against oleaut32 under
// Wine and against the portable layer natively.
#include <gtest/gtest.h>

#include <cstring>

#include "automation/Automation.h"
#include "support/SafeArrayBytes.h"
#include "support/TestDispatch.h"

namespace {

using qvtest::TestDispatch;

// The variant gets a reference of its own, so each one made here needs a VariantClear, or a
// VariantCopy over it, before `object` goes out of scope.
VARIANT ObjectValue(TestDispatch& object) {
  VARIANT value;
  value.vt = VT_DISPATCH;
  value.pdispVal = &object;
  object.AddRef();
  return value;
}

TEST(VariantTest, InitMakesEmpty) {
  VARIANT value;
  value.vt = VT_I4;
  VariantInit(&value);
  EXPECT_EQ(value.vt, VT_EMPTY);
}

TEST(VariantTest, ClearReleasesWhatTheValueOwns) {
  TestDispatch object;
  VARIANT dispatch = ObjectValue(object);
  VARIANT unknown;
  unknown.vt = VT_UNKNOWN;
  unknown.punkVal = &object;
  object.AddRef();
  // One reference from construction and one for each variant: 1 + 2 = 3. Clearing both must bring
  // the count back to 1.
  EXPECT_EQ(object.References(), 3u);
  EXPECT_EQ(VariantClear(&dispatch), S_OK);
  EXPECT_EQ(VariantClear(&unknown), S_OK);
  EXPECT_EQ(dispatch.vt, VT_EMPTY);
  EXPECT_EQ(unknown.vt, VT_EMPTY);
  EXPECT_EQ(object.References(), 1u);
}

// Neither variant owns anything here, as no AddRef is made for `toObject` and `text` stays the
// test's to free. A release through the reference would show as a count below 1.
TEST(VariantTest, ClearOfAReferenceLeavesItsTargetAlone) {
  TestDispatch object;
  IDispatch* pointer = &object;
  VARIANT toObject;
  toObject.vt = VT_BYREF | VT_DISPATCH;
  toObject.ppdispVal = &pointer;
  BSTR text = SysAllocString(OLESTR("kept"));
  VARIANT toText;
  toText.vt = VT_BYREF | VT_BSTR;
  toText.pbstrVal = &text;

  EXPECT_EQ(VariantClear(&toObject), S_OK);
  EXPECT_EQ(VariantClear(&toText), S_OK);
  EXPECT_EQ(toObject.vt, VT_EMPTY);
  EXPECT_EQ(object.References(), 1u);
  EXPECT_EQ(SysStringLen(text), 4u);
  SysFreeString(text);
}

TEST(VariantTest, ClearRejectsInvalidTypesUntouched) {
  // 15 is a gap in the VARTYPE numbering, and the others combine a flag with a base type that
  // cannot go into a VARIANT that way. No data member is set, so the call has to decide on `vt`
  // alone.
  const VARTYPE invalid[] = {15, VT_VECTOR | VT_I4, VT_BYREF | VT_EMPTY, VT_ARRAY | VT_NULL};
  for (VARTYPE vt : invalid) {
    SCOPED_TRACE(vt);
    VARIANT value;
    value.vt = vt;
    EXPECT_EQ(VariantClear(&value), DISP_E_BADVARTYPE);
    EXPECT_EQ(value.vt, vt);
  }
}

TEST(VariantTest, CopyDuplicatesStringsAndArrays) {
  VARIANT text;
  text.vt = VT_BSTR;
  // Three bytes are not a whole number of two-byte units. A copy sized by SysStringLen would see 3
  // / 2 = 1 unit and lose the last byte.
  text.bstrVal = SysAllocStringByteLen("odd", 3);
  VARIANT bytes;
  bytes.vt = VT_ARRAY | VT_UI1;
  bytes.parray = qvtest::NewByteArray({1, 2, 3});

  VARIANT textCopy;
  VARIANT bytesCopy;
  // VariantCopy clears its destination first, so an uninitialised `vt` could make it free a
  // garbage pointer.
  VariantInit(&textCopy);
  VariantInit(&bytesCopy);
  ASSERT_EQ(VariantCopy(&textCopy, &text), S_OK);
  ASSERT_EQ(VariantCopy(&bytesCopy, &bytes), S_OK);
  // The sources go before the copies are read, so storage shared between them would show up below.
  EXPECT_EQ(VariantClear(&text), S_OK);
  EXPECT_EQ(VariantClear(&bytes), S_OK);

  ASSERT_EQ(textCopy.vt, VT_BSTR);
  EXPECT_EQ(SysStringByteLen(textCopy.bstrVal), 3u);
  EXPECT_EQ(std::memcmp(textCopy.bstrVal, "odd", 3), 0);
  ASSERT_EQ(bytesCopy.vt, VT_ARRAY | VT_UI1);
  EXPECT_EQ(qvtest::ByteArrayContent(bytesCopy.parray), (std::vector<uint8_t>{1, 2, 3}));
  VariantClear(&textCopy);
  VariantClear(&bytesCopy);
}

TEST(VariantTest, CopyReferencesTheObjectAndReleasesTheOldDestination) {
  TestDispatch source;
  TestDispatch previous;
  VARIANT from = ObjectValue(source);
  VARIANT to = ObjectValue(previous);
  ASSERT_EQ(VariantCopy(&to, &from), S_OK);
  EXPECT_EQ(to.pdispVal, &source);
  // `source` counts itself, `from` and `to`, while `previous` has lost the reference that `to`
  // held.
  EXPECT_EQ(source.References(), 3u);
  EXPECT_EQ(previous.References(), 1u);
  VariantClear(&from);
  VariantClear(&to);
  EXPECT_EQ(source.References(), 1u);
}

TEST(VariantTest, CopyOfAReferenceSharesItsTarget) {
  BSTR text = SysAllocString(OLESTR("shared"));
  VARIANT reference;
  reference.vt = VT_BYREF | VT_BSTR;
  reference.pbstrVal = &text;
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &reference), S_OK);
  EXPECT_EQ(copy.vt, VT_BYREF | VT_BSTR);
  EXPECT_EQ(copy.pbstrVal, &text);
  VariantClear(&copy);
  EXPECT_EQ(SysStringLen(text), 6u);
  SysFreeString(text);
}

TEST(VariantTest, CopyOntoItselfKeepsTheValue) {
  VARIANT value;
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(OLESTR("same"));
  BSTR before = value.bstrVal;
  // Clearing the destination first would free the string that is about to be copied, so the
  // pointer must come through unchanged.
  EXPECT_EQ(VariantCopy(&value, &value), S_OK);
  EXPECT_EQ(value.bstrVal, before);
  EXPECT_EQ(SysStringLen(value.bstrVal), 4u);
  VariantClear(&value);
}

}  // namespace
