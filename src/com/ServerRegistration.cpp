/*
 * Registration writes the classes first and the type library last, and an error returns at once
 * without undoing the entries already written. Removal instead runs through every step whatever
 * fails and reports at the end, a class failure taking precedence over a type library failure.
 */
#include "com/ServerRegistration.h"

#include <oleauto.h>
#include <olectl.h>

#include <cwchar>
#include <string>

#include "com/ClassTable.h"
#include "com/ComModule.h"
#include "com/Registrar.h"
#include "com/ScopedHandle.h"

namespace {

// The type library is registered with the module's directory as its help
// directory.
HRESULT RegisterTypeLibrary() {
  ITypeLib* library = nullptr;
  const HRESULT hr = ComModule::TypeLibrary(&library);
  if (FAILED(hr)) return hr;
  std::wstring path = ComModule::FilePath();
  // Cut before the last backslash: C:\Lib\a.dll gives C:\Lib.
  std::wstring directory = path.substr(0, path.find_last_of(L'\\'));
  return RegisterTypeLib(library, path.data(), directory.data());
}

bool TypeLibraryRegistered(const TLIBATTR& attributes) {
  wchar_t guid[40];
  StringFromGUID2(attributes.guid, guid, 40);
  wchar_t key[80];
  // Version numbers in this key are hexadecimal, so version 1.10 is looked up as 1.a. The longest
  // key takes 57 characters with its terminator, which fits the 80.
  std::swprintf(key, 80, L"TypeLib\\%ls\\%x.%x", guid, attributes.wMajorVerNum,
                attributes.wMinorVerNum);
  ScopedHkey opened;
  return RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, opened.Receive()) == ERROR_SUCCESS;
}

// NOTE: UnRegisterTypeLib fails (E_INVALIDARG on Wine) for a library that is
// not registered, so a failure counts only when the entries are still there.
HRESULT UnregisterTypeLibrary() {
  ITypeLib* library = nullptr;
  HRESULT hr = ComModule::TypeLibrary(&library);
  TLIBATTR* attributes = nullptr;
  if (SUCCEEDED(hr)) hr = library->GetLibAttr(&attributes);
  if (FAILED(hr)) return hr;
  hr = UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum,
                         attributes->lcid, attributes->syskind);
  if (FAILED(hr) && !TypeLibraryRegistered(*attributes)) hr = S_OK;
  // Given back only now, because the key lookup above still reads the GUID and version from it.
  library->ReleaseTLibAttr(attributes);
  return hr;
}

}  // namespace

HRESULT ServerRegistration::RegisterServer() noexcept {
  for (const ComClass& comClass : ClassTable::Classes()) {
    if (FAILED(Registrar::Register(comClass))) return SELFREG_E_CLASS;
  }
  return FAILED(RegisterTypeLibrary()) ? SELFREG_E_TYPELIB : S_OK;
}

HRESULT ServerRegistration::UnregisterServer() noexcept {
  bool classesRemoved = true;
  for (const ComClass& comClass : ClassTable::Classes()) {
    // Remembered rather than returned, so the remaining classes and the type library still get
    // their turn.
    if (FAILED(Registrar::Unregister(comClass))) classesRemoved = false;
  }
  const bool typeLibraryRemoved = SUCCEEDED(UnregisterTypeLibrary());
  if (!classesRemoved) return SELFREG_E_CLASS;
  return typeLibraryRemoved ? S_OK : SELFREG_E_TYPELIB;
}
