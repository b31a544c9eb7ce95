#include "com/CQuorvelCSP.h"

#include "charset/StringBufferUtf16.h"
#include "com/Boundary.h"
#include "com/ScopedBstr.h"
#include "com/ScopedComPtr.h"

HRESULT CQuorvelCSP::get_NumHashAlgorithms(long* pVal) noexcept {
  return ReturnLong(pVal, [&] { return impl_.NumHashAlgorithms(); });
}

HRESULT CQuorvelCSP::get_NumEncryptAlgorithms(long* pVal) noexcept {
  return ReturnLong(pVal, [&] { return impl_.NumEncryptAlgorithms(); });
}

HRESULT CQuorvelCSP::get_ProviderName(BSTR* pVal) noexcept {
  return ReturnText(pVal, [this] { return impl_.ProviderName(); });
}

HRESULT CQuorvelCSP::put_ProviderName(BSTR newVal) noexcept { return Done(impl_.SetProviderName(newVal)); }

HRESULT CQuorvelCSP::get_KeyContainerName(BSTR* pVal) noexcept {
  return ReturnText(pVal, [this] { return impl_.KeyContainerName(); });
}

HRESULT CQuorvelCSP::put_KeyContainerName(BSTR newVal) noexcept { return Done(impl_.SetKeyContainerName(newVal)); }

HRESULT CQuorvelCSP::GetEncryptionAlgorithm(long index, BSTR* name) noexcept {
  return ReturnText(name, [&] { return impl_.GetEncryptionAlgorithm(index); });
}

HRESULT CQuorvelCSP::GetEncryptionNumBits(long index, long* numBits) noexcept {
  return ReturnLong(numBits, [&] { return impl_.GetEncryptionNumBits(index); });
}

HRESULT CQuorvelCSP::GetHashAlgorithm(long index, BSTR* name) noexcept {
  return ReturnText(name, [&] { return impl_.GetHashAlgorithm(index); });
}

HRESULT CQuorvelCSP::GetHashNumBits(long index, long* numBits) noexcept {
  return ReturnLong(numBits, [&] { return impl_.GetHashNumBits(index); });
}

HRESULT CQuorvelCSP::get_EncryptAlgorithm(BSTR* pVal) noexcept {
  return ReturnText(pVal, [this] { return impl_.EncryptAlgorithm(); });
}

HRESULT CQuorvelCSP::get_HashAlgorithm(BSTR* pVal) noexcept {
  return ReturnText(pVal, [this] { return impl_.HashAlgorithm(); });
}

HRESULT CQuorvelCSP::get_EncryptNumBits(long* pVal) noexcept {
  return ReturnLong(pVal, [&] { return impl_.EncryptNumBits(); });
}

HRESULT CQuorvelCSP::get_HashNumBits(long* pVal) noexcept {
  return ReturnLong(pVal, [&] { return impl_.HashNumBits(); });
}

HRESULT CQuorvelCSP::get_EncryptAlgorithmID(long* pVal) noexcept {
  return ReturnLong(pVal, [&] { return impl_.EncryptAlgorithmID(); });
}

HRESULT CQuorvelCSP::get_HashAlgorithmID(long* pVal) noexcept {
  return ReturnLong(pVal, [&] { return impl_.HashAlgorithmID(); });
}

HRESULT CQuorvelCSP::HasEncryptAlgorithm(BSTR name, long numBits, long* result) noexcept {
  return ReturnLong(result, [&] { return impl_.HasEncryptAlgorithm(name, numBits); });
}

HRESULT CQuorvelCSP::SetEncryptAlgorithm(BSTR name, long* numBits) noexcept {
  return ReturnLong(numBits, [&] { return impl_.SetEncryptAlgorithm(name); });
}

HRESULT CQuorvelCSP::HasHashAlgorithm(BSTR name, long numBits, long* result) noexcept {
  return ReturnLong(result, [&] { return impl_.HasHashAlgorithm(name, numBits); });
}

HRESULT CQuorvelCSP::SetHashAlgorithm(BSTR name, long* numBits) noexcept {
  return ReturnLong(numBits, [&] { return impl_.SetHashAlgorithm(name); });
}

HRESULT CQuorvelCSP::GetKeyContainerNames(IQvStringArray** names) noexcept {
  if (names == nullptr) return E_POINTER;
  *names = nullptr;
  ClsStringArray containers;
  // The names are collected before the result object is created, so this call into impl_ happens
  // even if the creation then fails.
  impl_.KeyContainerNames(containers);
  // A new QvStringArray from the COM runtime, so its own defaults apply; a
  // null result when it cannot be made.
  ScopedComPtr<IQvStringArray> array;
  if (FAILED(CoCreateInstance(CLSID_QvStringArray, nullptr, CLSCTX_INPROC_SERVER, IID_IQvStringArray,
                              array.ReceiveVoid()))) {
    // Still a success code, so a caller must test the returned pointer as well as the HRESULT
    // before using the array.
    return S_OK;
  }
  StringBuffer name;
  for (int32_t i = 0; i < containers.Count(); ++i) {
    containers.GetString(i, name);
    // Declared inside the loop so that each name's BSTR has an owner for just one pass. ToUtf16
    // makes the string and Append is only lent it through Get.
    ScopedBstr text;
    text.Reset(StringBufferUtf16::ToUtf16(name));
    array->Append(text.Get());
  }
  *names = array.Detach();
  // Detach has passed the array's reference to the caller, who must release it.
  return S_OK;
}

HRESULT CQuorvelCSP::get_ProviderType(long* pVal) noexcept {
  return ReturnLong(pVal, [&] { return impl_.ProviderType(); });
}

HRESULT CQuorvelCSP::SetProviderMicrosoftBase() noexcept {
  // S_OK reports only that the call was made; no outcome from impl_ is passed on here or in the
  // three setters that follow.
  impl_.SetProviderMicrosoftBase();
  return S_OK;
}

HRESULT CQuorvelCSP::SetProviderMicrosoftEnhanced() noexcept {
  impl_.SetProviderMicrosoftEnhanced();
  return S_OK;
}

HRESULT CQuorvelCSP::SetProviderMicrosoftStrong() noexcept {
  impl_.SetProviderMicrosoftStrong();
  return S_OK;
}

HRESULT CQuorvelCSP::SetProviderMicrosoftRsaAes() noexcept {
  impl_.SetProviderMicrosoftRsaAes();
  return S_OK;
}

HRESULT CQuorvelCSP::get_LastErrorHtml(BSTR* pVal) noexcept {
  return ReturnText(pVal, [this] { return impl_.LastErrorHtml(); });
}

HRESULT CQuorvelCSP::get_LastErrorXml(BSTR* pVal) noexcept {
  return ReturnText(pVal, [this] { return impl_.LastErrorXml(); });
}

HRESULT CQuorvelCSP::get_LastErrorText(BSTR* pVal) noexcept {
  return ReturnText(pVal, [this] { return impl_.LastErrorText(); });
}

HRESULT CQuorvelCSP::Serialize(BSTR* str) noexcept {
  return ReturnText(str, [this] { return impl_.Serialize(); });
}

HRESULT CQuorvelCSP::InterfaceSupportsErrorInfo(REFIID iid) noexcept {
  // S_FALSE also counts as success under SUCCEEDED, so callers have to compare the answer with
  // S_OK itself.
  return IsEqualIID(iid, IID_IQuorvelCSP) ? S_OK : S_FALSE;
}
