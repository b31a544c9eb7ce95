/*
 * Forwards the COM calls to impl_; for the getters, ReturnText checks the out-pointer before impl_
 * is asked for a new string.
 */
#include "com/CAppSettings.h"

#include "com/Boundary.h"

HRESULT CAppSettings::GetAppSetting(BSTR keyName, BSTR* value) noexcept {
  return ReturnText(value, [&] { return impl_.GetAppSetting(keyName); });
}

HRESULT CAppSettings::SetAppSetting(BSTR keyName, BSTR value) noexcept {
  impl_.SetAppSetting(keyName, value);
  // S_OK says that the call was forwarded, not that the value was stored.
  return S_OK;
}

HRESULT CAppSettings::get_Company(BSTR* pVal) noexcept {
  return ReturnText(pVal, [this] { return impl_.Company(); });
}

HRESULT CAppSettings::put_Company(BSTR newVal) noexcept {
  impl_.SetCompany(newVal);
  return S_OK;
}

HRESULT CAppSettings::get_AppName(BSTR* pVal) noexcept {
  return ReturnText(pVal, [this] { return impl_.AppName(); });
}

HRESULT CAppSettings::put_AppName(BSTR newVal) noexcept {
  impl_.SetAppName(newVal);
  return S_OK;
}
