#include "com/RegistryViews.h"

#include <string>

#include "com/Registrar.h"
#include "com/ScopedHkey.h"

bool RegistryViews::HasOtherView() {
  if constexpr (sizeof(void*) == 8) {
    return true;
  } else {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
  }
}

REGSAM RegistryViews::OtherView() { return sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY; }

bool RegistryViews::OtherViewRegistersClass(REFCLSID clsid) {
  if (!HasOtherView()) return false;
  const std::wstring key = L"CLSID\\" + Registrar::GuidText(clsid) + L"\\InprocServer32";
  ScopedHkey opened;
  return RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ | OtherView(), opened.Receive()) == ERROR_SUCCESS;
}
