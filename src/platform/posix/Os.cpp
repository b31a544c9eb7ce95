// POSIX backend of the platform seam (Linux, glibc).
//
// The last error is errno. Message texts come from the GNU strerror_r, which
// may answer with a static string rather than the buffer it is given, so the
// text is copied from its result, never from the buffer. glibc invents
// "Unknown error N" for a code it has no message for; strerrorname_np tells
// those codes apart without comparing (possibly translated) texts.
// There is no version query here: QueryVersion leaves the record alone and
// answers false, so every Windows-version test says no.
#include "platform/Os.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

namespace qv::os {

uint32_t LastError() { return static_cast<uint32_t>(errno); }

void SetLastError(uint32_t code) { errno = static_cast<int>(code); }

bool SystemMessageText(uint32_t code, std::string& text) {
  if (code > INT_MAX) return false;
  const int saved = errno;  // asking for a text never changes the last error
  const int errnum = static_cast<int>(code);
  const bool known = strerrorname_np(errnum) != nullptr;
  if (known) {
    char buffer[256];
    text = strerror_r(errnum, buffer, sizeof buffer);
  }
  errno = saved;
  return known;
}

namespace {

timespec ClockNow(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return now;
}

}  // namespace

uint64_t CalendarTimeSeconds() {
  return static_cast<uint64_t>(ClockNow(CLOCK_REALTIME).tv_sec);
}

uint32_t TickCountMs() {
  // Wraps every 49.7 days, as GetTickCount does.
  const timespec now = ClockNow(CLOCK_MONOTONIC);
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                      static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

bool QueryVersion(VersionRecord& record) {
  if (!TestHooks().overrideVersion) return false;
  record = TestHooks().version;
  return true;
}

Hooks& TestHooks() {
  static Hooks hooks;
  return hooks;
}

}  // namespace qv::os
