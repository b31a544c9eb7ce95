// The module's entry point and its four exports (undecorated, through
// QuorvelUtil.def).

#include <windows.h>
#include <olectl.h>

#include "charset/TableRegistry.h"
#include "com/ClassTable.h"
#include "com/ComControl.h"
#include "com/ComModule.h"
#include "com/ServerRegistration.h"
#include "com/TypeInfoCache.h"

// Frees the C++ runtime's emergency exception arena (libstdc++, linked in
// statically): the runtime allocates it when the module loads and, left to
// itself, never frees it, so every unload would lose it.
namespace __gnu_cxx {
void __freeres() noexcept;
}

// Bookkeeping only: the loader lock is held here.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    ComModule::Attach(instance);
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    // A non-null `reserved` means the process is ending rather than the
    // module being unloaded.
    const bool processEnding = reserved != nullptr;
    ClassTable::DestroyClassObjects();
    if (!processEnding) ControlBase::UnregisterWindowClass();
    TypeInfoCache::ReleaseAll(processEnding);
    // The code pages' tables live as long as the module: a host that
    // unloads and loads it again (CoFreeUnusedLibraries) would otherwise
    // lose them with every unload. At process end the memory goes anyway.
    if (!processEnding) TableRegistry::ReleaseTables();
    ComModule::Detach(processEnding);
    // Last: the arena serves only exceptions thrown when memory runs out,
    // and nothing after this point throws.
    if (!processEnding) __gnu_cxx::__freeres();
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  const ComClass* comClass = ClassTable::Find(clsid);
  if (comClass == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  return ClassTable::GetClassObject(*comClass, iid, out);
}

STDAPI DllCanUnloadNow() { return ComModule::LockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() { return ServerRegistration::RegisterServer(); }

STDAPI DllUnregisterServer() { return ServerRegistration::UnregisterServer(); }
