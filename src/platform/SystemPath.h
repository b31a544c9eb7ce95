// SystemPath: file names between the library's XString and the form the
// platform's file calls take and give (qv::os::NativeName).
//
// Windows' wide calls get the UTF-16 form unit for unit, its 8-bit calls
// the ANSI form. POSIX gets real UTF-8 made from the UTF-16 form, and names
// coming back are decoded so that they reach the kernel again exactly as
// they came, whether or not they are UTF-8 (SystemUtf8).
#pragma once

#include "charset/XString.h"
#include "os/Os.h"

class SystemPath {
 public:
  // The name in the form the platform takes for its 8-bit or wide calls.
  // Callers refuse names that HoldsNul first: the forms end at a U+0000.
  static void ForSystem(XString& name, bool eightBit, qv::os::NativeName& out);
  // Sets `out` to a name the platform gave (an empty one clears it).
  static void ToXString(const qv::os::NativeName& name, XString& out);
  // Whether the text holds a U+0000 unit, which would cut the name the
  // platform sees.
  static bool HoldsNul(XString& name);
};
