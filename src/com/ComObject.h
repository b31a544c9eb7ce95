// ComObject: the one object template of the COM shells. A shell derives
// from ComObject<Shell, IDual, IOther...> and implements only the members
// of its dual interface and of the further interfaces it lists (their
// IUnknown members excepted); this template supplies the rest:
//
//   - IUnknown with aggregation. Every object has a non-delegating unknown
//     (`inner_`) that owns the reference count and answers QueryInterface
//     for IUnknown, IDispatch and the dual interface. The IUnknown methods
//     of the dual interface delegate to the controlling unknown: the outer
//     object when aggregated, else the object's own inner unknown. So the
//     identity (QueryInterface for IUnknown) of a plain object is `inner_`,
//     and that of an aggregated one is the outer object's. The further
//     interfaces are answered the same way. A further base may also be an
//     interface group (it has `IUnknown* FindInterface(REFIID)`, as the
//     control machinery of ComControl.h does): it then answers for the
//     interfaces it implements itself.
//   - IDispatch served from the module's type library through ITypeInfo, so
//     names, DISPIDs and argument coercion are exactly the type library's.
//     The answer for IID_IDispatch is the dual interface itself.
//   - A module lock held for the object's lifetime.
//
// The reference count is a plain counter: objects live in one apartment.
// Every method is noexcept: nothing may unwind into a COM caller.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <new>

#include "com/ModuleLock.h"
#include "com/TypeInfoCache.h"

template <class Shell, class Dual, class... Others>
class ComObject : public Dual, public Others... {
 public:
  // Creates an object, aggregated when `outer` is given (the class object
  // has checked that `iid` is then IID_IUnknown), and answers
  // QueryInterface for `iid`; a failed query destroys the new object.
  static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept {
    Shell* object = new (std::nothrow) Shell();
    if (object == nullptr) return E_OUTOFMEMORY;
    if (outer != nullptr) object->outer_ = outer;
    IUnknown* inner = &object->inner_;
    inner->AddRef();  // the creation reference
    const HRESULT hr = inner->QueryInterface(iid, out);
    inner->Release();
    return hr;
  }

  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  // IUnknown of the dual interface: the controlling unknown answers.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    return outer_->QueryInterface(iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return outer_->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return outer_->Release(); }

  // IDispatch.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) noexcept override {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) noexcept override {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    const HRESULT hr = typeInfo_.Get(__uuidof(Dual), info);
    if (SUCCEEDED(hr)) (*info)->AddRef();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) noexcept override {
    if (names == nullptr || ids == nullptr) return E_POINTER;
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* info = nullptr;
    const HRESULT hr = typeInfo_.Get(__uuidof(Dual), &info);
    if (FAILED(hr)) return hr;
    return info->GetIDsOfNames(names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception,
                                   UINT* argumentError) noexcept override {
    if (params == nullptr) return E_POINTER;
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* info = nullptr;
    const HRESULT hr = typeInfo_.Get(__uuidof(Dual), &info);
    if (FAILED(hr)) return hr;
    return info->Invoke(static_cast<Dual*>(this), member, flags, params, result, exception,
                        argumentError);
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  // The object's own IUnknown, which never delegates.
  class InnerUnknown : public IUnknown {
   public:
    explicit InnerUnknown(ComObject* owner) : owner_(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
      if (out == nullptr) return E_POINTER;
      if (IsEqualIID(iid, IID_IUnknown)) {
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
      }
      if (IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, __uuidof(Dual))) {
        Dual* dual = static_cast<Dual*>(owner_);
        *out = dual;
        dual->AddRef();  // through the controlling unknown
        return S_OK;
      }
      if ((... || Answer<Others>(iid, out))) return S_OK;
      *out = nullptr;
      return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++owner_->references_; }
    ULONG STDMETHODCALLTYPE Release() noexcept override {
      const ULONG remaining = --owner_->references_;
      if (remaining == 0) {
        // Pinned, so that a destructor that passes the object around cannot
        // bring the count to zero a second time.
        owner_->references_ = 1;
        delete owner_;
      }
      return remaining;
    }

   private:
    template <class Base>
    bool Answer(REFIID iid, void** out) {
      // Cast to the base first: each base has its own address.
      Base* base = static_cast<Base*>(owner_);
      IUnknown* answer = nullptr;
      if constexpr (requires { base->FindInterface(iid); }) {
        answer = base->FindInterface(iid);
      } else if (IsEqualIID(iid, __uuidof(Base))) {
        answer = base;
      }
      if (answer == nullptr) return false;
      *out = answer;
      answer->AddRef();  // through the controlling unknown
      return true;
    }

    ComObject* owner_;
  };

  InnerUnknown inner_{this};
  IUnknown* outer_ = &inner_;
  ULONG references_ = 0;
  ModuleLock moduleLock_;

  static inline TypeInfoCache typeInfo_;
};
