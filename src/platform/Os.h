// The platform seam: every operating-system call the library makes goes
// through these functions, implemented once in platform/posix and once in
// platform/win32. Nothing above this header includes a system header.
//
// Test hooks (Hooks()) let a test replace the answers that differ between
// machines, so that every path can be exercised natively as well.
#pragma once

#include <cstdint>
#include <string>

namespace qv::os {

// The calling thread's last system error code (GetLastError / errno).
uint32_t LastError();
void SetLastError(uint32_t code);

// The system's message text for an error code, in the default language
// (FormatMessageA on Windows, strerror_r on POSIX). False when the system
// has no text for the code.
bool SystemMessageText(uint32_t code, std::string& text);

// Calendar time in whole seconds since 1970, and a millisecond tick count.
uint64_t CalendarTimeSeconds();
uint32_t TickCountMs();

// The platform's version record (OSVERSIONINFOA's fields).
struct VersionRecord {
  uint32_t structSize;
  uint32_t majorVersion;
  uint32_t minorVersion;
  uint32_t buildNumber;
  uint32_t platformId;
  char servicePack[128];
};
// Fills the record; false (record left cleared) when the platform refuses
// or has no version query.
bool QueryVersion(VersionRecord& record);

struct Hooks {
  // When set, QueryVersion answers with `version` instead of asking.
  bool overrideVersion = false;
  VersionRecord version{};
};
Hooks& TestHooks();

}  // namespace qv::os
