/*
 * Get first looks under the shared lock, so filled caches are served concurrently, and takes the
 * exclusive lock only to fill one. That single lock guards all caches and the chain that
 * ReleaseAll empties.
 */
#include "com/TypeInfoCache.h"

#include "com/ComModule.h"

namespace {
SRWLOCK g_lock = SRWLOCK_INIT;
TypeInfoCache* g_filled = nullptr;
}  // namespace

HRESULT TypeInfoCache::Get(REFIID iid, ITypeInfo** info) {
  AcquireSRWLockShared(&g_lock);
  *info = info_;
  ReleaseSRWLockShared(&g_lock);
  if (*info != nullptr) return S_OK;

  AcquireSRWLockExclusive(&g_lock);
  HRESULT hr = S_OK;
  // Tested again because another thread may have filled it between the two locks; filling twice
  // would leak a reference.
  if (info_ == nullptr) {
    ITypeLib* library = nullptr;
    hr = ComModule::TypeLibrary(&library);
    if (SUCCEEDED(hr)) hr = library->GetTypeInfoOfGuid(iid, &info_);
    if (SUCCEEDED(hr)) {
      next_ = g_filled;
      g_filled = this;
    } else {
      info_ = nullptr;
    }
  }
  *info = info_;
  ReleaseSRWLockExclusive(&g_lock);
  return hr;
}

void TypeInfoCache::ReleaseAll(bool processEnding) {
  AcquireSRWLockExclusive(&g_lock);
  while (g_filled != nullptr) {
    TypeInfoCache* cache = g_filled;
    g_filled = cache->next_;
    if (!processEnding) cache->info_->Release();
    cache->info_ = nullptr;
    cache->next_ = nullptr;
  }
  ReleaseSRWLockExclusive(&g_lock);
}
