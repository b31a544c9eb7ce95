// ClsAppSettings: the behaviour behind the AppSettings automation class,
// named string settings per company and application, kept as REG_SZ values
// of HKEY_LOCAL_MACHINE\Software\<Company>\<AppName> (QV_Registry).
//
// Text crosses in UTF-16 and is kept in the ANSI code page. Company and
// AppName are stored as given (no trimming); a key name loses spaces, tabs,
// CR and LF at both ends, a value keeps them. Nothing is cached: each call
// opens the key afresh, making the company and application keys when they
// are missing (reads too). Nothing is logged, and nothing fails visibly but
// a text that cannot be held (beyond the library's 32-bit lengths or the
// automation limit, or no memory for it): false or a null BSTR, with the
// object as it was. A setting that cannot be read reads as "", a write that
// fails is silent.
#pragma once

#include "automation/Automation.h"
#include "core/StringBuffer.h"

class ClsAppSettings {
 public:
  ClsAppSettings() = default;
  ClsAppSettings(const ClsAppSettings&) = delete;
  ClsAppSettings& operator=(const ClsAppSettings&) = delete;

  // The setting's text, or an empty BSTR (null only as above).
  BSTR GetAppSetting(BSTR keyName);
  bool SetAppSetting(BSTR keyName, BSTR value);

  BSTR Company() const;
  bool SetCompany(BSTR text);
  BSTR AppName() const;
  bool SetAppName(BSTR text);

 private:
  StringBuffer company_;
  StringBuffer appName_;
};
