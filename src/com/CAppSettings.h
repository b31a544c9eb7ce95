// CAppSettings: the COM shell of AppSettings, named string settings per
// company and application (ClsAppSettings). Every member answers S_OK but
// those given a null out-pointer (E_POINTER).
#pragma once

#include "QuorvelUtil_h.h"
#include "com/ComControl.h"
#include "objects/ClsAppSettings.h"

// As a control: visible at run time but drawing nothing, at the stock size,
// always in a window of its own.
inline constexpr ControlLook kAppSettingsLook{.drawing = ControlLook::Drawing::kNothing,
                                              .size = ControlLook::Size::kStock,
                                              .windowOnly = true};

class CAppSettings : public ComControl<CAppSettings, IAppSettings, AppSettings, kAppSettingsLook> {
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
