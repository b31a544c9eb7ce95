#include "objects/VariantBytes.h"

#include <bit>
#include <cstring>

#include "core/DefaultValue.h"
#include "core/Memory.h"

// VARIANT scalars are stored in the machine's byte order; both builds run on
// x86, so copying a value's bytes gives the little-endian form.
static_assert(std::endian::native == std::endian::little);

namespace {

// The VARIANT that `value` stands for: the one it refers to when it is a
// reference to a VARIANT (one level), otherwise itself.
const VARIANT& Dereferenced(const VARIANT& value) {
  if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal != nullptr) return *value.pvarVal;
  return value;
}

// The width of a loadable scalar type; 0 for every other type.
uint32_t ScalarWidth(VARTYPE type) {
  switch (type) {
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_R4:
      return 4;
    case VT_R8:
      return 8;
    default:
      return 0;
  }
}

}  // namespace

void VariantBytes::Load(const VARIANT& value, DataBuffer& content) { LoadValue(value, content, 0); }

void VariantBytes::LoadValue(const VARIANT& reference, DataBuffer& content, int objectsFollowed) {
  const VARIANT& value = Dereferenced(reference);
  const bool byRef = (value.vt & VT_BYREF) != 0;
  if (value.vt & VT_ARRAY) {
    LoadArray(byRef ? (value.pparray ? *value.pparray : nullptr) : value.parray, content);
    return;
  }
  if (value.vt == VT_BSTR) {
    LoadText(value.bstrVal, content);
    return;
  }
  if (value.vt == (VT_BYREF | VT_BSTR)) {
    LoadText(value.pbstrVal ? *value.pbstrVal : nullptr, content);
    return;
  }
  if (value.vt == VT_DISPATCH && value.pdispVal != nullptr && objectsFollowed < kMaxObjectDepth) {
    LoadDefaultValue(value.pdispVal, content, objectsFollowed + 1);
    return;
  }
  // Every value member starts the union, and every reference is `byref`.
  const void* scalar = byRef ? value.byref : static_cast<const void*>(&value.llVal);
  const uint32_t width = ScalarWidth(value.vt & ~VT_BYREF);
  if (width != 0 && scalar != nullptr) {
    LoadScalar(scalar, width, content);
    return;
  }
  content.Clear();
}

void VariantBytes::LoadArray(SAFEARRAY* array, DataBuffer& content) {
  content.Clear();
  if (array != nullptr) content.AppendSafeArray(array);
}

void VariantBytes::LoadText(BSTR text, DataBuffer& content) {
  const uint32_t count = SysStringByteLen(text);
  if (count == 0) {
    content.Clear();
    return;
  }
  void* block = QvAlloc(count);
  std::memcpy(block, text, count);
  content.TakeOwnership(block, count);
}

void VariantBytes::LoadScalar(const void* value, uint32_t width, DataBuffer& content) {
  content.Clear();
  content.Append(value, width);
}

void VariantBytes::LoadDefaultValue(IDispatch* object, DataBuffer& content, int objectsFollowed) {
  VARIANT result;
  // A failed call leaves the result undefined: it is neither read nor freed.
  if (FAILED(InvokeDefaultValue(object, &result))) {
    content.Clear();
    return;
  }
  LoadValue(result, content, objectsFollowed);
  VariantClear(&result);
}
