#include "com/ServerRegistration.h"

#include <oleauto.h>
#include <olectl.h>

#include <cwchar>
#include <string>

#include "com/ClassTable.h"
#include "com/ComModule.h"
#include "com/Registrar.h"
#include "com/RegistryViews.h"
#include "com/ScopedComPtr.h"
#include "com/ScopedHkey.h"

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

// TypeLib\{LIBID}\major.minor, which both registry views share; with
// `kind`, the entry of one build below it: ...\lcid\win32 or ...\win64.
std::wstring TypeLibraryKey(const TLIBATTR& attributes) {
  wchar_t version[16];
  std::swprintf(version, 16, L"\\%x.%x", attributes.wMajorVerNum, attributes.wMinorVerNum);
  return L"TypeLib\\" + Registrar::GuidText(attributes.guid) + version;
}

std::wstring TypeLibraryKey(const TLIBATTR& attributes, SYSKIND kind) {
  wchar_t entry[32];
  std::swprintf(entry, 32, L"\\%x\\%ls", attributes.lcid, kind == SYS_WIN64 ? L"win64" : L"win32");
  return TypeLibraryKey(attributes) + entry;
}

bool KeyExists(const std::wstring& key) {
  ScopedHkey opened;
  return RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, opened.Receive()) == ERROR_SUCCESS;
}

HRESULT DeleteTreeIfPresent(HKEY parent, const wchar_t* name) {
  const LSTATUS status = RegDeleteTreeW(parent, name);
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(status);
}

// The Interface keys of the library's interfaces in the other registry
// view. Windows keeps them per view, so the build unregistered first left
// its own for the other; under Wine the view is shared and they are gone.
HRESULT RemoveOtherViewInterfaces(ITypeLib* library) {
  if (!RegistryViews::HasOtherView()) return S_OK;
  ScopedHkey interfaces;
  const LSTATUS status = RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Interface", 0,
                                       KEY_READ | KEY_WRITE | DELETE | RegistryViews::OtherView(),
                                       interfaces.Receive());
  if (status == ERROR_FILE_NOT_FOUND) return S_OK;
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  HRESULT result = S_OK;
  for (UINT index = 0; index < library->GetTypeInfoCount(); ++index) {
    TYPEKIND kind;
    ScopedComPtr<ITypeInfo> info;
    TYPEATTR* attributes = nullptr;
    if (FAILED(library->GetTypeInfoType(index, &kind)) || (kind != TKIND_INTERFACE && kind != TKIND_DISPATCH) ||
        FAILED(library->GetTypeInfo(index, info.Receive())) || FAILED(info->GetTypeAttr(&attributes))) {
      continue;
    }
    const std::wstring iid = Registrar::GuidText(attributes->guid);
    info->ReleaseTypeAttr(attributes);
    const HRESULT hr = DeleteTreeIfPresent(interfaces.Get(), iid.c_str());
    if (FAILED(hr)) result = hr;
  }
  return result;
}

// While the build of the other bitness still has its entry, only this
// build's entry goes: the library's keys and its Interface keys serve the
// other. Otherwise the whole registration goes.
// NOTE: UnRegisterTypeLib fails (E_INVALIDARG on Wine) for a library that is
// not registered, so a failure counts only when the entries are still there.
HRESULT UnregisterTypeLibrary() {
  ITypeLib* library = nullptr;
  HRESULT hr = ComModule::TypeLibrary(&library);
  TLIBATTR* attributes = nullptr;
  if (SUCCEEDED(hr)) hr = library->GetLibAttr(&attributes);
  if (FAILED(hr)) return hr;
  const SYSKIND other = attributes->syskind == SYS_WIN64 ? SYS_WIN32 : SYS_WIN64;
  if (KeyExists(TypeLibraryKey(*attributes, other))) {
    hr = DeleteTreeIfPresent(HKEY_CLASSES_ROOT, TypeLibraryKey(*attributes, attributes->syskind).c_str());
  } else {
    hr = UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum,
                           attributes->lcid, attributes->syskind);
    if (FAILED(hr) && !KeyExists(TypeLibraryKey(*attributes))) hr = S_OK;
    if (SUCCEEDED(hr)) hr = RemoveOtherViewInterfaces(library);
  }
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
