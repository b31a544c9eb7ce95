// RegistryNames: key and value names between the ANSI code page, in which
// the library's callers hold them, and the form the registry seam takes
// (os::RegistryNameForm: the ANSI code page itself on Windows, whose
// registry converts names as it compares them; UTF-8 on POSIX, whose store
// compares names by their UTF-16 form).
#pragma once

#include <string>

class RegistryNames {
 public:
  // The name in the seam's form; null is the empty name. Prepares the
  // store first (Prepare).
  static std::string ForSeam(const char* ansi);
  // Gives the POSIX store the decoder for the ANSI names of a store of an
  // earlier version (os::SetRegistryNameDecoder); every way into the
  // registry calls it before its first call. Windows: nothing to do.
  static void Prepare();
};
