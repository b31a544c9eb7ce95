// ScopedHandle: owns one Windows handle and closes it when it goes out of
// scope. The traits give the handle type, its invalid value and how to
// close it, so one template serves registry keys, file and other handles.
//
// Vocabulary shared by all holders of this folder: Get, Reset, Receive
// (for an out-parameter; the holder must be empty) and Detach. Closing keeps
// the thread's last error, because an error text is often read after the
// cleanup of the call that failed.
#pragma once

#include <windows.h>

#include "core/Memory.h"

template <class Traits>
class ScopedHandle {
 public:
  using Handle = typename Traits::Handle;

  ScopedHandle() = default;
  explicit ScopedHandle(Handle handle) : handle_(handle) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() { Reset(); }

  Handle Get() const { return handle_; }
  bool IsValid() const { return handle_ != Traits::Invalid(); }

  void Reset(Handle handle = Traits::Invalid()) {
    if (IsValid()) {
      const DWORD lastError = GetLastError();
      Traits::Close(handle_);
      SetLastError(lastError);
    }
    handle_ = handle;
  }
  Handle* Receive() {
    if (IsValid()) QvFatal("ScopedHandle::Receive on a holder that owns a handle");
    return &handle_;
  }
  Handle Detach() {
    Handle handle = handle_;
    handle_ = Traits::Invalid();
    return handle;
  }

 private:
  Handle handle_ = Traits::Invalid();
};

struct HkeyTraits {
  using Handle = HKEY;
  static HKEY Invalid() { return nullptr; }
  static void Close(HKEY key) { RegCloseKey(key); }
};
using ScopedHkey = ScopedHandle<HkeyTraits>;
