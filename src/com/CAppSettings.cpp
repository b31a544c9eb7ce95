#include "com/CAppSettings.h"

#include "com/Boundary.h"

HRESULT CAppSettings::GetAppSetting(BSTR keyName, BSTR* value) noexcept {
  return ReturnText(value, [&] { return impl_.GetAppSetting(keyName); });
}

HRESULT CAppSettings::SetAppSetting(BSTR keyName, BSTR value) noexcept {
  return Done(impl_.SetAppSetting(keyName, value));
}

HRESULT CAppSettings::get_Company(BSTR* pVal) noexcept {
  return ReturnText(pVal, [this] { return impl_.Company(); });
}

HRESULT CAppSettings::put_Company(BSTR newVal) noexcept {
  return Done(impl_.SetCompany(newVal));
}

HRESULT CAppSettings::get_AppName(BSTR* pVal) noexcept {
  return ReturnText(pVal, [this] { return impl_.AppName(); });
}

HRESULT CAppSettings::put_AppName(BSTR newVal) noexcept {
  return Done(impl_.SetAppName(newVal));
}
