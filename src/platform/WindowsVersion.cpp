/*
 * Reads the platform's version record at construction and classifies the system by its platform
 * and minor version numbers.
 */
#include "platform/WindowsVersion.h"

namespace {

// VER_PLATFORM_WIN32_WINDOWS: Windows 95, 98 and Me.
constexpr uint32_t kPlatformWindows95Family = 1;

}  // namespace

static_assert(sizeof(qv::os::VersionRecord) == 148, "laid out as OSVERSIONINFOA");

WindowsVersion::WindowsVersion() : record_{} {
  // Set before the query, because Windows uses this size to tell which record layout it was given.
  record_.structSize = sizeof record_;
  qv::os::QueryVersion(record_);
}

bool WindowsVersion::IsWindows95Family(uint32_t minorVersion) const {
  // The minor number alone is not enough: Windows 2000 is version 5.0 and has minor 0 too.
  return record_.platformId == kPlatformWindows95Family && record_.minorVersion == minorVersion;
}

bool WindowsVersion::IsWin95() const { return IsWindows95Family(0); }
bool WindowsVersion::IsWin98() const { return IsWindows95Family(10); }
bool WindowsVersion::IsWinMe() const { return IsWindows95Family(90); }
bool WindowsVersion::IsWin9x() const { return IsWin95() || IsWin98() || IsWinMe(); }
