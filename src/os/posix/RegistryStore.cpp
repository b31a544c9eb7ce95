#include "os/posix/RegistryStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "os/Registry.h"

namespace qv::os::registry {

namespace {

constexpr int kSchemaVersion = 1;
constexpr int kApplicationId = 0x51565247;  // "QVRG"
constexpr int kBusyTimeoutMs = 30000;

constexpr const char* kStatementText[] = {
    "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2",
    "SELECT 1 FROM keys WHERE id = ?1",
    "INSERT INTO keys(parent, name, fold) VALUES (?1, ?2, ?3)",
    "DELETE FROM keys WHERE id = ?1",
    "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2",
    "INSERT INTO vals(key, name, fold, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data",
    "DELETE FROM vals WHERE key = ?1 AND fold = ?2",
    "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2",
    "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2",
    "BEGIN",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "PRAGMA data_version",
};
static_assert(std::size(kStatementText) == static_cast<size_t>(Sql::kCount));

constexpr char kSchema[] =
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
    "INSERT INTO keys(id, parent, name, fold) VALUES"
    "  (1, NULL, CAST('HKEY_LOCAL_MACHINE' AS BLOB), CAST('HKEY_LOCAL_MACHINE' AS BLOB)),"
    "  (2, NULL, CAST('HKEY_CURRENT_USER' AS BLOB), CAST('HKEY_CURRENT_USER' AS BLOB)),"
    "  (3, 1, CAST('Software' AS BLOB), CAST('SOFTWARE' AS BLOB)),"
    "  (4, 2, CAST('Software' AS BLOB), CAST('SOFTWARE' AS BLOB));"
    "PRAGMA application_id = 1364611655;"
    "PRAGMA user_version = 1;";
static_assert(kApplicationId == 1364611655);

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home == '/') return home;
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

std::string DefaultPath() {
  const char* configured = std::getenv("QUORVEL_REGISTRY");
  if (configured != nullptr && *configured != 0) return configured;
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && *state == '/') return std::string(state) + "/quorvel/registry.db";
  const std::string home = HomeDirectory();
  return home.empty() ? std::string() : home + "/.local/state/quorvel/registry.db";
}

const std::string& ConfiguredPath() {
  static const std::string path = DefaultPath();
  return path;
}

// Makes the directories above `path` that are missing, each 0700.
bool MakeParentDirectories(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string directory = path.substr(0, slash);
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Creates the file 0600 when it does not exist; an existing file is left
// alone, whatever it holds.
bool MakeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  return errno == EEXIST;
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

}  // namespace

Store& Store::Instance() {
  static Store store;
  return store;
}

Store::~Store() { Close(); }

const std::string& Store::Path() const {
  const std::string& hooked = RegistryTestHooks().storePath;
  return hooked.empty() ? ConfiguredPath() : hooked;
}

void Store::Close() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (sqlite3_stmt*& statement : statements_) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
  children_.clear();
  dataVersion_ = -1;
  openPath_.clear();
  refusedPath_.clear();
  depth_ = 0;
  scopeError_ = kErrorSuccess;
  writing_ = active_ = false;
}

void Store::Complain(const std::string& path, const std::string& problem) {
  if (complainedPath_ == path) return;
  complainedPath_ = path;
  std::fprintf(stderr, "quorvel: registry store %s: %s\n", path.c_str(), problem.c_str());
}

int Store::Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

uint32_t Store::ErrorFor(int result) const {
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
  const std::string& path = Path();
  if (db_ != nullptr && path == openPath_) return kErrorSuccess;
  if (!refusedPath_.empty() && path == refusedPath_) return refusedError_;
  if (db_ != nullptr) Close();
  if (path.empty()) {
    Complain(path, "no location (neither QUORVEL_REGISTRY nor HOME is set)");
    return kErrorPathNotFound;
  }
  return Open(path);
}

uint32_t Store::Open(const std::string& path) {
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (!exists && (!MakeParentDirectories(path) || !MakeFile(path))) {
    const int saved = errno;
    Complain(path, std::string("cannot be created: ") + std::strerror(saved));
    return ErrnoError(saved);
  }
  const int opened = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (opened != SQLITE_OK) {
    const uint32_t error = ErrorFor(opened);
    Complain(path, std::string("cannot be opened: ") + sqlite3_errstr(opened));
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return error;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  const uint32_t error = CheckSchema(path);
  if (error != kErrorSuccess) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return error;
  }
  UseWal();
  Exec("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON");
  openPath_ = path;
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

int ReadIdentity(sqlite3* db, Identity& identity) {
  sqlite3_stmt* statement = nullptr;
  int result = sqlite3_prepare_v2(db,
                                  "SELECT (SELECT application_id FROM pragma_application_id),"
                                  " (SELECT user_version FROM pragma_user_version),"
                                  " (SELECT count(*) FROM sqlite_schema)",
                                  -1, &statement, nullptr);
  if (result == SQLITE_OK) result = sqlite3_step(statement);
  if (result == SQLITE_ROW) {
    identity.applicationId = sqlite3_column_int64(statement, 0);
    identity.version = sqlite3_column_int64(statement, 1);
    identity.tables = sqlite3_column_int64(statement, 2);
    result = SQLITE_OK;
  }
  sqlite3_finalize(statement);
  return result;
}

}  // namespace

// Checks what the file holds; a new, empty one gets the schema. Failures
// that no retry can mend are remembered, so the file is not tried again.
uint32_t Store::CheckSchema(const std::string& path) {
  Identity identity;
  const int result = ReadIdentity(db_, identity);
  if (result != SQLITE_OK) {
    const uint32_t error = ErrorFor(result);
    if (error == kErrorBadDb) {
      Complain(path, "not a database (left untouched; no settings are available)");
      refusedPath_ = path;
      refusedError_ = error;
    } else {
      Complain(path, std::string("cannot be read: ") + sqlite3_errstr(result));
    }
    return error;
  }
  if (identity.applicationId == 0 && identity.version == 0 && identity.tables == 0) return CreateSchema();
  if (identity.applicationId != kApplicationId) {
    Complain(path, "an SQLite database that is not a registry store (left untouched; no settings are available)");
    refusedPath_ = path;
    refusedError_ = kErrorBadDb;
    return kErrorBadDb;
  }
  if (identity.version != kSchemaVersion) {
    Complain(path, "schema version " + std::to_string(identity.version) + ", which this library (version " +
                       std::to_string(kSchemaVersion) +
                       ") cannot read (left untouched; no settings are available)");
    refusedPath_ = path;
    refusedError_ = kErrorRevisionMismatch;
    return kErrorRevisionMismatch;
  }
  return kErrorSuccess;
}

// Gives a new store its schema. Two processes may find the same new file at
// once: under the write lock only the first one still finds it empty.
uint32_t Store::CreateSchema() {
  int result = Exec("BEGIN IMMEDIATE");
  if (result != SQLITE_OK) return ErrorFor(result);
  Identity identity;
  result = ReadIdentity(db_, identity);
  const bool stillNew = result == SQLITE_OK && identity.applicationId == 0 && identity.version == 0 &&
                        identity.tables == 0;
  if (stillNew) result = Exec(kSchema);
  if (result == SQLITE_OK) result = Exec("COMMIT");
  if (result != SQLITE_OK) {
    Exec("ROLLBACK");
    return ErrorFor(result);
  }
  // Made by another process meanwhile: check it as any existing store.
  return stillNew ? kErrorSuccess : CheckSchema(Path());
}

// Puts the store in WAL mode (a new one, or one whose creator died before
// it could). The switch needs the file to itself for a moment, and SQLite
// answers "busy" at once instead of waiting for that, so it is tried again
// for as long as the busy timeout allows. A store that stays in rollback
// mode still works, only with less concurrency.
void Store::UseWal() {
  for (int waited = 0; waited < kBusyTimeoutMs; ++waited) {
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db_, "PRAGMA journal_mode = WAL", -1, &statement, nullptr);
    if (result == SQLITE_OK) result = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if ((result & 0xFF) != SQLITE_BUSY) return;
    ::usleep(1000);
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
  if (writing_) children_.clear();
}

uint32_t Store::Begin(bool write) {
  // Calls inside a scope whose transaction could not begin fail with it,
  // rather than running as transactions of their own.
  if (depth_++ > 0) return scopeError_;
  Changed();
  writing_ = write;
  scopeError_ = Ready();
  if (scopeError_ != kErrorSuccess) return scopeError_;
  const int result = Run(write ? Sql::kBeginImmediate : Sql::kBegin);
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
}

}  // namespace qv::os::registry
