// SystemDirectories: the current directory and the directory for temporary
// files, as the platform names them. Outside the Windows 95 family the wide
// call is asked first; when it fails, or on that family, the 8-bit one.
// Names of any length are read (the platform is asked again with the room
// it says it needs). When both calls fail the result is empty.
#pragma once

#include "charset/XString.h"

class SystemDirectories {
 public:
  // Without a trailing separator on Windows.
  static void GetCurrentDir(XString& out);
  // As the platform gives it, normally with a trailing separator.
  static void GetTempDir(XString& out);
};
