// SAFEARRAY for the native build.
//
// One allocation holds a small header with the element VARTYPE, then the
// descriptor with its cDims bounds; the element data is a second, zeroed
// allocation (so an array of BSTRs starts as null strings, of VARIANTs as
// VT_EMPTY). Bounds are stored last dimension first, as oleaut32 does.
// The features record what the elements own (FADF_BSTR, FADF_UNKNOWN,
// FADF_DISPATCH, FADF_VARIANT), which decides how they are copied and freed.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "automation/Automation.h"

namespace {

constexpr size_t kHeaderBytes = 16;
static_assert(kHeaderBytes >= sizeof(VARTYPE) && kHeaderBytes % alignof(SAFEARRAY) == 0);
// Element data stays below 2 GiB, as in a 32-bit process.
constexpr uint64_t kMaxDataBytes = 0x7FFFFFFFu;

struct ElementType {
  ULONG size;  // 0: no arrays of this type
  USHORT features;
};

ElementType ElementTypeOf(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return {1, 0};
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return {2, 0};
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
      return {4, 0};
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_I8:
    case VT_UI8:
      return {8, 0};
    case VT_DECIMAL:
      return {16, 0};
    case VT_BSTR:
      return {sizeof(BSTR), FADF_BSTR};
    case VT_UNKNOWN:
      return {sizeof(IUnknown*), FADF_UNKNOWN};
    case VT_DISPATCH:
      return {sizeof(IDispatch*), FADF_DISPATCH};
    case VT_VARIANT:
      return {sizeof(VARIANT), FADF_VARIANT};
    default:
      return {0, 0};
  }
}

char* BlockOf(SAFEARRAY* array) { return reinterpret_cast<char*>(array) - kHeaderBytes; }

// A descriptor without data, bounds zeroed; null for an unsupported element
// type or dimension count, or when memory runs out.
SAFEARRAY* NewDescriptor(VARTYPE vt, UINT dims) {
  const ElementType type = ElementTypeOf(vt);
  if (type.size == 0 || dims == 0 || dims > 0xFFFF) return nullptr;
  const size_t bytes = kHeaderBytes + offsetof(SAFEARRAY, rgsabound) + dims * sizeof(SAFEARRAYBOUND);
  auto* block = static_cast<char*>(std::calloc(1, bytes));
  if (!block) return nullptr;
  std::memcpy(block, &vt, sizeof(vt));
  auto* array = reinterpret_cast<SAFEARRAY*>(block + kHeaderBytes);
  array->cDims = static_cast<USHORT>(dims);
  array->fFeatures = FADF_HAVEVARTYPE | type.features;
  array->cbElements = type.size;
  return array;
}

// Any empty dimension makes the array empty, wherever it comes among the
// bounds: a partial product of the others may be far beyond the limit.
uint64_t ElementCount(const SAFEARRAY* array) {
  for (USHORT i = 0; i < array->cDims; ++i) {
    if (array->rgsabound[i].cElements == 0) return 0;
  }
  const uint64_t most = kMaxDataBytes / (array->cbElements == 0 ? 1 : array->cbElements);
  uint64_t count = 1;
  for (USHORT i = 0; i < array->cDims; ++i) {
    count *= array->rgsabound[i].cElements;
    // Stop before the product can overflow; the caller rejects it anyway.
    if (count > most) return kMaxDataBytes + 1;
  }
  return count;
}

bool AllocateData(SAFEARRAY* array) {
  const uint64_t bytes = ElementCount(array) * array->cbElements;
  if (bytes > kMaxDataBytes) return false;
  array->pvData = std::calloc(bytes == 0 ? 1 : bytes, 1);
  return array->pvData != nullptr;
}

enum class ElementKind { kPlain, kBstr, kInterface, kVariant };

ElementKind KindOf(const SAFEARRAY* array) {
  if (array->fFeatures & FADF_BSTR) return ElementKind::kBstr;
  if (array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) return ElementKind::kInterface;
  if (array->fFeatures & FADF_VARIANT) return ElementKind::kVariant;
  return ElementKind::kPlain;
}

void ClearElements(SAFEARRAY* array) {
  const uint64_t count = ElementCount(array);
  switch (KindOf(array)) {
    case ElementKind::kBstr:
      for (uint64_t i = 0; i < count; ++i) SysFreeString(static_cast<BSTR*>(array->pvData)[i]);
      break;
    case ElementKind::kInterface:
      for (uint64_t i = 0; i < count; ++i) {
        IUnknown* element = static_cast<IUnknown**>(array->pvData)[i];
        if (element) element->Release();
      }
      break;
    case ElementKind::kVariant:
      for (uint64_t i = 0; i < count; ++i) VariantClear(&static_cast<VARIANT*>(array->pvData)[i]);
      break;
    case ElementKind::kPlain:
      break;
  }
}

// Fills the zeroed data of `to` with copies of the elements of `from`, which
// has the same type and bounds; false when memory runs out.
bool CopyElements(SAFEARRAY* from, SAFEARRAY* to) {
  const uint64_t count = ElementCount(from);
  switch (KindOf(from)) {
    case ElementKind::kBstr:
      for (uint64_t i = 0; i < count; ++i) {
        BSTR source = static_cast<BSTR*>(from->pvData)[i];
        if (!source) continue;
        BSTR copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(source), SysStringByteLen(source));
        if (!copy) return false;
        static_cast<BSTR*>(to->pvData)[i] = copy;
      }
      return true;
    case ElementKind::kInterface:
      for (uint64_t i = 0; i < count; ++i) {
        IUnknown* element = static_cast<IUnknown**>(from->pvData)[i];
        if (element) element->AddRef();
        static_cast<IUnknown**>(to->pvData)[i] = element;
      }
      return true;
    case ElementKind::kVariant:
      for (uint64_t i = 0; i < count; ++i) {
        VARIANT* source = &static_cast<VARIANT*>(from->pvData)[i];
        if (FAILED(VariantCopy(&static_cast<VARIANT*>(to->pvData)[i], source))) return false;
      }
      return true;
    case ElementKind::kPlain:
      std::memcpy(to->pvData, from->pvData, count * from->cbElements);
      return true;
  }
  return false;
}

HRESULT GetBound(SAFEARRAY* array, UINT dim, LONG* bound, bool upper) {
  if (!array || !bound) return E_INVALIDARG;
  if (dim == 0 || dim > array->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& stored = array->rgsabound[array->cDims - dim];
  // Wraps as oleaut32's 32-bit arithmetic does for an empty dimension at
  // the lowest bound.
  *bound = upper ? static_cast<LONG>(int64_t{stored.lLbound} + stored.cElements - 1) : stored.lLbound;
  return S_OK;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
  if (!bounds) return nullptr;
  SAFEARRAY* array = NewDescriptor(vt, dims);
  if (!array) return nullptr;
  for (UINT i = 0; i < dims; ++i) array->rgsabound[dims - 1 - i] = bounds[i];
  if (!AllocateData(array)) {
    std::free(BlockOf(array));
    return nullptr;
  }
  return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
  SAFEARRAYBOUND bound = {elements, lowerBound};
  return SafeArrayCreate(vt, 1, &bound);
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array ? array->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array ? array->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
  if (!array || !vt) return E_INVALIDARG;
  std::memcpy(vt, BlockOf(array), sizeof(*vt));
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  return GetBound(array, dim, bound, false);
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  return GetBound(array, dim, bound, true);
}

HRESULT SafeArrayLock(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  ++array->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (!array || !data) return E_INVALIDARG;
  SafeArrayLock(array);
  *data = array->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) { return SafeArrayUnlock(array); }

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (!array) return S_OK;
  if (array->cLocks != 0) return DISP_E_ARRAYISLOCKED;
  ClearElements(array);
  std::free(array->pvData);
  std::free(BlockOf(array));
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) {
  if (!copy) return E_INVALIDARG;
  *copy = nullptr;
  if (!array) return S_OK;
  VARTYPE vt;
  SafeArrayGetVartype(array, &vt);
  SAFEARRAY* result = NewDescriptor(vt, array->cDims);
  if (!result) return E_OUTOFMEMORY;
  std::memcpy(result->rgsabound, array->rgsabound, array->cDims * sizeof(SAFEARRAYBOUND));
  if (!AllocateData(result)) {
    std::free(BlockOf(result));
    return E_OUTOFMEMORY;
  }
  if (!CopyElements(array, result)) {
    SafeArrayDestroy(result);
    return E_OUTOFMEMORY;
  }
  *copy = result;
  return S_OK;
}
