// The registry part of the platform seam: hierarchical keys holding named,
// typed values, answered as the Windows registry answers its ANSI calls.
//
//   Windows: the real registry (RegOpenKeyExA, RegCreateKeyExA,
//            RegQueryValueExA, RegSetValueExA, ..., RegCloseKey).
//   POSIX:   a store in one SQLite database file (posix/RegistryStore.h
//            says where it lives and how it is kept), with the same keys,
//            names, types, access checks and error numbers.
//
// Names take the form RegistryNameForm() tells: the ANSI code page on
// Windows (the registry's ANSI calls convert them), UTF-8 on POSIX (callers
// holding ANSI text convert it first). Key and value names compare without
// regard to letter case, as the registry compares them: each UTF-16 unit as
// its simple uppercase, so names that differ only in the case of accented,
// Greek or Cyrillic letters are one name, while a sharp s (which has no
// simple uppercase) is not "SS". They keep the case they were created with;
// a "\" in a subkey name descends one level per component ("Co\App"), a
// trailing "\" is ignored, and an empty or null subkey name means the
// parent key itself. Value data are kept byte for byte with their type (a
// REG_SZ stored without its NUL reads back without it).
//
// Every operation answers a Win32 error number, 0 on success:
//   2    (kErrorFileNotFound)    no such key or value
//   5    (kErrorAccessDenied)    the handle lacks the access the call needs,
//                                or the key refuses it
//   6    (kErrorInvalidHandle)   no key handle given
//   161  (kErrorBadPathname)    a subkey name with an empty component
//   234  (kErrorMoreData)       the caller's buffer is too small
//   259  (kErrorNoMoreItems)    enumeration past the last item
//   1018 (kErrorKeyDeleted)     the handle's key was deleted meanwhile
//   and on POSIX the failures of the store itself: 1009 (kErrorBadDb) for a
//   file that is not a registry store, 1306 (kErrorRevisionMismatch) for a
//   store of a newer schema, 170 (kErrorBusy) when another process kept it
//   locked beyond the busy timeout, 1016 (kErrorRegistryIoFailed) for I/O.
// RegistryMessageCode gives the code whose SystemMessageText describes an
// error number, so that records read alike on both platforms.
//
// Access: the mask given to an open or create is what the handle may do.
// Reading and enumerating values needs kKeyQueryValue, writing and deleting
// them kKeySetValue, enumerating subkeys kKeyEnumerateSubKeys. Opening or
// creating below a handle needs no access of the handle itself (the
// registry checks the key's own security, as Windows does).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/Os.h"
#include "os/ScopedHandle.h"

namespace qv::os {

// An open key: an HKEY on Windows, a handle of the store on POSIX.
using RegistryKey = intptr_t;
inline constexpr RegistryKey kNoRegistryKey = 0;

// The predefined keys; their handles are never closed (closing one is
// harmless).
enum class RegistryRoot { kLocalMachine, kCurrentUser };
RegistryKey RegistryRootKey(RegistryRoot root);

// Access rights (REGSAM).
inline constexpr uint32_t kKeyQueryValue = 0x0001;
inline constexpr uint32_t kKeySetValue = 0x0002;
inline constexpr uint32_t kKeyCreateSubKey = 0x0004;
inline constexpr uint32_t kKeyEnumerateSubKeys = 0x0008;
inline constexpr uint32_t kKeyRead = 0x20019;
inline constexpr uint32_t kKeyWrite = 0x20006;
inline constexpr uint32_t kKeyAllAccess = 0xF003F;

// Value types.
inline constexpr uint32_t kRegNone = 0;
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;
inline constexpr uint32_t kRegMultiSz = 7;
inline constexpr uint32_t kRegQword = 11;

// Error numbers beyond those of Os.h.
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorBadPathname = 161;
inline constexpr uint32_t kErrorBusy = 170;
inline constexpr uint32_t kErrorMoreData = 234;
inline constexpr uint32_t kErrorNoMoreItems = 259;
inline constexpr uint32_t kErrorBadDb = 1009;
inline constexpr uint32_t kErrorRegistryIoFailed = 1016;
inline constexpr uint32_t kErrorKeyDeleted = 1018;
inline constexpr uint32_t kErrorRevisionMismatch = 1306;

// The form of every key and value name the calls below take and give.
NameForm RegistryNameForm();

// POSIX: a store written by an earlier version kept most names in the ANSI
// code page of the process that wrote them (only the key containers' were
// UTF-8). When such a store is brought up to date, a name that is not
// UTF-8 is decoded by this function, which the layer holding the code
// pages sets before its first registry call; a name it cannot decode (or
// any, while none is set) keeps its bytes. Windows: nothing.
using RegistryNameDecoder = bool (*)(const std::string& ansi, std::string& utf8);
void SetRegistryNameDecoder(RegistryNameDecoder decoder);

// Opens an existing key (RegOpenKeyExA). `key` is set only on success.
uint32_t OpenRegistryKey(RegistryKey parent, const char* subkey, uint32_t access, RegistryKey& key);
// Opens the key, creating every missing level (RegCreateKeyExA with an
// empty class, options 0 and no security attributes of its own).
// `created`, when given, tells whether the last level was made now.
uint32_t CreateRegistryKey(RegistryKey parent, const char* subkey, uint32_t access, RegistryKey& key,
                           bool* created = nullptr);
// Closes a key that an open or create gave; kNoRegistryKey is ignored.
void CloseRegistryKey(RegistryKey key);

// RegQueryValueExA: with `data` null, `*size` receives the size the data
// need; otherwise `*size` is the buffer's room on the way in and the bytes
// delivered on the way out, and a buffer too small answers kErrorMoreData
// with the size needed. `type`, when given, receives the value's type. A
// null or empty name is the key's default value.
uint32_t QueryRegistryValue(RegistryKey key, const char* name, uint32_t* type, uint8_t* data,
                            uint32_t* size);
// RegSetValueExA: stores exactly `size` bytes under the type.
uint32_t SetRegistryValue(RegistryKey key, const char* name, uint32_t type, const uint8_t* data,
                          uint32_t size);
uint32_t DeleteRegistryValue(RegistryKey key, const char* name);
// Deletes the subkey with everything below it (RegDeleteTreeA). The
// predefined keys and their Software keys cannot be deleted (5).
uint32_t DeleteRegistryTree(RegistryKey parent, const char* subkey);

// The name of subkey number `index`, in the registry's order (names
// compared as upper case); kErrorNoMoreItems past the last.
uint32_t EnumRegistryKey(RegistryKey key, uint32_t index, std::string& name);
// Value number `index` with its type and data, in the order the values
// were made; kErrorNoMoreItems past the last.
uint32_t EnumRegistryValue(RegistryKey key, uint32_t index, std::string& name, uint32_t& type,
                           std::vector<uint8_t>& data);

// The code that SystemMessageText describes a registry error by: the same
// number on Windows, the errno the store's error stands for on POSIX.
uint32_t RegistryMessageCode(uint32_t error);

// Groups the registry calls of one logical operation into one transaction
// of the store, so that the operation sees one state and its changes land
// together or not at all. POSIX: the store's mutex is held for the scope,
// a read transaction begins at once and turns into a write transaction at
// the first change (a writing scope takes the write lock at once); Commit
// ends it and answers whether the changes were kept; a scope left without
// Commit rolls its changes back. Scopes nest: only the outermost one
// counts. Windows: the registry keeps each call by itself, and the scope
// does nothing.
class RegistryTransaction {
 public:
  enum class Kind { kRead, kWrite };
  explicit RegistryTransaction(Kind kind);
  ~RegistryTransaction();
  RegistryTransaction(const RegistryTransaction&) = delete;
  RegistryTransaction& operator=(const RegistryTransaction&) = delete;

  uint32_t Commit();

 private:
  bool open_;
};

// POSIX: the store file that holds the root's keys: HKEY_CURRENT_USER's is
// the user's own ($XDG_STATE_HOME/quorvel/registry.db, or
// ~/.local/state/quorvel/...), HKEY_LOCAL_MACHINE's the machine store
// (QUORVEL_REGISTRY, read once per process, else the user's own), unless
// the test hooks name others; empty on Windows.
std::string RegistryStorePath(RegistryRoot root = RegistryRoot::kLocalMachine);
// POSIX: closes the stores' connections and forgets what was found wrong
// with their files; the next call opens them again, as a new process
// would. Keys open at that moment must not be used afterwards. Windows:
// nothing.
void CloseRegistryStore();

// ScopedRegistryKey: owns an open key and closes it when the scope ends.
struct RegistryKeyTraits {
  using Handle = RegistryKey;
  static RegistryKey Invalid() { return kNoRegistryKey; }
  static void Close(RegistryKey key) { CloseRegistryKey(key); }
};
using ScopedRegistryKey = ScopedHandle<RegistryKeyTraits>;

}  // namespace qv::os
