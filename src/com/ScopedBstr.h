// ScopedBstr: owns one BSTR and frees it when it goes out of scope. A null
// BSTR is a valid empty string; the length always comes from SysStringLen,
// never from wcslen, since a BSTR may hold NULs.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "core/Memory.h"

class ScopedBstr {
 public:
  ScopedBstr() = default;
  // A copy of the text.
  explicit ScopedBstr(const OLECHAR* text) : bstr_(SysAllocString(text)) {}
  ScopedBstr(const ScopedBstr&) = delete;
  ScopedBstr& operator=(const ScopedBstr&) = delete;
  ~ScopedBstr() { SysFreeString(bstr_); }

  BSTR Get() const { return bstr_; }
  UINT Length() const { return SysStringLen(bstr_); }

  void Reset(BSTR bstr = nullptr) {
    SysFreeString(bstr_);
    bstr_ = bstr;
  }
  BSTR* Receive() {
    if (bstr_ != nullptr) QvFatal("ScopedBstr::Receive on a holder that owns a string");
    return &bstr_;
  }
  BSTR Detach() {
    BSTR bstr = bstr_;
    bstr_ = nullptr;
    return bstr;
  }

 private:
  BSTR bstr_ = nullptr;
};
