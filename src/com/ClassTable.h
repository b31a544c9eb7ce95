// ClassTable: the creatable classes of the module, in the order in which
// they are registered. DllGetClassObject, registration and unregistration
// all walk this one table: a class not in it can be neither created nor
// registered.
#pragma once

#include <windows.h>

#include <span>

#include "com/ComClass.h"

class ClassTable {
 public:
  static std::span<const ComClass> Classes() noexcept;
  // The row of `clsid`, or null when the module has no such class.
  static const ComClass* Find(REFCLSID clsid) noexcept;
  // QueryInterface on the class object of `comClass`, which is created on
  // the first request and then kept; E_OUTOFMEMORY when it cannot be made.
  static HRESULT GetClassObject(const ComClass& comClass, REFIID iid, void** out) noexcept;
  // Deletes the kept class objects (module detach).
  static void DestroyClassObjects() noexcept;
};
