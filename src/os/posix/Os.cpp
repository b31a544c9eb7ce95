// POSIX backend of the platform seam (Linux, glibc).
//
// The last error is errno. Message texts come from the GNU strerror_r, which
// may answer with a static string rather than the buffer it is given, so the
// text is copied from its result, never from the buffer. glibc invents
// "Unknown error N" for a code it has no message for; strerrorname_np tells
// those codes apart without comparing (possibly translated) texts.
// There is no version query here: QueryVersion leaves the record alone and
// answers false, so every Windows-version test says no. The ANSI code page
// is what QUORVEL_ACP says, standing in for the system setting GetACP reads.
#include "os/Os.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/mman.h>
#include <unistd.h>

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

LocalTime LocalTimeNow() {
  const timespec now = ClockNow(CLOCK_REALTIME);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  LocalTime time{};
  time.year = static_cast<uint16_t>(local.tm_year + 1900);
  time.month = static_cast<uint16_t>(local.tm_mon + 1);
  time.dayOfWeek = static_cast<uint16_t>(local.tm_wday);
  time.day = static_cast<uint16_t>(local.tm_mday);
  time.hour = static_cast<uint16_t>(local.tm_hour);
  time.minute = static_cast<uint16_t>(local.tm_min);
  // A leap second (tm_sec 60) is folded into 59, as SYSTEMTIME knows none.
  time.second = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  time.millisecond = static_cast<uint16_t>(now.tv_nsec / 1000000);
  return time;
}

namespace {

constexpr uint32_t kDefaultAnsiCodePage = 1252;

// QUORVEL_ACP as a decimal number that fits 32 bits; anything else (an empty
// text, signs, spaces, other characters) is not a code page number.
bool ParseCodePage(const char* text, uint32_t& codePage) {
  if (*text == 0) return false;
  uint64_t value = 0;
  for (const char* p = text; *p != 0; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value > UINT32_MAX) return false;
  }
  codePage = static_cast<uint32_t>(value);
  return true;
}

uint32_t ConfiguredAnsiCodePage() {
  const char* text = std::getenv("QUORVEL_ACP");
  if (text == nullptr) return kDefaultAnsiCodePage;
  uint32_t codePage = 0;
  if (ParseCodePage(text, codePage)) return codePage;
  std::fprintf(stderr, "quorvel: QUORVEL_ACP=\"%s\" is not a code page number; using %u\n", text,
               static_cast<unsigned>(kDefaultAnsiCodePage));
  return kDefaultAnsiCodePage;
}

}  // namespace

uint32_t AnsiCodePage() {
  if (TestHooks().overrideAnsiCodePage) return TestHooks().ansiCodePage;
  // Read once: conversions ask at every call, and getenv is not free (nor
  // safe against a concurrent setenv).
  static const uint32_t configured = ConfiguredAnsiCodePage();
  return configured;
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

void AdviseLargeBlock(void* block, size_t bytes) {
  // madvise wants page-aligned ranges: advise the whole pages inside the block.
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
  if (end <= first) return;
  const int saved = errno;
  madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
  errno = saved;
}

}  // namespace qv::os
