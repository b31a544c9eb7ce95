// RegistryStore: the POSIX registry, kept in one SQLite database file.
//
// Where: the file QUORVEL_REGISTRY names (read once per process), else
// $XDG_STATE_HOME/quorvel/registry.db ($XDG_STATE_HOME only when it is an
// absolute path), else ~/.local/state/quorvel/registry.db. Missing
// directories are made 0700 and a missing file 0600, before SQLite sees it.
//
// The file (schema version 1, kept in PRAGMA user_version, and the
// application id 0x51565247 "QVRG", so a file is known as a store):
//   keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent -> keys.id ON DELETE
//        CASCADE, name BLOB, fold BLOB, UNIQUE(parent, fold))
//   vals(key -> keys.id ON DELETE CASCADE, name BLOB, fold BLOB,
//        type INTEGER, data BLOB, UNIQUE(key, fold))
// `name` keeps a name as it was first given, `fold` is its ASCII upper
// case, the form names are compared in. Ids are never reused, so a handle
// of a deleted key cannot reach a later key of the same name. Keys 1 and 2
// are the roots HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, keys 3 and 4 their
// Software keys, all made with the file and never deleted. A store of
// version 0 with no tables is new and gets the schema; a later version can
// migrate from the version it finds.
//
// How: WAL journal, synchronous NORMAL (a commit is never lost when a
// process dies; the last ones may be when the machine does, as with the
// Windows registry's lazy flush), foreign keys on, a busy timeout of 30 s
// so that processes wait for each other instead of failing. Every seam call
// is one transaction, or part of the caller's RegistryTransaction; every
// statement is prepared once and bound, never built from names. Inside a
// transaction the last value read is remembered (the read after a size
// query needs no second lookup), and subkey ids found by name are
// remembered for as long as SQLite's data version shows no other
// connection's commit and this connection deleted or rolled back nothing.
//
// A file that is not a database, is an SQLite database of something else,
// or has a newer schema version is never written to: every call fails
// (kErrorBadDb, kErrorRevisionMismatch), and stderr says once per process
// what is wrong with which file.
//
// One connection per process, used under one recursive mutex; a
// transaction scope holds the mutex from its start to its end.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace qv::os::registry {

inline constexpr int64_t kLocalMachineId = 1;
inline constexpr int64_t kCurrentUserId = 2;
inline constexpr int64_t kLocalMachineSoftwareId = 3;
inline constexpr int64_t kCurrentUserSoftwareId = 4;
// Keys up to this id are the predefined ones, which cannot be deleted.
inline constexpr int64_t kLastPredefinedId = 4;

// The statements of the store, prepared on first use.
enum class Sql {
  kFindChild,    // ?1 parent, ?2 fold -> id
  kKeyExists,    // ?1 id
  kInsertKey,    // ?1 parent, ?2 name, ?3 fold
  kDeleteKey,    // ?1 id
  kGetValue,     // ?1 key, ?2 fold -> type, data
  kSetValue,     // ?1 key, ?2 name, ?3 fold, ?4 type, ?5 data
  kDeleteValue,  // ?1 key, ?2 fold
  kEnumKey,      // ?1 parent, ?2 index -> name
  kEnumValue,    // ?1 key, ?2 index -> name, type, data
  kBegin,
  kBeginImmediate,
  kCommit,
  kRollback,
  kDataVersion,  // -> the count of other connections' commits
  kCount
};

class Store {
 public:
  static Store& Instance();

  std::recursive_mutex& Mutex() { return mutex_; }

  // Transactions, nested by depth; only the outermost one reaches SQLite.
  // Begin answers the store's error when it cannot be used; End rolls back
  // what the outermost scope did not commit. The caller holds the mutex.
  uint32_t Begin(bool write);
  uint32_t Commit();
  void End();
  // Before the first change of a read transaction: it becomes a write
  // transaction, restarting under the write lock (SQLite cannot wait for
  // the lock inside a read transaction), so what the caller read before
  // may have changed.
  uint32_t BeginWriting();

  // A prepared statement, reset and unbound; null when the store cannot be
  // used (`error` says why).
  sqlite3_stmt* Statement(Sql which, uint32_t& error);
  int64_t LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
  int Changes() const { return sqlite3_changes(db_); }
  // The Win32 number for an SQLite result of this connection.
  uint32_t ErrorFor(int result) const;

  // Counts the changes of what this connection sees: a transaction's start
  // and end, a restart under the write lock, and every write. A value read
  // at one count is still the value while the count stays.
  uint64_t Generation() const { return generation_; }
  void Changed() { ++generation_; }

  // The last value a query read, so that the read that follows a size
  // query in the same transaction (the usual pair) needs no second lookup.
  struct ReadValue {
    uint64_t generation = 0;
    int64_t key = 0;
    std::string fold;
    uint32_t type = 0;
    std::string bytes;
  };
  ReadValue& LastRead() { return lastRead_; }

  // Subkey ids found by (parent id, folded name), kept while no other
  // connection has committed (SQLite's data version) and this one has
  // deleted no key, so that the keys every setting's path runs through are
  // not looked up again and again. Checked at the start of each
  // transaction.
  bool CachedChild(int64_t parent, const std::string& fold, int64_t& id) const;
  void CacheChild(int64_t parent, const std::string& fold, int64_t id);
  void KeysDeleted() { children_.clear(); }

  // The file the store is in: the test hook's, else the configured one.
  const std::string& Path() const;
  void Close();

 private:
  Store() = default;
  ~Store();

  uint32_t Ready();
  uint32_t Open(const std::string& path);
  uint32_t CheckSchema(const std::string& path);
  uint32_t CreateSchema();
  void CheckDataVersion();
  void RollBack();
  void UseWal();
  int Exec(const char* sql);
  // Steps one of the statements without results (the transaction ones).
  int Run(Sql which);
  void Complain(const std::string& path, const std::string& problem);

  std::recursive_mutex mutex_;
  sqlite3* db_ = nullptr;
  std::string openPath_;
  sqlite3_stmt* statements_[static_cast<int>(Sql::kCount)] = {};
  // A file found unusable for good, and why; it is not tried again.
  std::string refusedPath_;
  uint32_t refusedError_ = 0;
  std::string complainedPath_;
  std::map<std::pair<int64_t, std::string>, int64_t> children_;
  int64_t dataVersion_ = -1;
  uint64_t generation_ = 1;
  ReadValue lastRead_;
  int depth_ = 0;
  uint32_t scopeError_ = 0;  // why the outermost scope's transaction did not begin
  bool writing_ = false;
  bool active_ = false;  // an SQLite transaction is open
};

}  // namespace qv::os::registry
