// NOTE: the ASP header only declares its interface identifiers, and no
// import library defines them: included once with initguid.h, after the
// system headers, it defines them here.
#include <windows.h>
#include <oleauto.h>
#include <initguid.h>
#include <asptlb.h>

#include "com/CMbRequest.h"

#include "com/Boundary.h"

HRESULT CMbRequest::OnStartPage(IUnknown* piUnk) noexcept { return impl_.OnStartPage(piUnk); }

HRESULT CMbRequest::OnEndPage() noexcept {
  impl_.OnEndPage();
  return S_OK;
}

HRESULT CMbRequest::BinaryRead() noexcept { return Done(impl_.BinaryRead()); }

HRESULT CMbRequest::GetDataQP(BSTR* qpData) noexcept {
  return ReturnText(qpData, [this] { return impl_.GetDataQP(); });
}

HRESULT CMbRequest::GetNumParams(long* n) noexcept { return ReturnLong(n, [&] { return impl_.GetNumParams(); }); }

HRESULT CMbRequest::GetValueByIndex(long index, VARIANT* data) noexcept {
  return ReturnVariant(data, [&](VARIANT* out) { return impl_.GetValueByIndex(index, out); });
}

HRESULT CMbRequest::GetNameByIndex(long index, BSTR* name) noexcept {
  return ReturnText(name, [&] { return impl_.GetNameByIndex(index); });
}

HRESULT CMbRequest::GetValue(BSTR name, VARIANT* value) noexcept {
  return ReturnVariant(value, [&](VARIANT* out) { return impl_.GetValue(name, out); });
}

HRESULT CMbRequest::GetData(VARIANT* data) noexcept {
  return ReturnVariant(data, [this](VARIANT* out) { return impl_.GetData(out); });
}
