// QV_Registry: the library's one registry layout, string values kept under
// HKEY_LOCAL_MACHINE\Software\<company>\<product>, over the registry seam
// (os/Registry.h: the real registry on Windows, the SQLite store on POSIX).
//
// Keys are opened with the object's access mask (KEY_ALL_ACCESS, or
// KEY_QUERY_VALUE during ReadAppValue), and the company and product levels
// are made, with KEY_READ | KEY_WRITE, when they cannot be opened. Names are
// ANSI text, given to the platform in its form (RegistryNames): an empty
// name opens the parent key itself, and a "\" inside one descends. Every key opened here is closed before the
// operation returns, except a key handed to the caller, who closes it.
//
// Records, when a log is given (none are made otherwise):
//   Software cannot be opened         error "Failed to open HKEY_LOCAL_MACHINE/Software"
//   company key cannot be opened      error "Failed to open company key", data "companyName"
//   company neither opened nor made   error "Failed to open or create Quorvel company registry key"
//   product neither opened nor made   error "Failed to open or create Quorvel product registry key",
//                                     data "product"
//   value cannot be read              data "RegistryQueryError" (the system's text), data "ValueName"
// A missing company key is tried three times (open, open again inside the
// create, then the creation), so its two records appear twice.
//
// ReadString hands out exactly the bytes the read delivered, terminated by
// one 0 byte it adds: a value stored without a terminator (REG_DWORD,
// REG_BINARY, a REG_SZ without its NUL) never lets a reader run past it.
// When the value grows between the size query and the read, the size is
// asked once more and the read repeated; a second failure is a failed read.
//
// On POSIX, ReadAppValue and WriteAppValue each run as one transaction of
// the store, so a setting and the keys made for it land together.
#pragma once

#include <cstdint>

#include "core/StringBuffer.h"
#include "log/LogBase.h"
#include "os/Registry.h"

class QV_Registry {
 public:
  QV_Registry() = default;
  QV_Registry(const QV_Registry&) = delete;
  QV_Registry& operator=(const QV_Registry&) = delete;
  virtual ~QV_Registry() = default;

  // The keys below: open ones the caller closes, or kNoRegistryKey.
  qv::os::RegistryKey OpenCompanyKey(const char* company, LogBase* log);
  qv::os::RegistryKey CreateCompanyKey(const char* company, LogBase* log);
  qv::os::RegistryKey OpenProductKey(qv::os::RegistryKey companyKey, const char* product);
  qv::os::RegistryKey CreateProductKey(qv::os::RegistryKey companyKey, const char* product);
  qv::os::RegistryKey OpenAppKey(const char* company, const char* product, LogBase* log);

  // Writes the text and its terminating NUL as a REG_SZ value: 0 when the
  // platform took it, -1 otherwise.
  int WriteString(qv::os::RegistryKey key, const char* valueName, const char* text);
  // The value's bytes, whatever its type, in a new buffer the caller owns;
  // null for a value of size 0 (nothing recorded) or one that cannot be
  // read (recorded). A value too large for the memory at hand gives an
  // empty buffer that has given up (StringBuffer::HasGivenUp; recorded as
  // "Not enough memory").
  StringBuffer* ReadString(qv::os::RegistryKey key, const char* valueName, LogBase* log);

  // Appends the setting's text, up to its first 0 byte, to `out` (which is
  // not cleared first); false when there is no key or no value. A value
  // that cannot be held makes `out` give up, which it must be set to do
  // (StringBuffer::SetGivesUpBeyondLimit); false then too.
  bool ReadAppValue(const char* company, const char* product, const char* valueName, StringBuffer& out,
                    LogBase* log);
  bool WriteAppValue(const char* company, const char* product, const char* valueName, const char* text,
                     LogBase* log);

 private:
  // ReadString's answer for a value of `bytes` that cannot be held.
  static StringBuffer* Unheld(uint64_t bytes, LogBase* log);
  qv::os::RegistryKey OpenSoftwareKey();
  static void LogReadFailure(uint32_t error, const char* valueName, LogBase* log);

  uint32_t access_ = qv::os::kKeyAllAccess;
};
