// ComModule: the state of the in-process server as a whole: its instance
// handle, its lock count and its own type library.
//
// The lock count is one for every live object, every outstanding
// LockServer(TRUE) and every class object that a client references; the
// module may be unloaded when it is zero. Objects of different apartments
// change it at the same time, so it is changed with interlocked operations.
//
// Everything here is plain data that needs no constructor, so nothing
// depends on the order of global initialisation, and DllMain only records
// the instance handle.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

class ComModule {
 public:
  // Bookkeeping for DllMain.
  static void Attach(HINSTANCE instance);
  // Releases the kept type library; `processEnding` means the process is
  // exiting, when other DLLs may already be gone and nothing is released.
  static void Detach(bool processEnding);

  static HINSTANCE Instance();
  static void Lock();
  static void Unlock();
  static LONG LockCount();

  // The full path of the module file, in its long form; empty on failure.
  static std::wstring FilePath();
  // The module's type library, loaded once from its own TYPELIB resource.
  // The pointer is borrowed: it lives until the module detaches.
  static HRESULT TypeLibrary(ITypeLib** library);
};
