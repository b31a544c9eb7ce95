// Win32 backend of the platform seam.
//
// NOTE: FormatMessageA fails (returns 0, last error 317) for a code that has
// no message, and Wine's texts are short and not Windows' own, so callers
// must not depend on the wording. The text is returned as the system gives
// it, trailing "\r\n" included; StringBuffer trims what it appends.
// Asking for a text leaves the thread's last error as it was, because the
// error being described is usually still wanted afterwards.
#include "os/Os.h"

#include <windows.h>

#include <cstring>
#include <ctime>

namespace qv::os {

uint32_t LastError() { return ::GetLastError(); }

void SetLastError(uint32_t code) { ::SetLastError(code); }

bool SystemMessageText(uint32_t code, std::string& text) {
  const DWORD saved = ::GetLastError();
  char* message = nullptr;
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                      FORMAT_MESSAGE_ALLOCATE_BUFFER;
  // With ALLOCATE_BUFFER the buffer argument receives the allocated block.
  const DWORD length =
      ::FormatMessageA(flags, nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                       reinterpret_cast<char*>(&message), 0, nullptr);
  if (length != 0) text.assign(message, length);
  if (message != nullptr) ::LocalFree(message);
  ::SetLastError(saved);
  return length != 0;
}

uint64_t CalendarTimeSeconds() { return static_cast<uint64_t>(std::time(nullptr)); }

uint32_t TickCountMs() { return ::GetTickCount(); }

// The Windows heap offers no huge-page hint for its blocks.
void AdviseLargeBlock(void*, size_t) {}

LocalTime LocalTimeNow() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return LocalTime{now.wYear, now.wMonth,  now.wDayOfWeek, now.wDay,
                   now.wHour, now.wMinute, now.wSecond,    now.wMilliseconds};
}

namespace {

void CopyVersion(const OSVERSIONINFOA& info, VersionRecord& record) {
  record.structSize = info.dwOSVersionInfoSize;
  record.majorVersion = info.dwMajorVersion;
  record.minorVersion = info.dwMinorVersion;
  record.buildNumber = info.dwBuildNumber;
  record.platformId = info.dwPlatformId;
  static_assert(sizeof record.servicePack == sizeof info.szCSDVersion);
  std::memcpy(record.servicePack, info.szCSDVersion, sizeof record.servicePack);
}

}  // namespace

uint32_t AnsiCodePage() {
  if (TestHooks().overrideAnsiCodePage) return TestHooks().ansiCodePage;
  return ::GetACP();
}

bool QueryVersion(VersionRecord& record) {
  if (TestHooks().overrideVersion) {
    record = TestHooks().version;
    return true;
  }
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!::GetVersionExA(&info)) return false;
  CopyVersion(info, record);
  return true;
}

Hooks& TestHooks() {
  static Hooks hooks;
  return hooks;
}

}  // namespace qv::os
