// CQuorvelCSP: the COM shell of QuorvelCSP, the provider inspection class.
// Each member converts its arguments, calls ClsCSP and converts the result;
// every member answers S_OK (E_POINTER for a null out-pointer). The object
// also answers ISupportErrorInfo, which names IQuorvelCSP alone.
#pragma once

#include "QuorvelUtil_h.h"
#include "com/ComControl.h"
#include "com/ResourceIds.h"
#include "objects/ClsCSP.h"

// As a control: a frame with the key picture, 32 x 32 pixels.
inline constexpr ControlLook kQuorvelCSPLook{.drawing = ControlLook::Drawing::kFramedBitmap,
                                             .size = ControlLook::Size::kFixed32Pixels,
                                             .bitmap = IDB_QUORVELCSP_PICTURE};

// Combines the shared control base with the IQuorvelCSP members and adds ISupportErrorInfo as one
// further interface. The look is fixed at 32 x 32 pixels, so ControlBase::SetExtent refuses any
// other size with E_FAIL.
class CQuorvelCSP : public ComControl<CQuorvelCSP, IQuorvelCSP, QuorvelCSP, kQuorvelCSPLook, ISupportErrorInfo> {
 public:
  // The members are noexcept: an exception that left one of them would end the process rather than
  // reach the client as a failed HRESULT.
  HRESULT STDMETHODCALLTYPE get_NumHashAlgorithms(long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE get_NumEncryptAlgorithms(long* pVal) noexcept override;
  // By the COM rule for out parameters, the caller owns the returned string and frees it with
  // SysFreeString.
  HRESULT STDMETHODCALLTYPE get_ProviderName(BSTR* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE put_ProviderName(BSTR newVal) noexcept override;
  HRESULT STDMETHODCALLTYPE get_KeyContainerName(BSTR* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE put_KeyContainerName(BSTR newVal) noexcept override;
  // The index is a signed long taken from the client, so a negative number can arrive here as
  // easily as one past the end.
  HRESULT STDMETHODCALLTYPE GetEncryptionAlgorithm(long index, BSTR* name) noexcept override;
  HRESULT STDMETHODCALLTYPE GetEncryptionNumBits(long index, long* numBits) noexcept override;
  HRESULT STDMETHODCALLTYPE GetHashAlgorithm(long index, BSTR* name) noexcept override;
  HRESULT STDMETHODCALLTYPE GetHashNumBits(long index, long* numBits) noexcept override;
  HRESULT STDMETHODCALLTYPE get_EncryptAlgorithm(BSTR* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE get_HashAlgorithm(BSTR* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE get_EncryptNumBits(long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE get_HashNumBits(long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE get_EncryptAlgorithmID(long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE get_HashAlgorithmID(long* pVal) noexcept override;
  // The answer comes back in result; S_OK only says that the call was carried out.
  HRESULT STDMETHODCALLTYPE HasEncryptAlgorithm(BSTR name, long numBits, long* result) noexcept override;
  HRESULT STDMETHODCALLTYPE SetEncryptAlgorithm(BSTR name, long* numBits) noexcept override;
  HRESULT STDMETHODCALLTYPE HasHashAlgorithm(BSTR name, long numBits, long* result) noexcept override;
  HRESULT STDMETHODCALLTYPE SetHashAlgorithm(BSTR name, long* numBits) noexcept override;
  // Hands out an interface pointer, so by the COM rules the caller must release it when done.
  HRESULT STDMETHODCALLTYPE GetKeyContainerNames(IQvStringArray** names) noexcept override;
  HRESULT STDMETHODCALLTYPE get_ProviderType(long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE SetProviderMicrosoftBase() noexcept override;
  HRESULT STDMETHODCALLTYPE SetProviderMicrosoftEnhanced() noexcept override;
  HRESULT STDMETHODCALLTYPE SetProviderMicrosoftStrong() noexcept override;
  HRESULT STDMETHODCALLTYPE SetProviderMicrosoftRsaAes() noexcept override;
  HRESULT STDMETHODCALLTYPE get_LastErrorHtml(BSTR* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE get_LastErrorXml(BSTR* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE get_LastErrorText(BSTR* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE Serialize(BSTR* str) noexcept override;

  // ISupportErrorInfo.
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) noexcept override;

 private:
  // Held by value: each COM object has its own ClsCSP, which lives exactly as long as the object
  // and carries its state from one call to the next.
  ClsCSP impl_;
};
