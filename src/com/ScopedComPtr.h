// ScopedComPtr: owns one reference to a COM interface and releases it when
// it goes out of scope.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "core/Memory.h"

template <class Interface>
class ScopedComPtr {
 public:
  ScopedComPtr() = default;
  // Takes over a reference the caller already owns.
  explicit ScopedComPtr(Interface* pointer) : pointer_(pointer) {}
  ScopedComPtr(const ScopedComPtr&) = delete;
  ScopedComPtr& operator=(const ScopedComPtr&) = delete;
  // Moving hands the reference over.
  ScopedComPtr(ScopedComPtr&& other) noexcept : pointer_(other.Detach()) {}
  ScopedComPtr& operator=(ScopedComPtr&& other) noexcept {
    if (this != &other) Reset(other.Detach());
    return *this;
  }
  ~ScopedComPtr() { Reset(); }

  Interface* Get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }

  void Reset(Interface* pointer = nullptr) {
    if (pointer_ != nullptr) pointer_->Release();
    pointer_ = pointer;
  }
  Interface** Receive() {
    if (pointer_ != nullptr) QvFatal("ScopedComPtr::Receive on a holder that owns a reference");
    return &pointer_;
  }
  // For QueryInterface-style out-parameters typed void**.
  void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }
  Interface* Detach() {
    Interface* pointer = pointer_;
    pointer_ = nullptr;
    return pointer;
  }

 private:
  Interface* pointer_ = nullptr;
};
