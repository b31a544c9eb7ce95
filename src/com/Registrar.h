// Registrar: writes and removes the registry entries of one class by
// running its registrar script (a REGISTRY resource of this module).
//
// Before a script runs, its placeholders are replaced: %MODULE% by the full
// path of this module, %CLSID% and %LIBID% by the class and type library
// identifiers in braces, %PROGID% and %VIPROGID% by the class's ProgIDs and
// %DESCRIPTION% by its coclass help string from the type library. Every
// replacement has its single quotes doubled, since it stands inside a
// quoted text of the script. So the identifiers live in the IDL alone.
#pragma once

#include <string>

#include "com/ComClass.h"

class Registrar {
 public:
  static HRESULT Register(const ComClass& comClass);
  // Missing entries are no error. The entries that both registry views
  // share (RegistryViews.h) are left while the other view still registers
  // the class.
  static HRESULT Unregister(const ComClass& comClass);

  // The identifier in braces, as registry keys name it.
  static std::wstring GuidText(REFGUID guid);
};
