// WindowsVersion: tells whether the system is one of the Windows 95 family
// (platform identifier 1), where the file functions must use the 8-bit
// platform calls instead of the UTF-16 ones.
//
// The version record is read once, at construction; callers make a new
// object for each decision. When the platform refuses the query, or has no
// version query at all (POSIX), the record stays cleared except for its
// size and every test answers false.
#pragma once

#include "os/Os.h"

class WindowsVersion {
 public:
  WindowsVersion();
  virtual ~WindowsVersion() = default;

  bool IsWin95() const;  // platform 1, minor version 0
  bool IsWin98() const;  // platform 1, minor version 10
  bool IsWinMe() const;  // platform 1, minor version 90
  bool IsWin9x() const;  // any of the three

 private:
  bool IsWindows95Family(uint32_t minorVersion) const;

  qv::os::VersionRecord record_;
};
