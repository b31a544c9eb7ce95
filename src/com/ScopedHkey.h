// ScopedHkey: owns one Windows registry key (HKEY) and closes it when it
// goes out of scope (a ScopedHandle whose handle is the HKEY).
#pragma once

#include <windows.h>

#include "os/ScopedHandle.h"

struct HkeyTraits {
  using Handle = HKEY;
  static HKEY Invalid() { return nullptr; }
  static void Close(HKEY key) { RegCloseKey(key); }
};
using ScopedHkey = ScopedHandle<HkeyTraits>;
