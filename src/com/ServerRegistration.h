// ServerRegistration: self-registration of the whole module, behind
// DllRegisterServer and DllUnregisterServer: every class of the class table
// in table order, then the type library. Nothing unwinds out of here: an
// allocation failure inside stops the process, as everywhere in the library.
#pragma once

#include <windows.h>

class ServerRegistration {
 public:
  // Stops at the first class that fails and answers SELFREG_E_CLASS (the
  // later classes and the type library stay unregistered); SELFREG_E_TYPELIB
  // when only the type library fails. A failure is never reported as S_OK.
  static HRESULT RegisterServer() noexcept;
  // Removes what it can of every class and the type library; S_OK when
  // nothing of them is left (also when nothing was registered).
  static HRESULT UnregisterServer() noexcept;
};
