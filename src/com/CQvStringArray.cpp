/*
 * Exposes a string list to COM by handing each call to the implementation object impl_ and turning
 * its outcome into an HRESULT or an out-value. The set operations take a longer path: Combine asks
 * through HeldArrayOf whether the argument is an array of the same module, then passes on either
 * its held list or an InterfacePeer wrapped around its interface. The implementation sees both as
 * a StringArrayPeer, so each operation has one entry point for the two cases.
 */
#include "com/CQvStringArray.h"

#include "com/Boundary.h"
#include "com/ScopedComPtr.h"

namespace {

// Its address tells this module's arrays from those of another copy of the
// DLL in the same process (IQvHeldStrings).
constexpr char kModuleKey = 0;

// Any IQvStringArray as the other array of a set operation. A failed Count
// counts as an empty array and a failed Contains as "not held"; a failed
// GetString gives null, where the reading stops, while a null BSTR it
// answers with success is an empty text.
class InterfacePeer : public StringArrayPeer {
 public:
  // Takes no reference, so the array must outlive the peer; Combine ensures this by keeping the
  // peer on its stack for one operation.
  explicit InterfacePeer(IQvStringArray* array) : array_(array) {}

  int32_t Count() const override {
    long count = 0;
    return SUCCEEDED(array_->get_Count(&count)) ? count : 0;
  }
  // The BSTR is handed on to the caller, and the peer keeps no copy to free.
  BSTR GetString(int32_t index) const override {
    BSTR text = nullptr;
    if (FAILED(array_->GetString(index, &text))) return nullptr;
    // Null would end the reading, so a null text becomes a real zero-length BSTR: for "a", null,
    // "b" the reading goes on to "b" instead of stopping after "a".
    return text != nullptr ? text : SysAllocStringLen(nullptr, 0);
  }
  int32_t Contains(BSTR text) const override {
    long held = 0;
    return SUCCEEDED(array_->Contains(text, &held)) ? held : 0;
  }

 private:
  IQvStringArray* array_;
};

// The file members' outcome: 1 and S_OK, or 0 and E_FAIL.
HRESULT FileResult(bool done, long* pVal) noexcept {
  *pVal = done ? 1 : 0;
  return done ? S_OK : E_FAIL;
}

}  // namespace

HRESULT CQvStringArray::HeldStrings(const void* moduleKey, void** strings) noexcept {
  if (strings == nullptr) return E_POINTER;
  *strings = nullptr;
  // The addresses are compared, not the values: another copy of the DLL has an equal 0 at a
  // different address, and its objects may be laid out differently.
  if (moduleKey != &kModuleKey) return E_NOINTERFACE;
  *strings = &impl_;
  return S_OK;
}

const ClsQvStringArray* CQvStringArray::HeldArrayOf(IQvStringArray* array) noexcept {
  ScopedComPtr<IQvHeldStrings> held;
  if (FAILED(array->QueryInterface(IID_IQvHeldStrings, held.ReceiveVoid()))) return nullptr;
  void* strings = nullptr;
  if (FAILED(held->HeldStrings(&kModuleKey, &strings))) return nullptr;
  // HeldStrings stored a ClsQvStringArray pointer in the void*, so the cast must name exactly that
  // type; Combine's later conversion to StringArrayPeer is then left to the compiler, which knows
  // both types.
  return static_cast<const ClsQvStringArray*>(strings);
}

HRESULT CQvStringArray::Combine(IQvStringArray* array, SetOperation operation) noexcept {
  // A null argument leaves the list unchanged and still succeeds.
  if (array == nullptr) return S_OK;
  // When an array is combined with itself, own equals &impl_, so the operation gets the list it
  // works on as its operand too.
  if (const ClsQvStringArray* own = HeldArrayOf(array)) return Done((impl_.*operation)(own));
  const InterfacePeer peer(array);
  return Done((impl_.*operation)(&peer));
}

HRESULT CQvStringArray::get_Count(long* pVal) noexcept { return ReturnLong(pVal, [&] { return impl_.Count(); }); }

HRESULT CQvStringArray::Append(BSTR str) noexcept { return Done(impl_.Append(str)); }

HRESULT CQvStringArray::Clear() noexcept {
  impl_.Clear();
  return S_OK;
}

HRESULT CQvStringArray::Contains(BSTR str, long* pVal) noexcept {
  return ReturnLong(pVal, [&] { return impl_.Contains(str); });
}

HRESULT CQvStringArray::Remove(BSTR str) noexcept {
  impl_.Remove(str);
  return S_OK;
}

HRESULT CQvStringArray::GetString(long index, BSTR* pVal) noexcept {
  return ReturnText(pVal, [&] { return impl_.GetString(index); });
}

HRESULT CQvStringArray::Serialize(BSTR* pVal) noexcept {
  return ReturnText(pVal, [this] { return impl_.Serialize(); });
}

HRESULT CQvStringArray::AppendSerialized(BSTR encodedStr) noexcept {
  return Done(impl_.AppendSerialized(encodedStr));
}

HRESULT CQvStringArray::get_Unique(long* pVal) noexcept { return ReturnLong(pVal, [&] { return impl_.Unique(); }); }

HRESULT CQvStringArray::put_Unique(long newVal) noexcept { return Done(impl_.SetUnique(newVal)); }

HRESULT CQvStringArray::get_Trim(long* pVal) noexcept { return ReturnLong(pVal, [&] { return impl_.Trim(); }); }

HRESULT CQvStringArray::put_Trim(long newVal) noexcept { return Done(impl_.SetTrim(newVal)); }

HRESULT CQvStringArray::get_Crlf(long* pVal) noexcept { return ReturnLong(pVal, [&] { return impl_.Crlf(); }); }

HRESULT CQvStringArray::put_Crlf(long newVal) noexcept { return Done(impl_.SetCrlf(newVal)); }

HRESULT CQvStringArray::Prepend(BSTR str) noexcept { return Done(impl_.Prepend(str)); }

HRESULT CQvStringArray::Find(BSTR str, long beginIndex, long* pVal) noexcept {
  return ReturnLong(pVal, [&] { return impl_.Find(str, beginIndex); });
}

HRESULT CQvStringArray::InsertAt(long index, BSTR str) noexcept { return Done(impl_.InsertAt(index, str)); }

HRESULT CQvStringArray::RemoveAt(long index) noexcept {
  impl_.RemoveAt(index);
  return S_OK;
}

HRESULT CQvStringArray::LastString(BSTR* pVal) noexcept {
  return ReturnText(pVal, [this] { return impl_.LastString(); });
}

HRESULT CQvStringArray::Pop(BSTR* pVal) noexcept {
  return ReturnText(pVal, [this] { return impl_.Pop(); });
}

HRESULT CQvStringArray::LoadFromFile(BSTR filename, long* pVal) noexcept {
  // Checked before loading, so a call without a result pointer fails with the list untouched.
  if (pVal == nullptr) return E_POINTER;
  return FileResult(impl_.LoadFromFile(filename), pVal);
}

HRESULT CQvStringArray::SaveToFile(BSTR filename, long* pVal) noexcept {
  // Checked before saving, so such a call does not touch the file.
  if (pVal == nullptr) return E_POINTER;
  return FileResult(impl_.SaveToFile(filename), pVal);
}

HRESULT CQvStringArray::Sort(long ascending) noexcept {
  impl_.Sort(ascending);
  return S_OK;
}

// The three set operations differ only in the member pointer they pass; null handling and the
// choice of peer stay in Combine.
HRESULT CQvStringArray::Union(IQvStringArray* array) noexcept { return Combine(array, &ClsQvStringArray::Union); }

HRESULT CQvStringArray::Intersect(IQvStringArray* array) noexcept {
  return Combine(array, &ClsQvStringArray::Intersect);
}

HRESULT CQvStringArray::Subtract(IQvStringArray* array) noexcept {
  return Combine(array, &ClsQvStringArray::Subtract);
}
