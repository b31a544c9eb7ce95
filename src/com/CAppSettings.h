// CAppSettings: the COM shell of AppSettings, named string settings per
// company and application (ClsAppSettings). Every member answers S_OK but
// those given a null out-pointer (E_POINTER).
#pragma once

#include "QuorvelUtil_h.h"
#include "com/ComObject.h"
#include "objects/ClsAppSettings.h"

class CAppSettings : public ComObject<CAppSettings, IAppSettings> {
 public:
  HRESULT STDMETHODCALLTYPE GetAppSetting(BSTR keyName, BSTR* value) noexcept override;
  HRESULT STDMETHODCALLTYPE SetAppSetting(BSTR keyName, BSTR value) noexcept override;
  HRESULT STDMETHODCALLTYPE get_Company(BSTR* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE put_Company(BSTR newVal) noexcept override;
  HRESULT STDMETHODCALLTYPE get_AppName(BSTR* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE put_AppName(BSTR newVal) noexcept override;

 private:
  ClsAppSettings impl_;
};
