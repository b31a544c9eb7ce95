/*
 * Hands out the class object's two interfaces, creates instances through the class row's function
 * and ties its reference count to the module lock.
 */
#include "com/ClassFactory.h"

#include "com/ComModule.h"

HRESULT ClassFactory::QueryInterface(REFIID iid, void** out) noexcept {
  if (out == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef() noexcept {
  const LONG references = InterlockedIncrement(&references_);
  // Only the step from 0 to 1 takes the lock, and only the step back to 0 returns it: three AddRef
  // and three Release calls make one Lock and one Unlock.
  if (references == 1) ComModule::Lock();
  return static_cast<ULONG>(references);
}

ULONG ClassFactory::Release() noexcept {
  const LONG references = InterlockedDecrement(&references_);
  if (references == 0) ComModule::Unlock();
  return static_cast<ULONG>(references);
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // An aggregated object can only hand out its inner unknown.
  if (outer != nullptr && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  return class_.createInstance(outer, iid, out);
}

HRESULT ClassFactory::LockServer(BOOL lock) noexcept {
  if (lock) {
    ComModule::Lock();
  } else {
    ComModule::Unlock();
  }
  return S_OK;
}
