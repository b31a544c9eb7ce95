/*
 * Keeps the module's instance handle, lock count and type library in file-level variables shared
 * by the static methods. Attach has to come first, because FilePath looks the module up by the
 * recorded handle and TypeLibrary loads from that path.
 */
#include "com/ComModule.h"

#include <vector>

namespace {

HINSTANCE g_instance = nullptr;
LONG g_lockCount = 0;
SRWLOCK g_typeLibraryLock = SRWLOCK_INIT;
ITypeLib* g_typeLibrary = nullptr;

HRESULT LoadOwnTypeLibrary(ITypeLib** library) {
  const std::wstring path = ComModule::FilePath();
  if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
  // REGKIND_NONE loads the library without registering it.
  return LoadTypeLibEx(path.c_str(), REGKIND_NONE, library);
}

}  // namespace

void ComModule::Attach(HINSTANCE instance) { g_instance = instance; }

void ComModule::Detach(bool processEnding) {
  if (!processEnding && g_typeLibrary != nullptr) g_typeLibrary->Release();
  g_typeLibrary = nullptr;
}

HINSTANCE ComModule::Instance() { return g_instance; }

void ComModule::Lock() { InterlockedIncrement(&g_lockCount); }

void ComModule::Unlock() { InterlockedDecrement(&g_lockCount); }

// Swapping zero for zero changes nothing, so this is an atomic read.
LONG ComModule::LockCount() { return InterlockedCompareExchange(&g_lockCount, 0, 0); }

std::wstring ComModule::FilePath() {
  // GetModuleFileNameW truncates silently; grow until the name fits.
  std::vector<wchar_t> name(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(g_instance, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    // A length equal to the buffer size means truncation: 259 characters fit in 260, while a
    // longer path returns 260 and the buffer doubles to 520.
    if (length < name.size()) break;
    name.resize(name.size() * 2);
  }
  // The loader may know the module by its short (8.3) name.
  const DWORD longLength = GetLongPathNameW(name.data(), nullptr, 0);
  if (longLength == 0) return name.data();
  std::vector<wchar_t> longName(longLength);
  if (GetLongPathNameW(name.data(), longName.data(), longLength) == 0) return name.data();
  return longName.data();
}

HRESULT ComModule::TypeLibrary(ITypeLib** library) {
  AcquireSRWLockExclusive(&g_typeLibraryLock);
  HRESULT hr = S_OK;
  // The exclusive lock keeps two first callers from both loading.
  if (g_typeLibrary == nullptr) hr = LoadOwnTypeLibrary(&g_typeLibrary);
  *library = g_typeLibrary;
  ReleaseSRWLockExclusive(&g_typeLibraryLock);
  return hr;
}
