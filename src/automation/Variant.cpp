// VARIANT ownership for the native build: what a VARIANT owns (a BSTR, a
// SAFEARRAY, one reference on an interface) is freed by VariantClear and
// duplicated by VariantCopy. A VT_BYREF VARIANT points at storage owned by
// someone else and owns nothing.
#include "automation/Automation.h"

namespace {

// The types oleaut32 accepts: base types up to VT_UINT except the unused 15,
// optionally by reference or as an array, but no reference to or array of
// Empty or Null, and no VT_VECTOR or VT_RESERVED.
HRESULT ValidateType(VARTYPE vt) {
  const VARTYPE base = vt & VT_TYPEMASK;
  const VARTYPE modifiers = vt & ~VT_TYPEMASK;
  if (modifiers & (VT_VECTOR | VT_RESERVED)) return DISP_E_BADVARTYPE;
  if (base > VT_UINT || base == 15) return DISP_E_BADVARTYPE;
  if ((modifiers & (VT_BYREF | VT_ARRAY)) && base <= VT_NULL) return DISP_E_BADVARTYPE;
  return S_OK;
}

IUnknown* InterfaceOf(const VARIANT& value) {
  if (value.vt == VT_DISPATCH) return value.pdispVal;
  if (value.vt == VT_UNKNOWN) return value.punkVal;
  return nullptr;
}

// Frees what a VARIANT that is not a reference owns.
HRESULT ReleaseOwned(const VARIANT& value) {
  if (value.vt & VT_ARRAY) return SafeArrayDestroy(value.parray);
  if (value.vt == VT_BSTR) {
    SysFreeString(value.bstrVal);
  } else if (IUnknown* object = InterfaceOf(value)) {
    object->Release();
  }
  return S_OK;
}

// `dest` is a bitwise copy of `source`; gives it its own copy of what
// `source` owns.
HRESULT DuplicateOwned(VARIANT* dest, const VARIANT& source) {
  if (source.vt & VT_BYREF) return S_OK;
  if (source.vt & VT_ARRAY) return SafeArrayCopy(source.parray, &dest->parray);
  if (source.vt == VT_BSTR && source.bstrVal) {
    dest->bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(source.bstrVal),
                                          SysStringByteLen(source.bstrVal));
    return dest->bstrVal ? S_OK : E_OUTOFMEMORY;
  }
  if (IUnknown* object = InterfaceOf(source)) object->AddRef();
  return S_OK;
}

}  // namespace

void VariantInit(VARIANTARG* value) { value->vt = VT_EMPTY; }

HRESULT VariantClear(VARIANTARG* value) {
  HRESULT hr = ValidateType(value->vt);
  if (FAILED(hr)) return hr;
  if (!(value->vt & VT_BYREF)) hr = ReleaseOwned(*value);
  value->vt = VT_EMPTY;
  return hr;
}

HRESULT VariantCopy(VARIANTARG* dest, VARIANTARG* source) {
  HRESULT hr = ValidateType(source->vt);
  if (FAILED(hr) || dest == source) return hr;
  hr = VariantClear(dest);
  if (FAILED(hr)) return hr;
  *dest = *source;
  return DuplicateOwned(dest, *source);
}
