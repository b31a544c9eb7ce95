// POSIX backend of the registry seam, over the SQLite stores of
// RegistryStore.h. A key handle is a small heap record (validity tag, the
// key's id, the access it was opened with, which root's store it is in, and
// the part of its subkey and value lists read last); the predefined keys
// have static records. Each call runs as one transaction of its store (or
// inside the caller's RegistryTransaction, which spans every store its
// calls reach) and answers Win32 numbers as Windows does.
//
// Lists: an enumeration reads up to kListRows items (or kListBytes of
// them) in one transaction and answers the following indexes from them;
// the next part continues after the last item read (by its folded name or
// its row), so listing n items costs O(n log n) whatever n. As on Windows,
// a list is not a snapshot: what other processes change between two parts
// shows in the next part, index 0 always starts afresh, and any change
// this process makes drops what was read.
#include "os/Registry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "os/posix/NameFold.h"
#include "os/posix/RegistryStore.h"

namespace qv::os {

namespace {

using registry::Sql;
using registry::Store;

constexpr uint32_t kHandleTag = 0x52474B59;
// Windows limits each component of a key name to 255 characters, and a
// value name to 16,383 (UTF-16 units both; a name has at least as many
// bytes of UTF-8 as units).
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
// How much of a list one transaction reads.
constexpr int kListRows = 1024;
constexpr size_t kListBytes = 1 << 20;

struct ListItem {
  std::string name;
  uint32_t type = 0;
  std::string data;
};

// The part of a key's subkeys or values read last.
struct Listing {
  const Store* store = nullptr;  // none: nothing usable was read
  uint64_t writes = 0;           // the store's Writes() then
  uint32_t first = 0;            // the index of items[0]
  std::vector<ListItem> items;
  bool complete = false;  // nothing followed the last item
  int64_t lastRow = 0;    // where the next part starts
  std::string lastFold;

  bool Current(const Store& of) const { return store == &of && writes == of.Writes(); }
  uint32_t End() const { return first + static_cast<uint32_t>(items.size()); }
};

struct KeyHandle {
  uint32_t tag;
  int64_t id;
  uint32_t access;
  bool machine;  // below HKEY_LOCAL_MACHINE, else below HKEY_CURRENT_USER
  Listing subkeys;
  Listing values;
};

KeyHandle g_localMachine{kHandleTag, registry::kLocalMachineId, kKeyAllAccess, true, {}, {}};
KeyHandle g_currentUser{kHandleTag, registry::kCurrentUserId, kKeyAllAccess, false, {}, {}};

Store& StoreOf(const KeyHandle& handle) { return Store::For(handle.machine); }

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

RegistryKey NewHandle(const KeyHandle& parent, int64_t id, uint32_t access) {
  return reinterpret_cast<RegistryKey>(new KeyHandle{kHandleTag, id, access, parent.machine, {}, {}});
}

// Names compare as their folds (posix/NameFold.h), as the registry
// compares them.
std::string Fold(const char* name) { return posix::FoldName(name != nullptr ? name : ""); }

bool IsTooLong(const char* name, size_t length, size_t limit) {
  return length > limit && posix::FoldUnits(posix::FoldName(std::string_view(name, length))) > limit;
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
    if (IsTooLong(start, length, kMaxKeyNameLength)) return kErrorInvalidParameter;
    names.emplace_back(start, length);
    folds.push_back(Fold(names.back().c_str()));
    if (end == nullptr || end[1] == 0) return kErrorSuccess;
    start = end + 1;
  }
}

// A bound statement of the store, reset and unbound when it goes.
class Bound {
 public:
  Bound(Store& store, Sql which, uint32_t& error) : statement_(store.Statement(which, error)) {}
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

// The caller's RegistryTransaction scopes (under the stores' mutex): how
// deep, and the kind of the outermost. A store joins the scope at the
// first call that reaches it: the scope's transaction begins there.
struct Scope {
  int depth = 0;
  bool write = false;
};

Scope& CurrentScope() {
  static Scope scope;
  return scope;
}

void JoinScope(Store& store) {
  const Scope& scope = CurrentScope();
  if (scope.depth == 0 || store.InScope()) return;
  store.SetInScope(true);
  // Its failure is the answer of every call of the scope on this store.
  store.Begin(scope.write);
}

// One seam call: the stores' mutex and a transaction (nested in the
// caller's, if any) for the length of the call.
class Operation {
 public:
  Operation(Store& store, bool write) : lock_(Store::Mutex()), store_(store) {
    JoinScope(store);
    error_ = store.Begin(write);
  }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;
  ~Operation() { store_.End(); }

  uint32_t Error() const { return error_; }
  // The call's result, or the commit's failure when the call succeeded.
  uint32_t Finish(uint32_t result) {
    const uint32_t committed = store_.Commit();
    return result == kErrorSuccess ? committed : result;
  }

 private:
  std::lock_guard<std::recursive_mutex> lock_;
  Store& store_;
  uint32_t error_ = kErrorSuccess;
};

uint32_t KeyExists(Store& store, int64_t id, bool& exists) {
  uint32_t error = kErrorSuccess;
  Bound query(store, Sql::kKeyExists, error);
  if (!query.Ok()) return error;
  const int result = query.Int(1, id).Step();
  exists = result == SQLITE_ROW;
  return store.ErrorFor(result);
}

// The answer for something not found below the key `id`: not found, or the
// key itself is gone.
uint32_t MissingBelow(Store& store, int64_t id, uint32_t notFound) {
  bool exists = false;
  const uint32_t error = KeyExists(store, id, exists);
  if (error != kErrorSuccess) return error;
  return exists ? notFound : kErrorKeyDeleted;
}

bool IsDenied(const std::string& fold) {
  const std::string& denied = TestHooks().deniedKeyName;
  return !denied.empty() && fold == Fold(denied.c_str());
}

// Follows the folded names down from the key `id`. On success `id` is the
// last key's; with kErrorFileNotFound `reached` is the first name that is
// missing and `id` its parent's.
uint32_t Walk(Store& store, const std::vector<std::string>& folds, int64_t& id, size_t& reached) {
  for (reached = 0; reached < folds.size(); ++reached) {
    if (IsDenied(folds[reached])) return kErrorAccessDenied;
    // The Software keys of the roots are made with the store and never
    // deleted: every setting's path starts there, without a lookup.
    if (folds[reached] == registry::SoftwareFold() &&
        (id == registry::kLocalMachineId || id == registry::kCurrentUserId)) {
      id = id == registry::kLocalMachineId ? registry::kLocalMachineSoftwareId : registry::kCurrentUserSoftwareId;
      continue;
    }
    if (store.CachedChild(id, folds[reached], id)) continue;
    uint32_t error = kErrorSuccess;
    Bound find(store, Sql::kFindChild, error);
    if (!find.Ok()) return error;
    const int result = find.Int(1, id).Blob(2, folds[reached]).Step();
    if (result != SQLITE_ROW) {
      return result == SQLITE_DONE ? kErrorFileNotFound : store.ErrorFor(result);
    }
    const int64_t parent = id;
    id = find.ColumnInt(0);
    store.CacheChild(parent, folds[reached], id);
  }
  return kErrorSuccess;
}

// Opens the key below `handle` (after Walk), answering as RegOpenKeyExA.
uint32_t FindKey(Store& store, const KeyHandle& handle, const std::vector<std::string>& folds, int64_t& id) {
  id = handle.id;
  size_t reached = 0;
  const uint32_t error = Walk(store, folds, id, reached);
  if (error == kErrorFileNotFound && reached == 0) return MissingBelow(store, handle.id, error);
  if (error == kErrorSuccess && folds.empty() && !IsRoot(&handle)) return MissingBelow(store, id, kErrorSuccess);
  return error;
}

uint32_t InsertKey(Store& store, int64_t parent, const std::string& name, const std::string& fold, int64_t& id) {
  uint32_t error = kErrorSuccess;
  Bound insert(store, Sql::kInsertKey, error);
  if (!insert.Ok()) return error;
  const int result = insert.Int(1, parent).Blob(2, name).Blob(3, fold).Step();
  store.Wrote();
  if (result != SQLITE_DONE) return store.ErrorFor(result);
  id = store.LastInsertId();
  return kErrorSuccess;
}

// The bodies of the calls below, run inside their Operation; their bound
// statements are reset before the operation commits.

// Opens the key below `handle`, making the levels that are missing; `made`
// tells whether the last level was made now.
uint32_t MakeKey(Store& store, const KeyHandle& handle, const std::vector<std::string>& names,
                 const std::vector<std::string>& folds, int64_t& id, bool& made) {
  uint32_t error = FindKey(store, handle, folds, id);
  if (error != kErrorFileNotFound) return error;
  // Under the write lock, look again: another process may have made some
  // of the levels since this transaction's first read.
  error = store.BeginWriting();
  size_t reached = 0;
  id = handle.id;
  if (error == kErrorSuccess) error = Walk(store, folds, id, reached);
  while (error == kErrorFileNotFound) {
    error = IsDenied(folds[reached]) ? kErrorAccessDenied : InsertKey(store, id, names[reached], folds[reached], id);
    made = error == kErrorSuccess;
    if (made && ++reached < folds.size()) error = kErrorFileNotFound;
  }
  return error;
}

// Looks the value up, unless the transaction's last read was of it.
uint32_t LookUpValue(Store& store, const KeyHandle& handle, const std::string& fold, Store::ReadValue*& found) {
  Store::ReadValue& last = store.LastRead();
  found = &last;
  if (last.generation == store.Generation() && last.key == handle.id && last.fold == fold) return kErrorSuccess;
  last.generation = 0;
  uint32_t error = kErrorSuccess;
  Bound get(store, Sql::kGetValue, error);
  if (!get.Ok()) return error;
  const int result = get.Int(1, handle.id).Blob(2, fold).Step();
  if (result == SQLITE_DONE) return MissingBelow(store, handle.id, kErrorFileNotFound);
  if (result != SQLITE_ROW) return store.ErrorFor(result);
  last.type = static_cast<uint32_t>(get.ColumnInt(0));
  last.bytes = get.ColumnBytes(1);
  last.key = handle.id;
  last.fold = fold;
  last.generation = store.Generation();
  return kErrorSuccess;
}

uint32_t ReadValue(Store& store, const KeyHandle& handle, const char* name, uint32_t* type, uint8_t* data, uint32_t* size) {
  const Hooks& hooks = TestHooks();
  if (data != nullptr && hooks.beforeValueRead != nullptr) hooks.beforeValueRead(hooks.beforeValueReadContext);
  Store::ReadValue* value = nullptr;
  const uint32_t error = LookUpValue(store, handle, Fold(name), value);
  if (error != kErrorSuccess) return error;
  const auto count = static_cast<uint32_t>(value->bytes.size());
  if (type != nullptr) *type = value->type;
  const bool fits = data == nullptr || *size >= count;
  if (data != nullptr && fits && count > 0) std::memcpy(data, value->bytes.data(), count);
  if (size != nullptr) *size = count;
  return fits ? kErrorSuccess : kErrorMoreData;
}

uint32_t WriteValue(Store& store, const KeyHandle& handle, const char* name, uint32_t type, const uint8_t* data, uint32_t size) {
  uint32_t error = store.BeginWriting();
  if (error != kErrorSuccess) return error;
  Bound set(store, Sql::kSetValue, error);
  if (!set.Ok()) return error;
  const std::string given = name != nullptr ? name : "";
  const std::string fold = Fold(name);
  const int result = set.Int(1, handle.id).Blob(2, given).Blob(3, fold).Int(4, type).Blob(5, data, size).Step();
  store.Wrote();
  return store.ErrorFor(result);
}

uint32_t RemoveValue(Store& store, const KeyHandle& handle, const char* name) {
  uint32_t error = store.BeginWriting();
  if (error != kErrorSuccess) return error;
  Bound remove(store, Sql::kDeleteValue, error);
  if (!remove.Ok()) return error;
  const int result = remove.Int(1, handle.id).Blob(2, Fold(name)).Step();
  store.Wrote();
  if (result != SQLITE_DONE) return store.ErrorFor(result);
  return store.Changes() > 0 ? kErrorSuccess : MissingBelow(store, handle.id, kErrorFileNotFound);
}

uint32_t RemoveTree(Store& store, const KeyHandle& handle, const std::vector<std::string>& folds) {
  uint32_t error = store.BeginWriting();
  int64_t id = 0;
  if (error == kErrorSuccess) error = FindKey(store, handle, folds, id);
  if (error != kErrorSuccess) return error;
  if (id <= registry::kLastPredefinedId) return kErrorAccessDenied;
  // The foreign keys take the subkeys and values below it along.
  Bound remove(store, Sql::kDeleteKey, error);
  if (!remove.Ok()) return error;
  const int result = remove.Int(1, id).Step();
  store.Wrote();
  store.KeysDeleted();
  return store.ErrorFor(result);
}

// Reads the part of a list that begins at item `index`: after the last
// item read when it continues the listing, else from the index itself.
uint32_t ReadList(Store& store, const KeyHandle& handle, bool values, uint32_t index, Listing& listing) {
  const bool continues = listing.Current(store) && index == listing.End();
  const Sql which = values ? (continues ? Sql::kValuesAfter : Sql::kValuesFrom)
                           : (continues ? Sql::kKeysAfter : Sql::kKeysFrom);
  uint32_t error = kErrorSuccess;
  Bound rows(store, which, error);
  if (!rows.Ok()) return error;
  rows.Int(1, handle.id).Int(3, kListRows);
  if (!continues) {
    rows.Int(2, index);
  } else if (values) {
    rows.Int(2, listing.lastRow);
  } else {
    rows.Blob(2, listing.lastFold);
  }
  listing.store = nullptr;
  listing.items.clear();
  listing.first = index;
  size_t bytes = 0;
  int result = SQLITE_DONE;
  while (bytes < kListBytes && (result = rows.Step()) == SQLITE_ROW) {
    ListItem item;
    if (values) {
      listing.lastRow = rows.ColumnInt(0);
      item.name = rows.ColumnBytes(1);
      item.type = static_cast<uint32_t>(rows.ColumnInt(2));
      item.data = rows.ColumnBytes(3);
    } else {
      listing.lastFold = rows.ColumnBytes(0);
      item.name = rows.ColumnBytes(1);
    }
    bytes += item.name.size() + item.data.size();
    listing.items.push_back(std::move(item));
  }
  if (result != SQLITE_ROW && result != SQLITE_DONE) return store.ErrorFor(result);
  // A part cut short by its row limit may have more after it.
  listing.complete = result == SQLITE_DONE && listing.items.size() < static_cast<size_t>(kListRows);
  listing.store = &store;
  listing.writes = store.Writes();
  return listing.items.empty() ? MissingBelow(store, handle.id, kErrorNoMoreItems) : kErrorSuccess;
}

// Runs `body` as one operation on the key behind `key`, which must have
// been opened with every right in `needed`.
template <class Body>
uint32_t OnKey(RegistryKey key, uint32_t needed, bool write, Body body) {
  KeyHandle* handle = Resolve(key);
  if (handle == nullptr) return kErrorInvalidHandle;
  if ((handle->access & needed) != needed) return kErrorAccessDenied;
  Store& store = StoreOf(*handle);
  Operation operation(store, write);
  if (operation.Error() != kErrorSuccess) return operation.Error();
  return operation.Finish(body(store, *handle));
}

// Item `index` of a key's subkeys or values, from the part read last when
// it holds it (or tells that the list ended there).
uint32_t ListItemAt(RegistryKey key, uint32_t needed, bool values, uint32_t index, const ListItem*& item) {
  KeyHandle* handle = Resolve(key);
  if (handle == nullptr) return kErrorInvalidHandle;
  if ((handle->access & needed) != needed) return kErrorAccessDenied;
  std::lock_guard<std::recursive_mutex> lock(Store::Mutex());
  Listing& listing = values ? handle->values : handle->subkeys;
  const bool current = index > 0 && listing.Current(StoreOf(*handle));
  if (current && index == listing.End() && listing.complete) return kErrorNoMoreItems;
  if (!current || index < listing.first || index >= listing.End()) {
    const uint32_t error = OnKey(key, needed, false, [&](Store& store, const KeyHandle& held) {
      return ReadList(store, held, values, index, listing);
    });
    if (error != kErrorSuccess) return error;
  }
  item = &listing.items[index - listing.first];
  return kErrorSuccess;
}

}  // namespace

NameForm RegistryNameForm() { return NameForm::kUtf8; }

void SetRegistryNameDecoder(RegistryNameDecoder decoder) { Store::SetNameDecoder(decoder); }

RegistryKey RegistryRootKey(RegistryRoot root) {
  return reinterpret_cast<RegistryKey>(root == RegistryRoot::kLocalMachine ? &g_localMachine : &g_currentUser);
}

uint32_t OpenRegistryKey(RegistryKey parent, const char* subkey, uint32_t access, RegistryKey& key) {
  std::vector<std::string> names, folds;
  if (const uint32_t error = SplitSubkey(subkey, names, folds); error != kErrorSuccess) return error;
  int64_t id = 0;
  const KeyHandle* from = nullptr;
  const uint32_t error = OnKey(parent, 0, false, [&](Store& store, const KeyHandle& handle) {
    from = &handle;
    return FindKey(store, handle, folds, id);
  });
  if (error == kErrorSuccess) key = NewHandle(*from, id, access);
  return error;
}

uint32_t CreateRegistryKey(RegistryKey parent, const char* subkey, uint32_t access, RegistryKey& key,
                           bool* created) {
  std::vector<std::string> names, folds;
  if (const uint32_t error = SplitSubkey(subkey, names, folds); error != kErrorSuccess) return error;
  int64_t id = 0;
  bool made = false;
  const KeyHandle* from = nullptr;
  const uint32_t error = OnKey(parent, 0, false, [&](Store& store, const KeyHandle& handle) {
    from = &handle;
    return MakeKey(store, handle, names, folds, id, made);
  });
  if (error != kErrorSuccess) return error;
  key = NewHandle(*from, id, access);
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
  return OnKey(key, kKeyQueryValue, false, [&](Store& store, const KeyHandle& handle) {
    return ReadValue(store, handle, name, type, data, size);
  });
}

uint32_t SetRegistryValue(RegistryKey key, const char* name, uint32_t type, const uint8_t* data,
                          uint32_t size) {
  if (data == nullptr && size != 0) return kErrorInvalidParameter;
  if (name != nullptr && IsTooLong(name, std::strlen(name), kMaxValueNameLength)) return kErrorInvalidParameter;
  return OnKey(key, kKeySetValue, true, [&](Store& store, const KeyHandle& handle) {
    return WriteValue(store, handle, name, type, data, size);
  });
}

uint32_t DeleteRegistryValue(RegistryKey key, const char* name) {
  return OnKey(key, kKeySetValue, true,
               [&](Store& store, const KeyHandle& handle) { return RemoveValue(store, handle, name); });
}

uint32_t DeleteRegistryTree(RegistryKey parent, const char* subkey) {
  std::vector<std::string> names, folds;
  if (const uint32_t error = SplitSubkey(subkey, names, folds); error != kErrorSuccess) return error;
  if (folds.empty()) return kErrorBadPathname;
  return OnKey(parent, 0, true,
               [&](Store& store, const KeyHandle& handle) { return RemoveTree(store, handle, folds); });
}

uint32_t EnumRegistryKey(RegistryKey key, uint32_t index, std::string& name) {
  const ListItem* item = nullptr;
  const uint32_t error = ListItemAt(key, kKeyEnumerateSubKeys, false, index, item);
  if (error == kErrorSuccess) name = item->name;
  return error;
}

uint32_t EnumRegistryValue(RegistryKey key, uint32_t index, std::string& name, uint32_t& type,
                           std::vector<uint8_t>& data) {
  const ListItem* item = nullptr;
  const uint32_t error = ListItemAt(key, kKeyQueryValue, true, index, item);
  if (error != kErrorSuccess) return error;
  name = item->name;
  type = item->type;
  data.assign(item->data.begin(), item->data.end());
  return kErrorSuccess;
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
  Store::Mutex().lock();
  Scope& scope = CurrentScope();
  if (scope.depth++ == 0) scope.write = kind == Kind::kWrite;
}

RegistryTransaction::~RegistryTransaction() {
  if (--CurrentScope().depth == 0) {
    for (Store* store : {&Store::Machine(), &Store::User()}) {
      if (!store->InScope()) continue;
      store->SetInScope(false);
      store->End();
    }
  }
  Store::Mutex().unlock();
}

uint32_t RegistryTransaction::Commit() {
  if (!open_) return kErrorSuccess;
  open_ = false;
  if (CurrentScope().depth != 1) return kErrorSuccess;
  uint32_t result = kErrorSuccess;
  for (Store* store : {&Store::Machine(), &Store::User()}) {
    const uint32_t committed = store->InScope() ? store->Commit() : kErrorSuccess;
    if (result == kErrorSuccess) result = committed;
  }
  return result;
}

std::string RegistryStorePath(RegistryRoot root) { return Store::For(root == RegistryRoot::kLocalMachine).Path(); }

void CloseRegistryStore() {
  Store::Machine().Close();
  Store::User().Close();
}

}  // namespace qv::os
