// RegistryStore: the POSIX registry, kept in SQLite database files.
//
// Where, as the registry keeps its hives:
//   HKEY_CURRENT_USER always lives in the calling user's own store,
//     $XDG_STATE_HOME/quorvel/registry.db ($XDG_STATE_HOME only when it is
//     an absolute path), else ~/.local/state/quorvel/registry.db;
//   HKEY_LOCAL_MACHINE lives in the machine store that QUORVEL_REGISTRY
//     names (an absolute path; read once per process), which several
//     accounts may share; when it is unset, in the user's own store.
// Missing directories are made 0700 and a missing file 0600, before SQLite
// sees it. Only a regular file (a symlink to one included) is ever given to
// SQLite.
//
// Trust, checked when a store is opened (a refused store is never read or
// written, and stderr says once which file and why):
//   the user's own store and its directory must belong to the user and
//     must not be writable by group or others;
//   a separate machine store and its directory must not be writable by
//     others (its owner, and a group the administrator chose, may write).
// A process that cannot write a store opens it read-only and reads it all
// the same; the company and product keys that a read would create are then
// not created.
//
// The file (schema version 3, kept in PRAGMA user_version, and the
// application id 0x51565247 "QVRG", so a file is known as a store):
//   keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent -> keys.id ON DELETE
//        CASCADE, name BLOB, fold BLOB, UNIQUE(parent, fold))
//   vals(key -> keys.id ON DELETE CASCADE, name BLOB, fold BLOB,
//        type INTEGER, data BLOB, UNIQUE(key, fold)), indexed by (key,
//        rowid) so that a key's values are listed in the order they were
//        made without sorting them
// `name` keeps a name in UTF-8 as it was first given, `fold` is its fold
// (posix/NameFold.h: the simple uppercase of each UTF-16 unit, big-endian),
// the form names are compared and subkeys ordered in. Ids are never
// reused, so a handle of a deleted key cannot reach a later key of the
// same name. Keys 1 and 2 are the roots HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER, keys 3 and 4 their Software keys, made with every file
// and never deleted (a file holds the keys of the roots it serves). A store
// of version 0 with no tables is new and gets the schema. Versions 1 (no
// index) and 2 kept names in the ANSI code page of their writer and folded
// ASCII letters alone: the first process that can write such a store
// brings it up to date (Refold: names re-encoded through the
// RegistryNameDecoder, folded anew, and the keys and values that now fold
// together merged, reported in one line); a process that cannot reads a
// copy brought up to date in memory.
//
// When a separate machine store is in use and the user's own store is made
// new, the HKEY_CURRENT_USER keys that the machine store holds (where an
// earlier version kept them) are moved into it, provided the machine store
// belongs to the user: copied in the transaction that makes the new store,
// and only then deleted from the machine store.
//
// Journal: the user's own store uses WAL (readers and the writer do not
// wait for each other), synchronous NORMAL (a commit is never lost when a
// process dies; the last ones may be when the machine does, as with the
// Windows registry's lazy flush), and keeps its -wal and -shm files when
// the last connection closes, so that a later reader needs to allocate
// nothing, on a full disk too. A separate machine store uses a rollback
// journal: readers that may not write it then need nothing but read
// access to the file itself, and read one consistent state whatever other
// processes do (a WAL reader would need to create the -shm file, which it
// can only when some other process happens to hold the store open). A
// store on a read-only file system is opened immutable, which there is
// true. Foreign keys on, a busy timeout of 30 s so that processes wait for
// each other instead of failing. Every seam call is one transaction, or
// part of the caller's RegistryTransaction; every statement is prepared
// once and bound, never built from names. Inside a transaction the last
// value read is remembered (the read after a size query needs no second
// lookup), and subkey ids found by name are remembered for as long as
// SQLite's data version shows no other connection's commit and this
// connection deleted or rolled back nothing.
//
// A file that is not a database, is an SQLite database of something else,
// has a newer schema version, fails SQLite's quick check when it is opened,
// or answers SQLITE_CORRUPT or SQLITE_NOTADB at any time is never written
// to again by the process: every call fails (kErrorBadDb,
// kErrorRevisionMismatch), and stderr says once per process what is wrong
// with which file.
//
// One connection per store file and process; every store is used under one
// recursive mutex, and a transaction scope holds it from start to end.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "os/Registry.h"

namespace qv::os::registry {

inline constexpr int64_t kLocalMachineId = 1;
inline constexpr int64_t kCurrentUserId = 2;
inline constexpr int64_t kLocalMachineSoftwareId = 3;
inline constexpr int64_t kCurrentUserSoftwareId = 4;
// Keys up to this id are the predefined ones, which cannot be deleted.
inline constexpr int64_t kLastPredefinedId = 4;

// The fold of "Software", the name of keys 3 and 4.
const std::string& SoftwareFold();

// The statements of the store, prepared on first use.
enum class Sql {
  kFindChild,        // ?1 parent, ?2 fold -> id
  kKeyExists,        // ?1 id
  kInsertKey,        // ?1 parent, ?2 name, ?3 fold
  kDeleteKey,        // ?1 id
  kGetValue,         // ?1 key, ?2 fold -> type, data
  kSetValue,         // ?1 key, ?2 name, ?3 fold, ?4 type, ?5 data
  kDeleteValue,      // ?1 key, ?2 fold
  kKeysFrom,         // ?1 parent, ?2 index, ?3 count -> fold, name
  kKeysAfter,        // ?1 parent, ?2 fold, ?3 count -> fold, name
  kValuesFrom,       // ?1 key, ?2 index, ?3 count -> rowid, name, type, data
  kValuesAfter,      // ?1 key, ?2 rowid, ?3 count -> rowid, name, type, data
  kBegin,
  kBeginImmediate,
  kCommit,
  kRollback,
  kDataVersion,  // -> the count of other connections' commits
  kCount
};

class Store {
 public:
  // The store that holds the keys below a root: the machine store for
  // HKEY_LOCAL_MACHINE, the user's own for HKEY_CURRENT_USER (one and the
  // same store when both are one file).
  static Store& For(bool machine);
  // The two store objects (For gives the machine one for both roots while
  // they are one file).
  static Store& Machine();
  static Store& User();
  // The one lock of every store.
  static std::recursive_mutex& Mutex();
  // Decodes the ANSI names of an earlier version's store
  // (SetRegistryNameDecoder).
  static void SetNameDecoder(RegistryNameDecoder decoder) { NameDecoder().store(decoder); }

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
  // Whether the outermost transaction of the caller's RegistryTransaction
  // has begun on this store (a scope joins the stores its calls reach).
  bool InScope() const { return inScope_; }
  void SetInScope(bool inScope) { inScope_ = inScope; }

  // A prepared statement, reset and unbound; null when the store cannot be
  // used (`error` says why).
  sqlite3_stmt* Statement(Sql which, uint32_t& error);
  int64_t LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
  int Changes() const { return sqlite3_changes(db_); }
  // The Win32 number for an SQLite result of this connection. A result
  // that shows the file corrupt makes the store unusable for the process.
  uint32_t ErrorFor(int result);

  // Counts the changes of what this connection sees: a transaction's start
  // and end, a restart under the write lock, and every write. A value read
  // at one count is still the value while the count stays.
  uint64_t Generation() const { return generation_; }
  void Changed() { ++generation_; }
  // After a statement that wrote: counts it in Generation and in Writes.
  void Wrote() {
    ++generation_;
    ++writes_;
  }
  // Counts what this connection changed or rolled back, and every new
  // connection: while it stays, lists read earlier still show what this
  // process did.
  uint64_t Writes() const { return writes_; }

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

  // The file the store is in: the test hooks', else the configured one.
  std::string Path() const;
  // Closes the connection and forgets every verdict on files, as a new
  // process would start.
  void Close();

 private:
  explicit Store(bool machine) : machine_(machine) {}
  ~Store();

  uint32_t Ready();
  uint32_t Open(const std::string& path);
  uint32_t CheckSchema(const std::string& path, bool& made);
  uint32_t CreateSchema(bool& made);
  bool Upgrade(const std::string& path);
  uint32_t UseUpdatedCopy(const std::string& path);
  int BringUpToDate(const std::string& path, int64_t version);
  int Refold(const std::string& path);
  static std::atomic<RegistryNameDecoder>& NameDecoder();
  void ReportClashes(const std::string& path, const std::vector<std::string>& clashes);
  void MoveUserKeysFrom(const std::string& machinePath);
  void CheckDataVersion();
  void RollBack();
  void UseJournal(const char* mode, int patienceMs);
  void Disconnect();
  void Refuse(const std::string& path, uint32_t error, const std::string& problem);
  int Exec(const char* sql);
  // Steps one of the statements without results (the transaction ones).
  int Run(Sql which);
  void Complain(const std::string& path, const std::string& problem);
  // One line on stderr about the store's file.
  static void Say(const std::string& path, const std::string& text);

  const bool machine_;
  // The user's own rules apply to the file now open (a machine store that
  // is the user's file is the user's store).
  bool personal_ = true;
  bool writable_ = false;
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
  uint64_t writes_ = 1;
  ReadValue lastRead_;
  int depth_ = 0;
  uint32_t scopeError_ = 0;  // why the outermost scope's transaction did not begin
  bool writing_ = false;
  bool active_ = false;  // an SQLite transaction is open
  bool inScope_ = false;
};

}  // namespace qv::os::registry
