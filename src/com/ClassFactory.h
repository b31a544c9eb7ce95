// ClassFactory: the class object of one class of the class table.
//
// A class object is created on the first DllGetClassObject for its class
// and kept until the module detaches; it is never deleted by Release. While
// a client references it, it holds one count of the module lock.
// LockServer really counts, in the module lock.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "com/ComClass.h"

class ClassFactory : public IClassFactory {
 public:
  explicit ClassFactory(const ComClass& comClass) : class_(comClass) {}
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;
  virtual ~ClassFactory() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) noexcept override;

 private:
  const ComClass& class_;
  LONG references_ = 0;
};
