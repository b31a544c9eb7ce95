// The ASP page double of the tests (support/AspPageDouble.h) over the
// platform's ASP interfaces, as an ASP host hands them to a component.
#pragma once

#include "com/AspPlatform.h"
#include "support/AspPageDouble.h"

namespace comtest {

// The members of the platform's Request that the component never calls.
class PlatformRequestDouble : public qvtest::RequestDouble<IRequest> {
 public:
  using RequestDouble::RequestDouble;
  HRESULT STDMETHODCALLTYPE get_Item(BSTR, IDispatch**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_QueryString(IRequestDictionary**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Form(IRequestDictionary**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Body(IRequestDictionary**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ServerVariables(IRequestDictionary**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ClientCertificate(IRequestDictionary**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Cookies(IRequestDictionary**) override { return E_NOTIMPL; }

 protected:
  bool Answers(REFIID iid) const override { return IsEqualIID(iid, IID_IRequest); }
};

using PlatformPage = qvtest::AspPageDouble<PlatformAsp, PlatformRequestDouble>;

}  // namespace comtest
