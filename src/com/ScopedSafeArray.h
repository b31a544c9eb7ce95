// ScopedSafeArray: owns one SAFEARRAY and destroys it when it goes out of
// scope (a ScopedHandle whose handle is the array descriptor).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "os/ScopedHandle.h"

struct SafeArrayTraits {
  using Handle = SAFEARRAY*;
  static SAFEARRAY* Invalid() { return nullptr; }
  static void Close(SAFEARRAY* array) { SafeArrayDestroy(array); }
};
using ScopedSafeArray = ScopedHandle<SafeArrayTraits>;
