// CMbRequest: the COM shell of MbRequest, the ASP component that reads a
// posted form (ClsMbRequest over the platform's ASP interfaces). Every
// member answers S_OK but OnStartPage, which answers E_POINTER for a null
// unknown and ASP's failures, and those given a null out-pointer.
#pragma once

#include "QuorvelUtil_h.h"
#include "com/AspPlatform.h"
#include "com/ComObject.h"
#include "objects/ClsMbRequest.h"

class CMbRequest : public ComObject<CMbRequest, IMbRequest> {
 public:
  HRESULT STDMETHODCALLTYPE OnStartPage(IUnknown* piUnk) noexcept override;
  HRESULT STDMETHODCALLTYPE OnEndPage() noexcept override;
  HRESULT STDMETHODCALLTYPE BinaryRead() noexcept override;
  HRESULT STDMETHODCALLTYPE GetDataQP(BSTR* qpData) noexcept override;
  HRESULT STDMETHODCALLTYPE GetNumParams(long* n) noexcept override;
  HRESULT STDMETHODCALLTYPE GetValueByIndex(long index, VARIANT* data) noexcept override;
  HRESULT STDMETHODCALLTYPE GetNameByIndex(long index, BSTR* name) noexcept override;
  HRESULT STDMETHODCALLTYPE GetValue(BSTR name, VARIANT* value) noexcept override;
  HRESULT STDMETHODCALLTYPE GetData(VARIANT* data) noexcept override;

 private:
  ClsMbRequest<PlatformAsp> impl_;
};
