// ScopedVariant: owns one VARIANT and clears it (freeing its string or
// array, releasing its object) when it goes out of scope.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "core/Memory.h"

class ScopedVariant {
 public:
  ScopedVariant() { VariantInit(&value_); }
  // VT_I4.
  explicit ScopedVariant(LONG number) : ScopedVariant() {
    value_.vt = VT_I4;
    value_.lVal = number;
  }
  // VT_BSTR with a copy of the text.
  explicit ScopedVariant(const OLECHAR* text) : ScopedVariant() {
    value_.vt = VT_BSTR;
    value_.bstrVal = SysAllocString(text);
  }
  // VT_DISPATCH with a reference of its own to the object.
  explicit ScopedVariant(IDispatch* object) : ScopedVariant() {
    value_.vt = VT_DISPATCH;
    value_.pdispVal = object;
    if (object != nullptr) object->AddRef();
  }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
  ~ScopedVariant() { VariantClear(&value_); }

  const VARIANT& Get() const { return value_; }
  VARIANT* Pointer() { return &value_; }

  void Reset() { VariantClear(&value_); }
  // For an out-parameter; the holder must be empty (VT_EMPTY).
  VARIANT* Receive() {
    if (value_.vt != VT_EMPTY) QvFatal("ScopedVariant::Receive on a holder that owns a value");
    return &value_;
  }

 private:
  VARIANT value_;
};
