// POSIX backend of the registry seam, over the SQLite store of
// RegistryStore.h. A key handle is a small heap record (validity tag, the
// key's id, the access it was opened with); the predefined keys have static
// records. Each call runs as one transaction of the store (or inside the
// caller's RegistryTransaction) and answers Win32 numbers as Windows does.
#include "os/Registry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "os/posix/RegistryStore.h"

namespace qv::os {

namespace {

using registry::Sql;
using registry::Store;

constexpr uint32_t kHandleTag = 0x52474B59;
// Windows limits each component of a key name to 255 characters.
constexpr size_t kMaxKeyNameLength = 255;

struct KeyHandle {
  uint32_t tag;
  int64_t id;
  uint32_t access;
};

KeyHandle g_localMachine{kHandleTag, registry::kLocalMachineId, kKeyAllAccess};
KeyHandle g_currentUser{kHandleTag, registry::kCurrentUserId, kKeyAllAccess};

bool IsRoot(const KeyHandle* handle) { return handle == &g_localMachine || handle == &g_currentUser; }

// The record behind a handle; null for kNoRegistryKey. A handle that is not
// one of ours is a programming error, as a wrong validity tag always is.
KeyHandle* Resolve(RegistryKey key) {
  if (key == kNoRegistryKey) return nullptr;
  auto* handle = reinterpret_cast<KeyHandle*>(key);
  if (handle->tag != kHandleTag) {
    std::fputs("quorvel: registry key handle with a wrong validity tag\n", stderr);
    std::abort();
  }
  return handle;
}

RegistryKey NewHandle(int64_t id, uint32_t access) {
  return reinterpret_cast<RegistryKey>(new KeyHandle{kHandleTag, id, access});
}

// Names compare as their ASCII upper case, as the registry compares them.
std::string Fold(const char* name) {
  std::string folded = name != nullptr ? name : "";
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

// The components of a subkey name, folded and as given. A leading "\" or
// an empty component inside the name is a bad path name; a trailing "\" is
// ignored; a null or empty name has no components.
uint32_t SplitSubkey(const char* subkey, std::vector<std::string>& names, std::vector<std::string>& folds) {
  if (subkey == nullptr || *subkey == 0) return kErrorSuccess;
  if (*subkey == '\\') return kErrorBadPathname;
  const char* start = subkey;
  for (;;) {
    const char* end = std::strchr(start, '\\');
    const size_t length = end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start);
    if (length == 0) return end == nullptr ? kErrorSuccess : kErrorBadPathname;
    if (length > kMaxKeyNameLength) return kErrorInvalidParameter;
    names.emplace_back(start, length);
    folds.push_back(Fold(names.back().c_str()));
    if (end == nullptr || end[1] == 0) return kErrorSuccess;
    start = end + 1;
  }
}

// A bound statement of the store, reset and unbound when it goes.
class Bound {
 public:
  Bound(Sql which, uint32_t& error) : statement_(Store::Instance().Statement(which, error)) {}
  Bound(const Bound&) = delete;
  Bound& operator=(const Bound&) = delete;
  ~Bound() {
    if (statement_ == nullptr) return;
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }

  bool Ok() const { return statement_ != nullptr; }
  Bound& Int(int index, int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
    return *this;
  }
  // The bytes must live until the statement is stepped. An empty run is an
  // empty blob, not SQL NULL.
  Bound& Blob(int index, const void* bytes, size_t count) {
    if (count == 0) {
      sqlite3_bind_zeroblob(statement_, index, 0);
    } else {
      sqlite3_bind_blob64(statement_, index, bytes, count, SQLITE_STATIC);
    }
    return *this;
  }
  Bound& Blob(int index, const std::string& bytes) { return Blob(index, bytes.data(), bytes.size()); }
  int Step() { return sqlite3_step(statement_); }
  sqlite3_stmt* Get() const { return statement_; }
  int64_t ColumnInt(int column) const { return sqlite3_column_int64(statement_, column); }
  std::string ColumnBytes(int column) const {
    const void* bytes = sqlite3_column_blob(statement_, column);
    const int count = sqlite3_column_bytes(statement_, column);
    return bytes != nullptr ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(count)) : "";
  }

 private:
  sqlite3_stmt* statement_;
};

// One seam call: the store's mutex and a transaction (nested in the
// caller's, if any) for the length of the call.
class Operation {
 public:
  explicit Operation(bool write) : lock_(Store::Instance().Mutex()), error_(Store::Instance().Begin(write)) {}
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;
  ~Operation() { Store::Instance().End(); }

  uint32_t Error() const { return error_; }
  // The call's result, or the commit's failure when the call succeeded.
  uint32_t Finish(uint32_t result) {
    const uint32_t committed = Store::Instance().Commit();
    return result == kErrorSuccess ? committed : result;
  }

 private:
  std::lock_guard<std::recursive_mutex> lock_;
  uint32_t error_;
};

uint32_t KeyExists(int64_t id, bool& exists) {
  uint32_t error = kErrorSuccess;
  Bound query(Sql::kKeyExists, error);
  if (!query.Ok()) return error;
  const int result = query.Int(1, id).Step();
  exists = result == SQLITE_ROW;
  return Store::Instance().ErrorFor(result);
}

// The answer for something not found below the key `id`: not found, or the
// key itself is gone.
uint32_t MissingBelow(int64_t id, uint32_t notFound) {
  bool exists = false;
  const uint32_t error = KeyExists(id, exists);
  if (error != kErrorSuccess) return error;
  return exists ? notFound : kErrorKeyDeleted;
}

bool IsDenied(const std::string& fold) {
  const std::string& denied = RegistryTestHooks().deniedKeyName;
  return !denied.empty() && fold == Fold(denied.c_str());
}

// Follows the folded names down from the key `id`. On success `id` is the
// last key's; with kErrorFileNotFound `reached` is the first name that is
// missing and `id` its parent's.
uint32_t Walk(const std::vector<std::string>& folds, int64_t& id, size_t& reached) {
  for (reached = 0; reached < folds.size(); ++reached) {
    if (IsDenied(folds[reached])) return kErrorAccessDenied;
    // The Software keys of the roots are made with the store and never
    // deleted: every setting's path starts there, without a lookup.
    if (folds[reached] == "SOFTWARE" && (id == registry::kLocalMachineId || id == registry::kCurrentUserId)) {
      id = id == registry::kLocalMachineId ? registry::kLocalMachineSoftwareId : registry::kCurrentUserSoftwareId;
      continue;
    }
    if (Store::Instance().CachedChild(id, folds[reached], id)) continue;
    uint32_t error = kErrorSuccess;
    Bound find(Sql::kFindChild, error);
    if (!find.Ok()) return error;
    const int result = find.Int(1, id).Blob(2, folds[reached]).Step();
    if (result != SQLITE_ROW) {
      return result == SQLITE_DONE ? kErrorFileNotFound : Store::Instance().ErrorFor(result);
    }
    const int64_t parent = id;
    id = find.ColumnInt(0);
    Store::Instance().CacheChild(parent, folds[reached], id);
  }
  return kErrorSuccess;
}

// Opens the key below `handle` (after Walk), answering as RegOpenKeyExA.
uint32_t FindKey(const KeyHandle& handle, const std::vector<std::string>& folds, int64_t& id) {
  id = handle.id;
  size_t reached = 0;
  const uint32_t error = Walk(folds, id, reached);
  if (error == kErrorFileNotFound && reached == 0) return MissingBelow(handle.id, error);
  if (error == kErrorSuccess && folds.empty() && !IsRoot(&handle)) return MissingBelow(id, kErrorSuccess);
  return error;
}

uint32_t InsertKey(int64_t parent, const std::string& name, const std::string& fold, int64_t& id) {
  uint32_t error = kErrorSuccess;
  Bound insert(Sql::kInsertKey, error);
  if (!insert.Ok()) return error;
  const int result = insert.Int(1, parent).Blob(2, name).Blob(3, fold).Step();
  Store::Instance().Changed();
  if (result != SQLITE_DONE) return Store::Instance().ErrorFor(result);
  id = Store::Instance().LastInsertId();
  return kErrorSuccess;
}

// The bodies of the calls below, run inside their Operation; their bound
// statements are reset before the operation commits.

// Opens the key below `handle`, making the levels that are missing; `made`
// tells whether the last level was made now.
uint32_t MakeKey(const KeyHandle& handle, const std::vector<std::string>& names,
                 const std::vector<std::string>& folds, int64_t& id, bool& made) {
  uint32_t error = FindKey(handle, folds, id);
  if (error != kErrorFileNotFound) return error;
  // Under the write lock, look again: another process may have made some
  // of the levels since this transaction's first read.
  error = Store::Instance().BeginWriting();
  size_t reached = 0;
  id = handle.id;
  if (error == kErrorSuccess) error = Walk(folds, id, reached);
  while (error == kErrorFileNotFound) {
    error = IsDenied(folds[reached]) ? kErrorAccessDenied : InsertKey(id, names[reached], folds[reached], id);
    made = error == kErrorSuccess;
    if (made && ++reached < folds.size()) error = kErrorFileNotFound;
  }
  return error;
}

// Looks the value up, unless the transaction's last read was of it.
uint32_t LookUpValue(const KeyHandle& handle, const std::string& fold, Store::ReadValue*& found) {
  Store& store = Store::Instance();
  Store::ReadValue& last = store.LastRead();
  found = &last;
  if (last.generation == store.Generation() && last.key == handle.id && last.fold == fold) return kErrorSuccess;
  last.generation = 0;
  uint32_t error = kErrorSuccess;
  Bound get(Sql::kGetValue, error);
  if (!get.Ok()) return error;
  const int result = get.Int(1, handle.id).Blob(2, fold).Step();
  if (result == SQLITE_DONE) return MissingBelow(handle.id, kErrorFileNotFound);
  if (result != SQLITE_ROW) return store.ErrorFor(result);
  last.type = static_cast<uint32_t>(get.ColumnInt(0));
  last.bytes = get.ColumnBytes(1);
  last.key = handle.id;
  last.fold = fold;
  last.generation = store.Generation();
  return kErrorSuccess;
}

uint32_t ReadValue(const KeyHandle& handle, const char* name, uint32_t* type, uint8_t* data, uint32_t* size) {
  const RegistryHooks& hooks = RegistryTestHooks();
  if (data != nullptr && hooks.beforeValueRead != nullptr) hooks.beforeValueRead(hooks.beforeValueReadContext);
  Store::ReadValue* value = nullptr;
  const uint32_t error = LookUpValue(handle, Fold(name), value);
  if (error != kErrorSuccess) return error;
  const auto count = static_cast<uint32_t>(value->bytes.size());
  if (type != nullptr) *type = value->type;
  const bool fits = data == nullptr || *size >= count;
  if (data != nullptr && fits && count > 0) std::memcpy(data, value->bytes.data(), count);
  if (size != nullptr) *size = count;
  return fits ? kErrorSuccess : kErrorMoreData;
}

uint32_t WriteValue(const KeyHandle& handle, const char* name, uint32_t type, const uint8_t* data, uint32_t size) {
  uint32_t error = Store::Instance().BeginWriting();
  if (error != kErrorSuccess) return error;
  Bound set(Sql::kSetValue, error);
  if (!set.Ok()) return error;
  const std::string given = name != nullptr ? name : "";
  const std::string fold = Fold(name);
  const int result = set.Int(1, handle.id).Blob(2, given).Blob(3, fold).Int(4, type).Blob(5, data, size).Step();
  Store::Instance().Changed();
  return Store::Instance().ErrorFor(result);
}

uint32_t RemoveValue(const KeyHandle& handle, const char* name) {
  uint32_t error = Store::Instance().BeginWriting();
  if (error != kErrorSuccess) return error;
  Bound remove(Sql::kDeleteValue, error);
  if (!remove.Ok()) return error;
  const int result = remove.Int(1, handle.id).Blob(2, Fold(name)).Step();
  Store::Instance().Changed();
  if (result != SQLITE_DONE) return Store::Instance().ErrorFor(result);
  return Store::Instance().Changes() > 0 ? kErrorSuccess : MissingBelow(handle.id, kErrorFileNotFound);
}

uint32_t RemoveTree(const KeyHandle& handle, const std::vector<std::string>& folds) {
  uint32_t error = Store::Instance().BeginWriting();
  int64_t id = 0;
  if (error == kErrorSuccess) error = FindKey(handle, folds, id);
  if (error != kErrorSuccess) return error;
  if (id <= registry::kLastPredefinedId) return kErrorAccessDenied;
  // The foreign keys take the subkeys and values below it along.
  Bound remove(Sql::kDeleteKey, error);
  if (!remove.Ok()) return error;
  const int result = remove.Int(1, id).Step();
  Store::Instance().Changed();
  Store::Instance().KeysDeleted();
  return Store::Instance().ErrorFor(result);
}

// Row `index` of an enumeration below the key, handed to `take`.
template <class Take>
uint32_t EnumRow(Sql which, const KeyHandle& handle, uint32_t index, Take take) {
  uint32_t error = kErrorSuccess;
  Bound next(which, error);
  if (!next.Ok()) return error;
  const int result = next.Int(1, handle.id).Int(2, index).Step();
  if (result == SQLITE_DONE) return MissingBelow(handle.id, kErrorNoMoreItems);
  if (result != SQLITE_ROW) return Store::Instance().ErrorFor(result);
  take(next);
  return kErrorSuccess;
}

// Runs `body` as one operation on the key behind `key`, which must have
// been opened with every right in `needed`.
template <class Body>
uint32_t OnKey(RegistryKey key, uint32_t needed, bool write, Body body) {
  const KeyHandle* handle = Resolve(key);
  if (handle == nullptr) return kErrorInvalidHandle;
  if ((handle->access & needed) != needed) return kErrorAccessDenied;
  Operation operation(write);
  if (operation.Error() != kErrorSuccess) return operation.Error();
  return operation.Finish(body(*handle));
}

}  // namespace

RegistryKey RegistryRootKey(RegistryRoot root) {
  return reinterpret_cast<RegistryKey>(root == RegistryRoot::kLocalMachine ? &g_localMachine : &g_currentUser);
}

uint32_t OpenRegistryKey(RegistryKey parent, const char* subkey, uint32_t access, RegistryKey& key) {
  std::vector<std::string> names, folds;
  if (const uint32_t error = SplitSubkey(subkey, names, folds); error != kErrorSuccess) return error;
  int64_t id = 0;
  const uint32_t error = OnKey(parent, 0, false, [&](const KeyHandle& handle) { return FindKey(handle, folds, id); });
  if (error == kErrorSuccess) key = NewHandle(id, access);
  return error;
}

uint32_t CreateRegistryKey(RegistryKey parent, const char* subkey, uint32_t access, RegistryKey& key,
                           bool* created) {
  std::vector<std::string> names, folds;
  if (const uint32_t error = SplitSubkey(subkey, names, folds); error != kErrorSuccess) return error;
  int64_t id = 0;
  bool made = false;
  const uint32_t error =
      OnKey(parent, 0, false, [&](const KeyHandle& handle) { return MakeKey(handle, names, folds, id, made); });
  if (error != kErrorSuccess) return error;
  key = NewHandle(id, access);
  if (created != nullptr) *created = made;
  return kErrorSuccess;
}

void CloseRegistryKey(RegistryKey key) {
  KeyHandle* handle = Resolve(key);
  if (handle == nullptr || IsRoot(handle)) return;
  handle->tag = 0;
  delete handle;
}

uint32_t QueryRegistryValue(RegistryKey key, const char* name, uint32_t* type, uint8_t* data,
                            uint32_t* size) {
  if (data != nullptr && size == nullptr) return kErrorInvalidParameter;
  return OnKey(key, kKeyQueryValue, false,
               [&](const KeyHandle& handle) { return ReadValue(handle, name, type, data, size); });
}

uint32_t SetRegistryValue(RegistryKey key, const char* name, uint32_t type, const uint8_t* data,
                          uint32_t size) {
  if (data == nullptr && size != 0) return kErrorInvalidParameter;
  return OnKey(key, kKeySetValue, true,
               [&](const KeyHandle& handle) { return WriteValue(handle, name, type, data, size); });
}

uint32_t DeleteRegistryValue(RegistryKey key, const char* name) {
  return OnKey(key, kKeySetValue, true, [&](const KeyHandle& handle) { return RemoveValue(handle, name); });
}

uint32_t DeleteRegistryTree(RegistryKey parent, const char* subkey) {
  std::vector<std::string> names, folds;
  if (const uint32_t error = SplitSubkey(subkey, names, folds); error != kErrorSuccess) return error;
  if (folds.empty()) return kErrorBadPathname;
  return OnKey(parent, 0, true, [&](const KeyHandle& handle) { return RemoveTree(handle, folds); });
}

uint32_t EnumRegistryKey(RegistryKey key, uint32_t index, std::string& name) {
  return OnKey(key, kKeyEnumerateSubKeys, false, [&](const KeyHandle& handle) {
    return EnumRow(Sql::kEnumKey, handle, index, [&](const Bound& row) { name = row.ColumnBytes(0); });
  });
}

uint32_t EnumRegistryValue(RegistryKey key, uint32_t index, std::string& name, uint32_t& type,
                           std::vector<uint8_t>& data) {
  return OnKey(key, kKeyQueryValue, false, [&](const KeyHandle& handle) {
    return EnumRow(Sql::kEnumValue, handle, index, [&](const Bound& row) {
      name = row.ColumnBytes(0);
      type = static_cast<uint32_t>(row.ColumnInt(1));
      const std::string bytes = row.ColumnBytes(2);
      data.assign(bytes.begin(), bytes.end());
    });
  });
}

uint32_t RegistryMessageCode(uint32_t error) {
  struct Meaning {
    uint32_t error;
    int errnoValue;
  };
  static constexpr Meaning kMeanings[] = {
      {kErrorSuccess, 0},
      {kErrorFileNotFound, ENOENT},
      {kErrorPathNotFound, ENOENT},
      {kErrorAccessDenied, EACCES},
      {kErrorInvalidHandle, EBADF},
      {kErrorDiskFull, ENOSPC},
      {kErrorInvalidParameter, EINVAL},
      {kErrorBadPathname, EINVAL},
      {kErrorBusy, EBUSY},
      {kErrorMoreData, EOVERFLOW},
      {kErrorNoMoreItems, ENODATA},
      {kErrorBadDb, EUCLEAN},
      {kErrorRegistryIoFailed, EIO},
      {kErrorKeyDeleted, ESTALE},
      {kErrorRevisionMismatch, ENOTSUP},
  };
  for (const Meaning& meaning : kMeanings) {
    if (meaning.error == error) return static_cast<uint32_t>(meaning.errnoValue);
  }
  return EIO;
}

RegistryTransaction::RegistryTransaction(Kind kind) : open_(true) {
  Store::Instance().Mutex().lock();
  Store::Instance().Begin(kind == Kind::kWrite);
}

RegistryTransaction::~RegistryTransaction() {
  Store::Instance().End();
  Store::Instance().Mutex().unlock();
}

uint32_t RegistryTransaction::Commit() {
  if (!open_) return kErrorSuccess;
  open_ = false;
  return Store::Instance().Commit();
}

std::string RegistryStorePath() { return Store::Instance().Path(); }

void CloseRegistryStore() { Store::Instance().Close(); }

RegistryHooks& RegistryTestHooks() {
  static RegistryHooks hooks;
  return hooks;
}

}  // namespace qv::os
