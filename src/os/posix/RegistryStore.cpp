#include "os/posix/RegistryStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "os/Registry.h"
#include "os/posix/NameFold.h"

namespace qv::os::registry {

namespace {

constexpr int kSchemaVersion = 3;
// The oldest version still read (and brought up to date when it can be).
constexpr int kOldestVersion = 1;
constexpr int kApplicationId = 0x51565247;  // "QVRG"
constexpr int kBusyTimeoutMs = 30000;

constexpr const char* kStatementText[] = {
    "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2",
    "SELECT 1 FROM keys WHERE id = ?1",
    "INSERT INTO keys(parent, name, fold) VALUES (?1, ?2, ?3)",
    "DELETE FROM keys WHERE id = ?1",
    "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2",
    ("INSERT INTO vals(key, name, fold, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
     "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data"),
    "DELETE FROM vals WHERE key = ?1 AND fold = ?2",
    "SELECT fold, name FROM keys WHERE parent = ?1 ORDER BY fold LIMIT ?3 OFFSET ?2",
    "SELECT fold, name FROM keys WHERE parent = ?1 AND fold > ?2 ORDER BY fold LIMIT ?3",
    "SELECT rowid, name, type, data FROM vals WHERE key = ?1 ORDER BY rowid LIMIT ?3 OFFSET ?2",
    "SELECT rowid, name, type, data FROM vals WHERE key = ?1 AND rowid > ?2 ORDER BY rowid LIMIT ?3",
    "BEGIN",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "PRAGMA data_version",
};
static_assert(std::size(kStatementText) == static_cast<size_t>(Sql::kCount));

constexpr char kTables[] =
    "CREATE TABLE keys("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"
    "  name BLOB NOT NULL,"
    "  fold BLOB NOT NULL,"
    "  UNIQUE(parent, fold));"
    "CREATE TABLE vals("
    "  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    "  name BLOB NOT NULL,"
    "  fold BLOB NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  UNIQUE(key, fold));"
    "CREATE INDEX vals_order ON vals(key);";

// A name's fold as an SQL blob literal.
std::string FoldLiteral(const char* name) {
  std::string literal = "X'";
  for (const char byte : posix::FoldName(name)) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(byte));
    literal += hex;
  }
  return literal + "'";
}

// The whole schema of a new store, with its predefined keys.
const std::string& Schema() {
  static const std::string schema = [] {
    const auto row = [](int id, const char* parent, const char* name) {
      return "(" + std::to_string(id) + ", " + parent + ", CAST('" + name + "' AS BLOB), " + FoldLiteral(name) + ")";
    };
    return std::string(kTables) + "INSERT INTO keys(id, parent, name, fold) VALUES " +
           row(1, "NULL", "HKEY_LOCAL_MACHINE") + ", " + row(2, "NULL", "HKEY_CURRENT_USER") + ", " +
           row(3, "1", "Software") + ", " + row(4, "2", "Software") + ";PRAGMA application_id = " +
           std::to_string(kApplicationId) + ";PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";";
  }();
  return schema;
}

// Version 1 to 2: the index that lists a key's values in their order.
constexpr char kIndexValues[] = "CREATE INDEX IF NOT EXISTS vals_order ON vals(key)";

// The HKEY_CURRENT_USER keys and values of the store attached as "old"
// (an earlier version's single store), copied with their ids (above those
// of the predefined keys, and ascending from parent to child) and in their
// order.
constexpr char kCopyUserKeys[] =
    "WITH RECURSIVE tree(id) AS ("
    "  SELECT id FROM old.keys WHERE parent IN (2, 4) AND id > 4"
    "  UNION ALL SELECT k.id FROM old.keys k JOIN tree ON k.parent = tree.id)"
    "INSERT INTO main.keys(id, parent, name, fold)"
    "  SELECT id, parent, name, fold FROM old.keys WHERE id IN tree ORDER BY id;"
    "WITH RECURSIVE tree(id) AS ("
    "  SELECT id FROM old.keys WHERE parent IN (2, 4) AND id > 4"
    "  UNION ALL SELECT k.id FROM old.keys k JOIN tree ON k.parent = tree.id)"
    "INSERT INTO main.vals(key, name, fold, type, data)"
    "  SELECT key, name, fold, type, data FROM old.vals WHERE key IN (2, 4) OR key IN tree ORDER BY rowid;";
// And then gone from there (the foreign keys take the subkeys along).
constexpr char kDropUserKeys[] =
    "BEGIN IMMEDIATE;"
    "DELETE FROM old.vals WHERE key IN (2, 4);"
    "DELETE FROM old.keys WHERE parent IN (2, 4) AND id > 4;"
    "COMMIT;";

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home == '/') return home;
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

std::string DefaultUserPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && *state == '/') return std::string(state) + "/quorvel/registry.db";
  const std::string home = HomeDirectory();
  return home.empty() ? std::string() : home + "/.local/state/quorvel/registry.db";
}

const std::string& ConfiguredUserPath() {
  static const std::string path = DefaultUserPath();
  return path;
}

// QUORVEL_REGISTRY, else the user's own store.
const std::string& ConfiguredMachinePath() {
  static const std::string path = [] {
    const char* configured = std::getenv("QUORVEL_REGISTRY");
    return configured != nullptr && *configured != 0 ? std::string(configured) : ConfiguredUserPath();
  }();
  return path;
}

// The test hooks name the machine store (`registryStorePath`, then also the
// user's own unless `registryUserStorePath` names that).
const std::string& UserPath() {
  const Hooks& hooks = TestHooks();
  if (!hooks.registryUserStorePath.empty()) return hooks.registryUserStorePath;
  return hooks.registryStorePath.empty() ? ConfiguredUserPath() : hooks.registryStorePath;
}

const std::string& MachinePath() {
  const Hooks& hooks = TestHooks();
  return hooks.registryStorePath.empty() ? ConfiguredMachinePath() : hooks.registryStorePath;
}

// Makes the directories above `path` that are missing, each 0700.
bool MakeParentDirectories(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string directory = path.substr(0, slash);
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

uint32_t ErrnoError(int errnoValue) {
  switch (errnoValue) {
    case EACCES:
    case EPERM:
    case EROFS:
      return kErrorAccessDenied;
    case ENOENT:
    case ENOTDIR:
      return kErrorPathNotFound;
    case ENOSPC:
      return kErrorDiskFull;
    default:
      return kErrorRegistryIoFailed;
  }
}

std::string Mode(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "0%o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string Directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What the checks found out about a store's file.
struct Place {
  bool writable = false;
  bool readOnlyFileSystem = false;
};

// Why a file or directory may not hold a store: the user's own must belong
// to the user and be writable by nobody else; a machine store may be shared
// with a group, but never be writable by everyone.
std::string Untrusted(const char* what, const struct stat& info, bool personal) {
  if (personal && info.st_uid != ::geteuid()) {
    return std::string(what) + " belongs to uid " + std::to_string(info.st_uid) + ", not to this user (uid " +
           std::to_string(::geteuid()) + ")";
  }
  const mode_t loose = personal ? (S_IWGRP | S_IWOTH) : S_IWOTH;
  if ((info.st_mode & loose) != 0) {
    return std::string(what) + (personal ? " is writable by group or others (mode " : " is writable by others (mode ") +
           Mode(info.st_mode) + ")";
  }
  return "";
}

// Opens the file without blocking (a FIFO would) and reads its status;
// creates it when it is missing.
int OpenPlace(const std::string& path, struct stat& info) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      const int result = ::fstat(fd, &info);
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return result;
    }
    if (errno != ENOENT) return -1;
    const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made >= 0) {
      // Whatever the umask: the store is private until its owner shares it.
      ::fchmod(made, 0600);
      const int result = ::fstat(made, &info);
      ::close(made);
      return result;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Checks the directory a store lies in.
uint32_t InspectDirectory(const std::string& directory, bool personal, std::string& problem, bool& lasting) {
  struct stat folder {};
  if (::stat(directory.c_str(), &folder) != 0) {
    const int saved = errno;
    lasting = false;
    problem = "its directory " + directory + " cannot be read: " + std::strerror(saved);
    return ErrnoError(saved);
  }
  problem = Untrusted(("its directory " + directory).c_str(), folder, personal);
  if (problem.empty()) return kErrorSuccess;
  problem += " (refused; no settings are read from it or written to it)";
  return kErrorAccessDenied;
}

// Checks what a file's status shows: a regular file (never a device, a
// FIFO or a directory, which SQLite is then not given), of a trusted owner
// and mode.
uint32_t FileProblem(const struct stat& file, bool personal, std::string& problem) {
  if (!S_ISREG(file.st_mode)) {
    problem = "not a regular file (left untouched; no settings are available)";
    return kErrorBadDb;
  }
  problem = Untrusted("the file", file, personal);
  if (problem.empty()) return kErrorSuccess;
  problem += " (refused; no settings are read from it or written to it)";
  return kErrorAccessDenied;
}

// Checks the file a store is to be opened from, and its directory, making
// them when they are missing (the file only in a directory that passed).
// On failure `problem` says why, and `lasting` whether no retry in this
// process could mend it.
uint32_t InspectPlace(const std::string& path, bool personal, Place& place, std::string& problem, bool& lasting) {
  lasting = true;
  if (path[0] != '/') {
    problem = "not an absolute path (QUORVEL_REGISTRY must name the machine store by its full path; refused)";
    return kErrorPathNotFound;
  }
  struct stat file {};
  const bool exists = ::stat(path.c_str(), &file) == 0;
  if (!exists && (errno != ENOENT || !MakeParentDirectories(path))) {
    const int saved = errno;
    lasting = false;
    problem = std::string("cannot be reached or created: ") + std::strerror(saved);
    return ErrnoError(saved);
  }
  uint32_t error = exists ? FileProblem(file, personal, problem)
                          : InspectDirectory(Directory(path), personal, problem, lasting);
  if (error != kErrorSuccess) return error;
  // Opened (or made) and looked at again: the name may have changed hands.
  if (OpenPlace(path, file) != 0) {
    const int saved = errno;
    lasting = false;
    problem = std::string("cannot be opened or created: ") + std::strerror(saved);
    return ErrnoError(saved);
  }
  error = FileProblem(file, personal, problem);
  if (error != kErrorSuccess) return error;
  // The directory the file really lies in, where SQLite keeps its journals.
  char resolved[PATH_MAX];
  const std::string real = ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
  const std::string directory = Directory(real);
  error = InspectDirectory(directory, personal, problem, lasting);
  if (error != kErrorSuccess) return error;
  struct statvfs volume {};
  place.readOnlyFileSystem = ::statvfs(real.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0;
  place.writable = !place.readOnlyFileSystem && ::faccessat(AT_FDCWD, real.c_str(), R_OK | W_OK, AT_EACCESS) == 0 &&
                   ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  return kErrorSuccess;
}

// The file name as an SQLite URI ("file:" and the path, %-escaped where a
// URI would read a character otherwise).
std::string FileUri(const std::string& path, const char* query) {
  std::string uri = "file:";
  for (const char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      uri += escaped;
    } else {
      uri += c;
    }
  }
  return uri + "?" + query;
}

}  // namespace

Store& Store::Machine() {
  static Store store(true);
  return store;
}

Store& Store::User() {
  static Store store(false);
  return store;
}

Store& Store::For(bool machine) { return machine || UserPath() == MachinePath() ? Machine() : User(); }

std::atomic<RegistryNameDecoder>& Store::NameDecoder() {
  static std::atomic<RegistryNameDecoder> decoder{nullptr};
  return decoder;
}

const std::string& SoftwareFold() {
  static const std::string fold = posix::FoldName("Software");
  return fold;
}

std::recursive_mutex& Store::Mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

Store::~Store() { Close(); }

std::string Store::Path() const { return machine_ ? MachinePath() : UserPath(); }

void Store::Disconnect() {
  for (sqlite3_stmt*& statement : statements_) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
  children_.clear();
  dataVersion_ = -1;
  openPath_.clear();
  writing_ = active_ = false;
  ++writes_;
}

void Store::Close() {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  Disconnect();
  refusedPath_.clear();
  depth_ = 0;
  scopeError_ = kErrorSuccess;
  inScope_ = false;
}

void Store::Say(const std::string& path, const std::string& text) {
  std::fprintf(stderr, "quorvel: registry store %s: %s\n", path.c_str(), text.c_str());
}

void Store::Complain(const std::string& path, const std::string& problem) {
  if (complainedPath_ == path) return;
  complainedPath_ = path;
  Say(path, problem);
}

void Store::Refuse(const std::string& path, uint32_t error, const std::string& problem) {
  Complain(path, problem);
  refusedPath_ = path;
  refusedError_ = error;
}

int Store::Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

uint32_t Store::ErrorFor(int result) {
  switch (result & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return kErrorSuccess;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kErrorBusy;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return kErrorAccessDenied;
    case SQLITE_FULL:
      return kErrorDiskFull;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      // Found in use: the connection goes at the end of the operation, and
      // nothing more is read from the file or written to it.
      if (db_ != nullptr && refusedPath_ != openPath_) {
        Refuse(openPath_, kErrorBadDb,
               std::string("corrupt (") + sqlite3_errstr(result) + "; left untouched; no settings are available)");
      }
      return kErrorBadDb;
    case SQLITE_CONSTRAINT:
      // A parent that a foreign key no longer finds: the handle's key is gone.
      return result == SQLITE_CONSTRAINT_FOREIGNKEY ? kErrorKeyDeleted : kErrorInvalidParameter;
    case SQLITE_CANTOPEN:
      return db_ != nullptr ? ErrnoError(sqlite3_system_errno(db_)) : kErrorRegistryIoFailed;
    default:
      return kErrorRegistryIoFailed;
  }
}

// The connection for the store's current path, opened (and the store made
// or checked) when there is none yet or the path changed.
uint32_t Store::Ready() {
  const std::string path = Path();
  if (!refusedPath_.empty() && path == refusedPath_) {
    if (db_ != nullptr && depth_ == 0) Disconnect();
    return refusedError_;
  }
  if (db_ != nullptr && path == openPath_) return kErrorSuccess;
  if (db_ != nullptr) Disconnect();
  if (path.empty()) {
    Complain(path, "no location (neither QUORVEL_REGISTRY nor HOME is set)");
    return kErrorPathNotFound;
  }
  return Open(path);
}

uint32_t Store::Open(const std::string& path) {
  personal_ = !machine_ || path == UserPath();
  Place place;
  std::string problem;
  bool lasting = false;
  uint32_t error = InspectPlace(path, personal_, place, problem, lasting);
  if (error != kErrorSuccess) {
    lasting ? Refuse(path, error, problem) : Complain(path, problem);
    return error;
  }
  writable_ = place.writable;
  // Nobody writes a file on a read-only file system: SQLite may read it
  // without locks and without a -shm file.
  const std::string name = place.readOnlyFileSystem ? FileUri(path, "immutable=1") : path;
  const int flags = (writable_ ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
  const int opened = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
  if (opened != SQLITE_OK) {
    error = ErrorFor(opened);
    Complain(path, std::string("cannot be opened: ") + sqlite3_errstr(opened));
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return error;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // Before anything is written: moving keys out of a machine store deletes
  // their subkeys and values through the foreign keys.
  Exec("PRAGMA foreign_keys = ON");
  bool made = false;
  error = CheckSchema(path, made);
  if (error != kErrorSuccess) {
    Disconnect();
    return error;
  }
  if (made && !personal_) {
    // A machine store this process made: shared with nobody until its
    // administrator says so (a file it was given keeps its group's rights).
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && info.st_uid == ::geteuid()) ::chmod(path.c_str(), info.st_mode & 0774);
  } else if (made) {
    ::chmod(path.c_str(), 0600);
  }
  if (writable_) {
    if (personal_) {
      int keep = 1;
      sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
      Exec("PRAGMA journal_size_limit = 1048576");
    }
    // A new store waits for the processes that found it new at the same
    // moment; an existing one in the other mode (an earlier version's
    // machine store) is switched only when no other process holds it.
    UseJournal(personal_ ? "wal" : "delete", made ? kBusyTimeoutMs : 0);
  }
  Exec("PRAGMA synchronous = NORMAL");
  openPath_ = path;
  ++writes_;
  return kErrorSuccess;
}

namespace {

// What identifies a store: its application id, its schema version and how
// many tables it has, read in one statement and so from one state of the
// file (another process may be giving it its schema at that moment).
struct Identity {
  int64_t applicationId = 0;
  int64_t version = 0;
  int64_t tables = 0;
};

// The numbers of the first row a statement answers, one a column.
int ReadNumbers(sqlite3* db, const std::string& sql, std::initializer_list<int64_t*> numbers) {
  sqlite3_stmt* statement = nullptr;
  int result = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  if (result == SQLITE_OK) result = sqlite3_step(statement);
  if (result == SQLITE_ROW) {
    int column = 0;
    for (int64_t* number : numbers) *number = sqlite3_column_int64(statement, column++);
    result = SQLITE_OK;
  }
  sqlite3_finalize(statement);
  return result;
}

// The main store's identity is read in one statement. NOTE: the pragma
// functions ("old.pragma_user_version") read the main database whatever
// schema prefixes them, so an attached store is read through the pragmas
// themselves, inside the caller's transaction, which keeps them one state.
int ReadIdentity(sqlite3* db, const char* schema, Identity& identity) {
  const std::string name = schema;
  const std::string tables = "SELECT count(*) FROM " + name + ".sqlite_schema";
  if (name == "main") {
    return ReadNumbers(db,
                       "SELECT (SELECT application_id FROM pragma_application_id), (SELECT user_version FROM "
                       "pragma_user_version), (" + tables + ")",
                       {&identity.applicationId, &identity.version, &identity.tables});
  }
  int result = ReadNumbers(db, "PRAGMA " + name + ".application_id", {&identity.applicationId});
  if (result == SQLITE_OK) result = ReadNumbers(db, "PRAGMA " + name + ".user_version", {&identity.version});
  if (result == SQLITE_OK) result = ReadNumbers(db, tables, {&identity.tables});
  return result;
}

bool IsNew(const Identity& identity) {
  return identity.applicationId == 0 && identity.version == 0 && identity.tables == 0;
}

bool IsReadable(const Identity& identity) {
  return identity.applicationId == kApplicationId && identity.version >= kOldestVersion &&
         identity.version <= kSchemaVersion;
}

// SQLite's quick check of every page: "ok", or the first problem found.
std::string QuickCheck(sqlite3* db, int& result) {
  sqlite3_stmt* statement = nullptr;
  std::string verdict;
  result = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr);
  if (result == SQLITE_OK) result = sqlite3_step(statement);
  if (result == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    verdict = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    result = SQLITE_OK;
  }
  sqlite3_finalize(statement);
  // One line, for a message of one line.
  for (char& c : verdict) {
    if (c == '\n') c = ' ';
  }
  return verdict;
}

}  // namespace

// Checks what the file holds; a new, empty one gets the schema (`made`).
// Failures that no retry can mend are remembered, so the file is not tried
// again.
uint32_t Store::CheckSchema(const std::string& path, bool& made) {
  Identity identity;
  int result = ReadIdentity(db_, "main", identity);
  if (result != SQLITE_OK) {
    const int code = result & 0xFF;
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) {
      Refuse(path, kErrorBadDb, "not a database (left untouched; no settings are available)");
      return kErrorBadDb;
    }
    Complain(path, std::string("cannot be read: ") + sqlite3_errstr(result));
    return ErrorFor(result);
  }
  if (IsNew(identity)) return CreateSchema(made);
  if (identity.applicationId != kApplicationId) {
    Refuse(path, kErrorBadDb,
           "an SQLite database that is not a registry store (left untouched; no settings are available)");
    return kErrorBadDb;
  }
  if (!IsReadable(identity)) {
    Refuse(path, kErrorRevisionMismatch,
           "schema version " + std::to_string(identity.version) + ", which this library (version " +
               std::to_string(kSchemaVersion) + ") cannot read (left untouched; no settings are available)");
    return kErrorRevisionMismatch;
  }
  const std::string verdict = QuickCheck(db_, result);
  const int code = result & 0xFF;
  if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT || (result == SQLITE_OK && verdict != "ok")) {
    Refuse(path, kErrorBadDb,
           "corrupt (" + (result == SQLITE_OK ? verdict : std::string(sqlite3_errstr(result))) +
               "; left untouched; no settings are available)");
    return kErrorBadDb;
  }
  if (result != SQLITE_OK) {
    Complain(path, std::string("cannot be read: ") + sqlite3_errstr(result));
    return ErrorFor(result);
  }
  if (identity.version == kSchemaVersion || (writable_ && Upgrade(path))) return kErrorSuccess;
  return UseUpdatedCopy(path);
}

// Brings an older store up to date in the file; false when it stays as it
// is (another process kept it locked, or the disk is full).
bool Store::Upgrade(const std::string& path) {
  if (Exec("BEGIN IMMEDIATE") != SQLITE_OK) return false;
  Identity identity;
  int result = ReadIdentity(db_, "main", identity);
  if (result == SQLITE_OK && identity.version < kSchemaVersion) result = BringUpToDate(path, identity.version);
  if (result == SQLITE_OK) result = Exec("COMMIT");
  if (result != SQLITE_OK) Exec("ROLLBACK");
  return result == SQLITE_OK;
}

// An older store this process cannot bring up to date is read from a copy
// in memory that it brings up to date there: its names must be compared as
// the calls compare them. The copy is never written back.
uint32_t Store::UseUpdatedCopy(const std::string& path) {
  sqlite3* copy = nullptr;
  int result = sqlite3_open_v2(":memory:", &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                               nullptr);
  sqlite3_backup* backup = result == SQLITE_OK ? sqlite3_backup_init(copy, "main", db_, "main") : nullptr;
  result = backup != nullptr ? sqlite3_backup_step(backup, -1) : SQLITE_NOMEM;
  const int finished = backup != nullptr ? sqlite3_backup_finish(backup) : SQLITE_OK;
  if (result == SQLITE_DONE) result = finished;
  if (result != SQLITE_OK) {
    sqlite3_close_v2(copy);
    Complain(path, std::string("is of an earlier version and cannot be read: ") + sqlite3_errstr(result));
    return ErrorFor(result);
  }
  sqlite3_close_v2(db_);
  db_ = copy;
  writable_ = false;
  sqlite3_extended_result_codes(db_, 1);
  Exec("PRAGMA foreign_keys = ON");
  Identity identity;
  result = Exec("BEGIN");
  if (result == SQLITE_OK) result = ReadIdentity(db_, "main", identity);
  if (result == SQLITE_OK) result = BringUpToDate(path, identity.version);
  if (result == SQLITE_OK) result = Exec("COMMIT");
  if (result == SQLITE_OK) return kErrorSuccess;
  Exec("ROLLBACK");
  Complain(path, std::string("is of an earlier version and cannot be read: ") + sqlite3_errstr(result));
  return ErrorFor(result);
}

// Inside the caller's write transaction: from `version` to the current one.
int Store::BringUpToDate(const std::string& path, int64_t version) {
  int result = version < 2 ? Exec(kIndexValues) : SQLITE_OK;
  if (result == SQLITE_OK && version < 3) result = Refold(path);
  if (result == SQLITE_OK) result = Exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
  return result;
}

namespace {

// A statement of the migration, finalised when it goes.
class Prepared {
 public:
  Prepared(sqlite3* db, const char* sql) : result_(sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr)) {}
  ~Prepared() { sqlite3_finalize(statement_); }
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;

  int Result() const { return result_; }
  sqlite3_stmt* Get() const { return statement_; }
  std::string Bytes(int column) const {
    const void* bytes = sqlite3_column_blob(statement_, column);
    const int count = sqlite3_column_bytes(statement_, column);
    return bytes != nullptr ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(count)) : "";
  }
  // Binds the integers and then the blobs, steps once and resets.
  int Run(std::initializer_list<int64_t> numbers, std::initializer_list<const std::string*> blobs) {
    if (result_ != SQLITE_OK) return result_;
    int index = 0;
    for (const int64_t number : numbers) sqlite3_bind_int64(statement_, ++index, number);
    for (const std::string* blob : blobs) {
      sqlite3_bind_blob64(statement_, ++index, blob->data(), blob->size(), SQLITE_STATIC);
    }
    const int stepped = sqlite3_step(statement_);
    sqlite3_reset(statement_);
    return stepped == SQLITE_DONE ? SQLITE_OK : stepped;
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
  int result_;
};

// A key or value of a store being folded anew.
struct Refolded {
  int64_t id = 0;     // the key's id, the value's rowid
  int64_t owner = 0;  // the parent key (the key of a value), once merged
  std::string name;
  std::string fold;
};

// What folding a store anew changes.
struct Refolding {
  std::vector<Refolded> keys;    // every key, by id
  std::vector<Refolded> values;  // the values kept
  std::vector<int64_t> dropped;  // the values that lose to another
  std::map<int64_t, int64_t> stayOf;     // every key -> the key it is now
  std::map<int64_t, std::string> paths;  // the staying keys' full names
  std::vector<std::string> clashes;

  bool Stays(const Refolded& key) { return stayOf[key.id] == key.id; }
};

// How many clashes the one message names before it counts the rest.
constexpr size_t kClashesNamed = 8;

// A name of an earlier version's store, as UTF-8: decoded from the ANSI
// code page unless it is UTF-8 already.
std::string Reencoded(const std::string& name, RegistryNameDecoder decoder) {
  if (posix::IsUtf8(name)) return name;
  std::string utf8;
  return decoder != nullptr && decoder(name, utf8) && !utf8.empty() ? utf8 : name;
}

// Steps through the rows of `read`, handing each to `take`; SQLITE_DONE at
// the end.
template <class Take>
int EachRow(const Prepared& read, Take take) {
  int result = read.Result() == SQLITE_OK ? SQLITE_ROW : read.Result();
  while (result == SQLITE_ROW && (result = sqlite3_step(read.Get())) == SQLITE_ROW) take(read);
  return result;
}

// The keys by id, so that every parent comes before its subkeys (it was
// made first): a key whose parent, once merged, already has a subkey of
// its fold joins that one.
int PlanKeys(sqlite3* db, RegistryNameDecoder decoder, Refolding& plan) {
  std::map<std::pair<int64_t, std::string>, int64_t> stays;  // (parent, fold) -> the key that stays
  const Prepared read(db, "SELECT id, parent, name FROM keys ORDER BY id");
  return EachRow(read, [&](const Prepared& row) {
    Refolded key;
    key.id = sqlite3_column_int64(row.Get(), 0);
    const int64_t parent = sqlite3_column_int64(row.Get(), 1);
    const auto parentStay = plan.stayOf.find(parent);
    key.owner = parentStay != plan.stayOf.end() ? parentStay->second : parent;
    key.name = Reencoded(row.Bytes(2), decoder);
    key.fold = posix::FoldName(key.name);
    const auto [at, fresh] = stays.emplace(std::make_pair(key.owner, key.fold), key.id);
    plan.stayOf[key.id] = at->second;
    const std::string full = key.owner != 0 ? plan.paths[key.owner] + "\\" + key.name : key.name;
    if (fresh) {
      plan.paths[key.id] = full;
    } else {
      plan.clashes.push_back("key \"" + full + "\" joined \"" + plan.paths[at->second] + "\"");
    }
    plan.keys.push_back(std::move(key));
  });
}

// The values by key and then as made, so that the staying key's own come
// before those of the keys that join it: of two that now fold together in
// one key, the first keeps its data.
int PlanValues(sqlite3* db, RegistryNameDecoder decoder, Refolding& plan) {
  std::map<std::pair<int64_t, std::string>, std::string> taken;  // (key, fold) -> the name kept
  const Prepared read(db, "SELECT rowid, key, name FROM vals ORDER BY key, rowid");
  return EachRow(read, [&](const Prepared& row) {
    Refolded value;
    value.id = sqlite3_column_int64(row.Get(), 0);
    value.owner = plan.stayOf[sqlite3_column_int64(row.Get(), 1)];
    value.name = Reencoded(row.Bytes(2), decoder);
    value.fold = posix::FoldName(value.name);
    const auto [at, fresh] = taken.emplace(std::make_pair(value.owner, value.fold), value.name);
    if (fresh) {
      plan.values.push_back(std::move(value));
      return;
    }
    plan.clashes.push_back("value \"" + value.name + "\" of \"" + plan.paths[value.owner] + "\" dropped for \"" +
                           at->second + "\"");
    plan.dropped.push_back(value.id);
  });
}

// Writes the plan. Every fold first becomes a text unique to its row (a
// text never equals a blob), so that no row meets another's old fold on
// the way; the keys that joined another go last, without values or
// subkeys by then.
int ApplyRefolding(sqlite3* db, Refolding& plan) {
  int result = sqlite3_exec(db, "UPDATE keys SET fold = 'x' || id; UPDATE vals SET fold = 'x' || rowid", nullptr,
                            nullptr, nullptr);
  Prepared dropValue(db, "DELETE FROM vals WHERE rowid = ?1");
  for (size_t i = 0; result == SQLITE_OK && i < plan.dropped.size(); ++i) result = dropValue.Run({plan.dropped[i]}, {});
  Prepared moveKey(db, "UPDATE keys SET parent = nullif(?2, 0), name = ?3, fold = ?4 WHERE id = ?1");
  for (size_t i = 0; result == SQLITE_OK && i < plan.keys.size(); ++i) {
    const Refolded& key = plan.keys[i];
    if (plan.Stays(key)) result = moveKey.Run({key.id, key.owner}, {&key.name, &key.fold});
  }
  Prepared moveValue(db, "UPDATE vals SET key = ?2, name = ?3, fold = ?4 WHERE rowid = ?1");
  for (size_t i = 0; result == SQLITE_OK && i < plan.values.size(); ++i) {
    const Refolded& value = plan.values[i];
    result = moveValue.Run({value.id, value.owner}, {&value.name, &value.fold});
  }
  Prepared dropKey(db, "DELETE FROM keys WHERE id = ?1");
  for (size_t i = plan.keys.size(); result == SQLITE_OK && i-- > 0;) {
    if (!plan.Stays(plan.keys[i])) result = dropKey.Run({plan.keys[i].id}, {});
  }
  return result;
}

}  // namespace

// Folds every key and value name again, as os/Registry.h compares names
// (the earlier versions folded ASCII letters alone, on ANSI bytes). Names
// that now fold together are merged, and nothing that can be kept is
// lost: of two sibling keys the first made stays, and the other's values
// and subkeys join it (merged in turn); of two values of one key the first
// keeps its data. The clashes are reported in one line. Inside the
// caller's write transaction.
int Store::Refold(const std::string& path) {
  const RegistryNameDecoder decoder = NameDecoder().load();
  Refolding plan;
  int result = PlanKeys(db_, decoder, plan);
  if (result == SQLITE_DONE) result = PlanValues(db_, decoder, plan);
  if (result == SQLITE_DONE) result = ApplyRefolding(db_, plan);
  if (result == SQLITE_OK && !plan.clashes.empty()) ReportClashes(path, plan.clashes);
  return result;
}

void Store::ReportClashes(const std::string& path, const std::vector<std::string>& clashes) {
  std::string text = "names that differ only in letter case now name one key or value:";
  for (size_t i = 0; i < clashes.size() && i < kClashesNamed; ++i) text += (i == 0 ? " " : "; ") + clashes[i];
  if (clashes.size() > kClashesNamed) text += "; and " + std::to_string(clashes.size() - kClashesNamed) + " more";
  Say(path, text);
}

// Gives a new store its schema. Two processes may find the same new file at
// once: under the write lock only the first one still finds it empty. The
// user's own store, made beside a machine store of the user's own, takes
// that store's HKEY_CURRENT_USER keys along.
uint32_t Store::CreateSchema(bool& made) {
  if (!writable_) return kErrorAccessDenied;
  const std::string machinePath = MachinePath();
  bool attached = false;
  if (!machine_ && machinePath != Path()) {
    struct stat info {};
    // Only the user's own keys, from a file nobody else could have put
    // keys in.
    if (::stat(machinePath.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 && info.st_size > 0 && machinePath[0] == '/') {
      sqlite3_stmt* attach = nullptr;
      const std::string uri = FileUri(machinePath, "mode=rw");
      if (sqlite3_prepare_v2(db_, "ATTACH ?1 AS old", -1, &attach, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(attach, 1, uri.c_str(), -1, SQLITE_TRANSIENT);
        attached = sqlite3_step(attach) == SQLITE_DONE;
      }
      sqlite3_finalize(attach);
    }
  }
  int result = Exec("BEGIN IMMEDIATE");
  Identity identity;
  if (result == SQLITE_OK) result = ReadIdentity(db_, "main", identity);
  made = result == SQLITE_OK && IsNew(identity);
  if (made) result = Exec(Schema().c_str());
  Identity old;
  const bool moving = made && result == SQLITE_OK && attached && ReadIdentity(db_, "old", old) == SQLITE_OK &&
                      IsReadable(old);
  if (moving) {
    int copied = Exec(kCopyUserKeys);
    // Keys of an earlier version are folded as this one folds names.
    if (copied == SQLITE_OK && old.version < kSchemaVersion) copied = Refold(Path());
    if (copied != SQLITE_OK) {
      // The machine store keeps them; the new store starts without them.
      Complain(machinePath, std::string("its HKEY_CURRENT_USER keys could not be moved to ") + Path() + ": " +
                                sqlite3_errstr(copied));
      Exec("ROLLBACK; BEGIN IMMEDIATE");
      result = Exec(Schema().c_str());
    }
  }
  if (result == SQLITE_OK) result = Exec("COMMIT");
  if (result != SQLITE_OK) {
    Exec("ROLLBACK");
    made = false;
  } else if (moving && Exec(kDropUserKeys) != SQLITE_OK) {
    Exec("ROLLBACK");
  }
  if (attached) Exec("DETACH DATABASE old");
  if (result != SQLITE_OK) return ErrorFor(result);
  // Made by another process meanwhile: check it as any existing store.
  return made ? kErrorSuccess : CheckSchema(Path(), made);
}

// Sets the journal mode, unless the store has it already. A switch to or
// from WAL needs the file to itself for a moment, and SQLite answers "busy"
// at once instead of waiting for that, so it is tried again for up to
// `patienceMs`. A store left in the other mode still works.
void Store::UseJournal(const char* mode, int patienceMs) {
  const std::string pragma = std::string("PRAGMA journal_mode = ") + mode;
  for (int waited = 0;; ++waited) {
    const char* sql = waited == 0 ? "PRAGMA journal_mode" : pragma.c_str();
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    if (result == SQLITE_OK) result = sqlite3_step(statement);
    const unsigned char* now = result == SQLITE_ROW ? sqlite3_column_text(statement, 0) : nullptr;
    const bool done = now != nullptr && std::strcmp(reinterpret_cast<const char*>(now), mode) == 0;
    sqlite3_finalize(statement);
    if (done || (waited > 0 && (result & 0xFF) != SQLITE_BUSY) || waited > patienceMs) return;
    if (waited > 0) ::usleep(1000);
  }
}

sqlite3_stmt* Store::Statement(Sql which, uint32_t& error) {
  error = Ready();
  if (error != kErrorSuccess) return nullptr;
  sqlite3_stmt*& statement = statements_[static_cast<int>(which)];
  if (statement == nullptr) {
    const int result = sqlite3_prepare_v3(db_, kStatementText[static_cast<int>(which)], -1,
                                          SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (result != SQLITE_OK) {
      error = ErrorFor(result);
      return nullptr;
    }
  }
  return statement;
}

int Store::Run(Sql which) {
  uint32_t error = kErrorSuccess;
  sqlite3_stmt* statement = Statement(which, error);
  if (statement == nullptr) return SQLITE_ERROR;
  const int result = sqlite3_step(statement);
  sqlite3_reset(statement);
  return result == SQLITE_DONE ? SQLITE_OK : result;
}

// Keys made in the transaction are gone again, and with them any id of
// theirs that a lookup cached.
void Store::RollBack() {
  Run(Sql::kRollback);
  if (!writing_) return;
  children_.clear();
  ++writes_;
}

uint32_t Store::Begin(bool write) {
  // Calls inside a scope whose transaction could not begin fail with it,
  // rather than running as transactions of their own.
  if (depth_++ > 0) return scopeError_;
  Changed();
  writing_ = write;
  scopeError_ = Ready();
  if (scopeError_ != kErrorSuccess) return scopeError_;
  // A store this process may only read answers every change with access
  // denied, as a key opened without write access would.
  const int result = write && !writable_ ? SQLITE_READONLY : Run(write ? Sql::kBeginImmediate : Sql::kBegin);
  active_ = result == SQLITE_OK;
  if (active_) CheckDataVersion();
  scopeError_ = ErrorFor(result);
  return scopeError_;
}

// Inside a transaction: forgets the cached subkeys when another connection
// has committed since they were found. (The pragma starts the read
// transaction, so it answers for the state the transaction sees.)
void Store::CheckDataVersion() {
  uint32_t error = kErrorSuccess;
  sqlite3_stmt* statement = Statement(Sql::kDataVersion, error);
  if (statement == nullptr) return;
  const int64_t version = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
  sqlite3_reset(statement);
  if (version != dataVersion_ || version < 0) children_.clear();
  dataVersion_ = version;
}

bool Store::CachedChild(int64_t parent, const std::string& fold, int64_t& id) const {
  if (!active_) return false;
  const auto found = children_.find({parent, fold});
  if (found == children_.end()) return false;
  id = found->second;
  return true;
}

void Store::CacheChild(int64_t parent, const std::string& fold, int64_t id) {
  if (active_) children_[{parent, fold}] = id;
}

uint32_t Store::BeginWriting() {
  if (depth_ == 0 || writing_) return kErrorSuccess;
  // The read goes on where the store cannot be written.
  if (!writable_) return kErrorAccessDenied;
  // Nothing was changed yet, so ending the read transaction loses nothing.
  if (active_) Run(Sql::kRollback);
  Changed();
  const int result = Run(Sql::kBeginImmediate);
  active_ = result == SQLITE_OK;
  writing_ = active_;
  if (active_) CheckDataVersion();
  return ErrorFor(result);
}

uint32_t Store::Commit() {
  if (depth_ != 1 || !active_) return kErrorSuccess;
  const int result = Run(Sql::kCommit);
  if (result != SQLITE_OK) RollBack();
  active_ = false;
  return ErrorFor(result);
}

void Store::End() {
  if (depth_ == 0 || --depth_ > 0) return;
  scopeError_ = kErrorSuccess;
  Changed();
  if (active_) RollBack();
  active_ = false;
  writing_ = false;
  // A store found corrupt meanwhile is used no more.
  if (db_ != nullptr && refusedPath_ == openPath_) Disconnect();
}

}  // namespace qv::os::registry
