// The platform seam: every operating-system call the library makes goes
// through these functions, implemented once in os/posix and once in
// os/win32. The layers above call the system only through the seam: no
// portable layer includes an operating-system header, and <windows.h> is
// included only by the Win32 backend, by the COM layer, and by
// automation/Automation.h in the Windows build, where BSTR, VARIANT and
// SAFEARRAY are OLE Automation's own.
//
// Test hooks (TestHooks(), the one table for the whole seam) let a test
// replace the answers that differ between machines, so that every path can
// be exercised natively as well.
#pragma once

#include <cstddef>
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

// A hint that a large heap block is about to be written: where the system
// can, it backs the block with huge pages, so that filling a fresh
// multi-megabyte block costs a few page faults instead of thousands. The
// thread's last error is left as it was.
void AdviseLargeBlock(void* block, size_t bytes);

// The local date and time, field for field as Win32's SYSTEMTIME: month
// 1-12, day of week 0 (Sunday) to 6, day 1-31, millisecond 0-999.
struct LocalTime {
  uint16_t year;
  uint16_t month;
  uint16_t dayOfWeek;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t millisecond;
};
LocalTime LocalTimeNow();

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

// The system's ANSI code page, asked afresh by every conversion that needs
// it. Windows: GetACP. POSIX: the number in the environment variable
// QUORVEL_ACP, read once per process (later changes to the environment are
// not seen); 1252 when it is unset, and 1252 with one warning on stderr when
// it is not a decimal number. Whether the number is a code page the
// conversion engine supports is for the engine to decide.
uint32_t AnsiCodePage();

// ---- Files ----
//
// Both backends report file failures in Win32 numbering, so that the file
// layer decides alike everywhere (which errors are retried, which mean that
// a name is taken), while the message text comes from the backend's own
// code: FormatMessageA of the same number on Windows, strerror_r of the
// errno on POSIX. Both numbers are taken at once after the failing call.
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorPathNotFound = 3;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorReadFault = 30;
inline constexpr uint32_t kErrorSharingViolation = 32;
inline constexpr uint32_t kErrorFileExists = 80;
inline constexpr uint32_t kErrorDiskFull = 112;
inline constexpr uint32_t kErrorInvalidName = 123;
inline constexpr uint32_t kErrorAlreadyExists = 183;
inline constexpr uint32_t kErrorFilenameTooLong = 206;
inline constexpr uint32_t kErrorFileTooLarge = 223;

struct FileError {
  uint32_t code = 0;        // Win32 numbering
  uint32_t systemCode = 0;  // for SystemMessageText: GetLastError / errno
};
// A failure that the file layer finds itself (a name it refuses, a file too
// large), with this backend's code for its message text.
FileError FileErrorFor(uint32_t code);

// The one test for errors that another process causes by holding a file
// with a sharing mode that excludes ours; such opens are tried again.
inline bool IsRetryableOpenError(const FileError& error) { return error.code == kErrorSharingViolation; }
// Whether an exclusive create failed because the name is taken.
inline bool IsNameTaken(const FileError& error) {
  return error.code == kErrorFileExists || error.code == kErrorAlreadyExists;
}

// The form in which a backend takes and gives names: Windows' 8-bit calls
// use the ANSI code page and its wide calls UTF-16; POSIX uses real UTF-8
// (four-byte sequences for characters beyond U+FFFF) for both.
enum class NameForm { kAnsi, kWide, kUtf8 };
NameForm FileNameForm(bool eightBit);
// A name in one form: `narrow` holds kAnsi and kUtf8 text, `wide` kWide.
struct NativeName {
  NameForm form = NameForm::kUtf8;
  std::string narrow;
  std::u16string wide;
};

// Whether absolute paths begin with a drive letter ("C:\dir") rather than
// with "/".
bool PathsHaveDriveLetters();

// An open file: a HANDLE on Windows, a descriptor on POSIX.
using FileHandle = intptr_t;
inline constexpr FileHandle kInvalidFile = -1;

enum class Access { kRead, kWrite };
// What others may do with the file while it is open.
enum class Sharing { kNone, kRead };
// kCreateAlways creates or truncates; kCreateNew fails with a taken-name
// error when anything, a symbolic link included, has the name (the file is
// then created readable by its owner alone on POSIX).
enum class Creation { kOpenExisting, kCreateAlways, kCreateNew };

// POSIX emulates sharing with flock: a reader that lets others read takes a
// shared lock, one that shares nothing an exclusive lock, both without
// waiting, and a conflict is reported as kErrorSharingViolation. A writer
// truncates only once it holds its lock. Directories are refused with
// kErrorAccessDenied, as Windows refuses them.
FileHandle OpenFile(const NativeName& name, Access access, Sharing sharing, Creation creation,
                    FileError& error);
// Closes the file unless it is kInvalidFile; the thread's last error stays
// as it was, because the failure being reported is usually still wanted.
void CloseFile(FileHandle file);
// The whole 64-bit size.
bool FileSize(FileHandle file, uint64_t& size, FileError& error);
// Reads until `count` bytes have arrived or the file ends; `received` says
// how many did. False on a failed call (the bytes before it are kept).
bool ReadFile(FileHandle file, void* into, uint32_t count, uint32_t& received, FileError& error);
// Writes all `count` bytes; `written` says how many were written.
bool WriteFile(FileHandle file, const void* bytes, uint32_t count, uint32_t& written,
               FileError& error);
void SleepMs(uint32_t milliseconds);

// The current directory (Windows: no trailing backslash) and the directory
// for temporary files (with a trailing separator: GetTempPath's answer on
// Windows, $TMPDIR or else /tmp on POSIX), read whatever their length.
// `eightBit` picks Windows' 8-bit call; POSIX has one form.
bool CurrentDirectory(bool eightBit, NativeName& out);
bool TempDirectory(bool eightBit, NativeName& out);

// The seam's one table of test hooks: every answer a test may replace, for
// files, the registry and the crypto providers alike. Tests change it
// through a scope that puts it back (tests/support/HooksScope.h); the
// backends only read it, and the failures it forces come from one place
// (the portable front of the file calls, os/Files.cpp).
struct Hooks {
  // When set, QueryVersion answers with `version` instead of asking.
  bool overrideVersion = false;
  VersionRecord version{};
  // When set, AnsiCodePage answers `ansiCodePage` instead of asking.
  bool overrideAnsiCodePage = false;
  uint32_t ansiCodePage = 1252;

  // Files. How often an open that met a sharing violation is tried again,
  // and the pause before each new try.
  uint32_t openRetries = 3;
  uint32_t openRetryDelayMs = 50;
  // Each count makes that many of the next calls fail as the system would,
  // without asking it: opens with a sharing violation, reads with a read
  // fault, writes with a full disk.
  uint32_t forcedSharingViolations = 0;
  uint32_t forcedReadFaults = 0;
  uint32_t forcedWriteFaults = 0;
  // When set, a read delivers at most `readLimit` bytes, as from a file that
  // shrank after its size was taken.
  bool limitReads = false;
  uint32_t readLimit = 0;

  // The registry (os/Registry.h). POSIX: the store file to use instead of
  // the configured ones, for both roots (as when QUORVEL_REGISTRY is
  // unset)...
  std::string registryStorePath;
  // ... or, when this is set too, for HKEY_LOCAL_MACHINE only, this one
  // being the user's own store (as when QUORVEL_REGISTRY is set).
  std::string registryUserStorePath;
  // POSIX: keys of this name (any case, at any level) refuse every open and
  // create with kErrorAccessDenied, as a key with an empty DACL does.
  std::string deniedKeyName;
  // Called before a query copies a value's data into a caller's buffer
  // (after any size query), so that a test can change the value in between.
  void (*beforeValueRead)(void* context) = nullptr;
  void* beforeValueReadContext = nullptr;

  // The crypto providers (os/CryptoProviders.h), POSIX. When set, the
  // provider definitions are read from the file `providerDefinitions` names
  // (as from QUORVEL_CSP_DEFINITIONS), or are the built-in ones when it is
  // empty, whatever the environment says.
  bool overrideProviderDefinitions = false;
  std::string providerDefinitions;
  // When set, the user whose name the default key container takes, instead
  // of $USER.
  bool overrideUserName = false;
  std::string userName;
};
Hooks& TestHooks();

}  // namespace qv::os
