// A scriptable object for tests, built on the real IDispatch on Windows and
// on the portable one natively. It counts references but never deletes
// itself (tests keep it on the stack and check the count), records how it
// was last invoked, and serves DISPID 0 from a VARIANT it owns, or answers
// with itself, or fails.
#pragma once

#include "automation/Automation.h"

namespace qvtest {

class TestDispatch final : public IDispatch {
 public:
  TestDispatch() { VariantInit(&value_); }
  ~TestDispatch() { VariantClear(&value_); }
  TestDispatch(const TestDispatch&) = delete;
  TestDispatch& operator=(const TestDispatch&) = delete;

  // Takes over `value` (the object then owns what it holds).
  void SetDefaultValue(const VARIANT& value) {
    VariantClear(&value_);
    value_ = value;
  }
  // The default value becomes this object itself, with a new reference.
  void ReturnSelf() { returnSelf_ = true; }
  void FailWith(HRESULT result) { failure_ = result; }

  ULONG References() const { return references_; }
  int Invocations() const { return invocations_; }

  struct Call {
    DISPID member = DISPID_UNKNOWN;
    bool nullInterfaceId = false;
    LCID locale = 0;
    WORD flags = 0;
    UINT arguments = 0;
  };
  const Call& LastCall() const { return lastCall_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch)) {
      *ppvObject = nullptr;
      return E_NOINTERFACE;
    }
    *ppvObject = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
    *pctinfo = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
    *ppTInfo = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO*,
                                   UINT*) override {
    ++invocations_;
    lastCall_ = {dispIdMember, IsEqualIID(riid, IID_NULL), lcid, wFlags,
                 pDispParams ? pDispParams->cArgs : 0};
    if (FAILED(failure_)) return failure_;
    if (dispIdMember != DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
    if (!pVarResult) return S_OK;
    if (!returnSelf_) return VariantCopy(pVarResult, &value_);
    AddRef();
    pVarResult->vt = VT_DISPATCH;
    pVarResult->pdispVal = this;
    return S_OK;
  }

 private:
  VARIANT value_;
  bool returnSelf_ = false;
  HRESULT failure_ = S_OK;
  ULONG references_ = 1;  // the creating test's
  int invocations_ = 0;
  Call lastCall_;
};

}  // namespace qvtest
