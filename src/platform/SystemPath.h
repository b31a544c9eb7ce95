// SystemPath: file names between the library's XString and the form the
// platform's file calls take and give (qv::os::NativeName).
//
// Windows' wide calls get the UTF-16 form unit for unit, its 8-bit calls
// the ANSI form. POSIX gets real UTF-8 made from the UTF-16 form: a
// surrogate pair becomes one four-byte sequence (the library's own UTF-8
// writes each surrogate as three bytes, which is not a name the kernel and
// other programs agree on). POSIX names need not be UTF-8 at all, so names
// coming back are decoded with every byte that is not part of a valid
// sequence kept as the unit U+DC00 + byte, which the encoder turns back
// into that byte: such a name reaches the kernel again exactly as it came.
#pragma once

#include <string>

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

  // The two halves of the POSIX name coding, described above.
  static void Utf16ToSystemUtf8(const char16_t* units, std::string& out);
  static void SystemUtf8ToUtf16(const std::string& bytes, std::u16string& out);
};
