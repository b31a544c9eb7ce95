#include "objects/VariantBytes.h"

#include <bit>
#include <cstring>

#include "core/Memory.h"

// VARIANT scalars are stored in the machine's byte order; both builds run on
// x86, so copying a value's bytes gives the little-endian form.
static_assert(std::endian::native == std::endian::little);

namespace {

// What a VARIANT carries once its references and default values are
// resolved: at most one of an array, a string or a scalar.
struct Carried {
  enum class Kind { kNothing, kArray, kText, kScalar };
  Kind kind = Kind::kNothing;
  SAFEARRAY* array = nullptr;
  BSTR text = nullptr;
  const void* scalar = nullptr;
  uint32_t width = 0;
};

// What Load and Append do with what was found.
using Take = void (*)(const Carried& carried, DataBuffer& content);

// The VARIANT that `value` stands for: the one a VARIANT reference points at,
// or the object an object reference points at; otherwise itself. A null
// reference stands for nothing.
VARIANT Dereferenced(const VARIANT& value) {
  VARIANT resolved = value;
  if (value.vt == (VT_BYREF | VT_VARIANT)) {
    if (value.pvarVal) {
      resolved = *value.pvarVal;
    } else {
      resolved.vt = VT_EMPTY;
    }
  } else if (value.vt == (VT_BYREF | VT_DISPATCH)) {
    resolved.vt = VT_DISPATCH;
    resolved.pdispVal = value.ppdispVal ? *value.ppdispVal : nullptr;
  }
  return resolved;
}

// The SAFEARRAY of an array VARIANT, by value or by reference; null for a
// null one and for the invalid VT_VECTOR and VT_RESERVED forms.
SAFEARRAY* ArrayOf(const VARIANT& value) {
  if ((value.vt & ~(VT_BYREF | VT_TYPEMASK)) != VT_ARRAY) return nullptr;
  if (!(value.vt & VT_BYREF)) return value.parray;
  return value.pparray ? *value.pparray : nullptr;
}

// The width of a scalar type that carries its bytes; 0 for every other type.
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

// The default value of an automation object, asked for the way script
// engines ask: DISPID 0 (DISPID_VALUE) with the null interface identifier,
// the system locale (0x0800), the flags method and property get together,
// and no arguments. On failure `result` is left undefined by the object and
// must be neither read nor cleared.
HRESULT InvokeDefaultValue(IDispatch* object, VARIANT* result) {
  DISPPARAMS noArguments = {nullptr, nullptr, 0, 0};
  VariantInit(result);
  return object->Invoke(DISPID_VALUE, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                        &noArguments, result, nullptr, nullptr);
}

void Walk(const VARIANT& given, DataBuffer& content, Take take, int objectsFollowed);

void WalkDefaultValue(IDispatch* object, DataBuffer& content, Take take, int objectsFollowed) {
  VARIANT result;
  if (!object || objectsFollowed >= VariantBytes::kMaxObjectDepth || FAILED(InvokeDefaultValue(object, &result))) {
    take(Carried{}, content);
    return;
  }
  Walk(result, content, take, objectsFollowed + 1);
  VariantClear(&result);
}

// NOTE: the array test comes before any look at the base type: a script
// array is VT_ARRAY|VT_VARIANT, and by reference its pointer is a
// SAFEARRAY**, never a VARIANT*.
void Walk(const VARIANT& given, DataBuffer& content, Take take, int objectsFollowed) {
  const VARIANT value = Dereferenced(given);
  Carried carried;
  if (value.vt & VT_ARRAY) {
    carried.kind = Carried::Kind::kArray;
    carried.array = ArrayOf(value);
  } else if (value.vt == VT_BSTR || value.vt == (VT_BYREF | VT_BSTR)) {
    carried.kind = Carried::Kind::kText;
    if (value.vt == VT_BSTR) {
      carried.text = value.bstrVal;
    } else if (value.pbstrVal) {
      carried.text = *value.pbstrVal;
    }
  } else if (value.vt == VT_DISPATCH) {
    WalkDefaultValue(value.pdispVal, content, take, objectsFollowed);
    return;
  } else {
    // Every value member starts the union, and every reference is `byref`.
    const bool byRef = (value.vt & VT_BYREF) != 0;
    carried.scalar = byRef ? value.byref : static_cast<const void*>(&value.llVal);
    carried.width = ScalarWidth(value.vt & ~VT_BYREF);
    if (carried.width != 0 && carried.scalar != nullptr) carried.kind = Carried::Kind::kScalar;
  }
  take(carried, content);
}

void ReplaceWithText(BSTR text, DataBuffer& content) {
  const uint32_t count = SysStringByteLen(text);
  if (count == 0) {
    content.Clear();
    return;
  }
  void* block = QvTryAlloc(count);
  if (block == nullptr) {
    content.Clear();
    content.GiveUp();
    return;
  }
  std::memcpy(block, text, count);
  content.TakeOwnership(block, count);
}

void Replace(const Carried& carried, DataBuffer& content) {
  if (carried.kind == Carried::Kind::kText) {
    ReplaceWithText(carried.text, content);
    return;
  }
  content.Clear();
  if (carried.kind == Carried::Kind::kArray) content.AppendSafeArray(carried.array);
  if (carried.kind == Carried::Kind::kScalar) content.Append(carried.scalar, carried.width);
}

void AppendBytesOrText(const Carried& carried, DataBuffer& content) {
  if (carried.kind == Carried::Kind::kArray) content.AppendSafeArray(carried.array);
  if (carried.kind == Carried::Kind::kText) content.AppendBstrBytes(carried.text);
}

}  // namespace

void VariantBytes::Load(const VARIANT& value, DataBuffer& content) { Walk(value, content, Replace, 0); }

void VariantBytes::Append(const VARIANT& value, DataBuffer& content) { Walk(value, content, AppendBytesOrText, 0); }
