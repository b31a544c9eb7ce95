// ScopedHandle: the library's one holder of a handle. It owns one handle and
// closes it when it goes out of scope. The traits give the handle type, its
// invalid value and how to close it, and each handle kind is an alias of the
// template with its traits: ScopedFile (os/ScopedFile.h), ScopedRegistryKey
// (os/Registry.h), ScopedProvider (os/CryptoProviders.h), and above the seam
// ScopedHkey and ScopedSafeArray (com/).
//
// Vocabulary shared by all holders: Get, Reset, Receive (for an
// out-parameter; the holder must be empty) and Detach. Closing keeps the
// thread's last error, because an error text is often read after the
// cleanup of the call that failed.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "os/Os.h"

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
      const uint32_t lastError = qv::os::LastError();
      Traits::Close(handle_);
      qv::os::SetLastError(lastError);
    }
    handle_ = handle;
  }
  Handle* Receive() {
    if (IsValid()) {
      // A broken invariant of the caller: the handle held would leak.
      std::fputs("QuorvelUtil: fatal: ScopedHandle::Receive on a holder that owns a handle\n", stderr);
      std::abort();
    }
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
