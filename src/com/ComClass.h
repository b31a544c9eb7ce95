// ComClass: one row of the module's class table: what DllGetClassObject,
// registration and unregistration need to know about a creatable class.
#pragma once

#include <windows.h>
#include <unknwn.h>

struct ComClass {
  using CreateFunction = HRESULT (*)(IUnknown* outer, REFIID iid, void** out) noexcept;

  const CLSID* clsid;
  const wchar_t* progId;
  const wchar_t* versionIndependentProgId;
  // Number of the REGISTRY resource holding the class's registrar script.
  UINT registrationScript;
  CreateFunction createInstance;
};
