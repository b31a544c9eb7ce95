// The POSIX registry store itself: where it lives and with which
// permissions, what it does with files it cannot use, its transactions,
// and that it loses nothing when processes share it or die.
// (Windows has the real registry; nothing here applies there.)
#ifndef _WIN32

#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "os/Registry.h"
#include "platform/QV_Registry.h"
#include "support/ChildProcess.h"
#include "support/RegistryScope.h"
#include "support/TestSupport.h"

namespace {

using qvtest::ChildProcess;
using qvtest::RegistryScope;
namespace os = qv::os;

// Goes through QV_Registry rather than the seam, with App as the fixed application name. The value
// lands in Software\Co\App below the local machine root when the company is Co, which is where the
// transaction test opens it again by handle.
bool Write(const char* company, const std::string& name, const std::string& value) {
  QV_Registry registry;
  return registry.WriteAppValue(company, "App", name.c_str(), value.c_str(), nullptr);
}

// The text is assigned whether or not the setting was found, so a miss overwrites what the caller
// had in value. The test of unusable files relies on that: it passes in "unset" and expects ""
// back.
bool Read(const char* company, const std::string& name, std::string& value) {
  StringBuffer out;
  QV_Registry registry;
  const bool found = registry.ReadAppValue(company, "App", name.c_str(), out, nullptr);
  value = out.GetText();
  return found;
}

// The store file's own view, through a connection of the test's own.
class Sqlite {
 public:
  // The create flag matters to the case that needs a foreign database: it opens a path where no
  // file exists yet, and SQLite makes one there.
  explicit Sqlite(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  }
  ~Sqlite() { sqlite3_close_v2(db_); }
  // The destructor closes db_, so a copy would close the same connection a second time.
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;

  // Gives the first column of the first row only. A statement that does not compile or yields no
  // row gives "(error)", while an SQL NULL gives "", so the two can be told apart in a failed
  // expectation.
  std::string Text(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    std::string text = "(error)";
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
      const unsigned char* column = sqlite3_column_text(statement, 0);
      // The column's bytes belong to the statement, so they are copied into text before
      // sqlite3_finalize releases them.
      text = column != nullptr ? reinterpret_cast<const char*>(column) : "";
    }
    sqlite3_finalize(statement);
    return text;
  }
  // Runs every statement in the string, separated by semicolons, which is how one call both
  // creates a table and fills it.
  int Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

 private:
  sqlite3* db_ = nullptr;
};

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The mask drops the file type bits from st_mode but keeps setuid, setgid and sticky. A plain file
// with mode 0600 therefore compares equal to 0600 exactly, and any extra bit makes the comparison
// fail.
mode_t Permissions(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

class RegistryStoreTest : public ::testing::Test {
 protected:
  // Built anew for each test. The tests take their directory and store file from it, and point the
  // seam at another file by assigning registryStorePath in its hooks.
  RegistryScope scope_;
};

// The configured place is read once per process, so each case runs in a
// process of its own.
TEST_F(RegistryStoreTest, WhereTheStoreLives) {
  // One environment and the two paths it must give. The machine store follows QUORVEL_REGISTRY
  // first, while the user store ignores that variable and depends on XDG_STATE_HOME and HOME
  // alone.
  struct Case {
    const char* registry;  // QUORVEL_REGISTRY, or null for unset
    const char* state;     // XDG_STATE_HOME
    const char* home;
    const char* machine;   // the store of HKEY_LOCAL_MACHINE
    const char* user;      // the store of HKEY_CURRENT_USER
  };
  // In the first row only the machine path moves to /srv/shared/settings.db; the user path still
  // comes from XDG_STATE_HOME. In the third row an empty QUORVEL_REGISTRY counts as unset and a
  // relative XDG_STATE_HOME is passed over, so both paths fall back to .local/state below HOME.
  const Case cases[] = {
      {"/srv/shared/settings.db", "/ignored", "/home/x", "/srv/shared/settings.db", "/ignored/quorvel/registry.db"},
      {nullptr, "/var/state", "/home/x", "/var/state/quorvel/registry.db", "/var/state/quorvel/registry.db"},
      {"", "relative/state", "/home/x", "/home/x/.local/state/quorvel/registry.db",
       "/home/x/.local/state/quorvel/registry.db"},
      {nullptr, nullptr, "/home/y", "/home/y/.local/state/quorvel/registry.db",
       "/home/y/.local/state/quorvel/registry.db"},
      {"/srv/m.db", nullptr, "/home/z", "/srv/m.db", "/home/z/.local/state/quorvel/registry.db"},
  };
  for (const Case& c : cases) {
    qvtest::ExpectInFreshProcess([&] {
      auto set = [](const char* name, const char* value) {
        // Null has to remove the variable, not set it to "", because the table tests unset and
        // empty as separate inputs.
        value != nullptr ? setenv(name, value, 1) : unsetenv(name);
      };
      set("QUORVEL_REGISTRY", c.registry);
      set("XDG_STATE_HOME", c.state);
      set("HOME", c.home);
      // Other tests choose the store through this hook. It is emptied here so that the answer
      // comes from the environment just set.
      scope_.Hooks()->registryStorePath.clear();
      return os::RegistryStorePath() == c.machine &&
             os::RegistryStorePath(os::RegistryRoot::kCurrentUser) == c.user;
    });
  }
}

TEST_F(RegistryStoreTest, ANewStoreIsPrivateAndVersioned) {
  // Neither a nor a/b exists yet, so the first write has to make both directories as well as the
  // file.
  const std::string path = scope_.Dir().Name("a/b/registry.db");
  scope_.Hooks()->registryStorePath = path;
  // With no umask in force, the modes checked below are the ones the store itself asked for; a
  // usual mask could hide a mode that is too wide. The old mask is put back before the ASSERT,
  // which would otherwise return early and leave later tests running with a mask of 0.
  const mode_t mask = umask(0);
  const bool written = Write("Co", "v", "x");
  umask(mask);
  ASSERT_TRUE(written);
  EXPECT_EQ(Permissions(scope_.Dir().Name("a")), 0700u);
  EXPECT_EQ(Permissions(scope_.Dir().Name("a/b")), 0700u);
  EXPECT_EQ(Permissions(path), 0600u);
  // Checked while the store is still open, since SQLite normally removes the -wal file when the
  // last connection closes.
  EXPECT_EQ(Permissions(path + "-wal"), 0600u) << "the journal is as private as the store";
  os::CloseRegistryStore();
  Sqlite db(path);
  EXPECT_EQ(db.Text("PRAGMA user_version"), "3");
  EXPECT_EQ(db.Text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(db.Text("PRAGMA application_id"), "1364611655");
  // Reads the first four rows as one string: the two roots come first, then a Software key for
  // each. These rows exist without anybody creating them, so opening Software works on a new
  // store.
  EXPECT_EQ(db.Text("SELECT group_concat(CAST(name AS TEXT), '/') FROM keys WHERE id <= 4 ORDER BY id"),
            "HKEY_LOCAL_MACHINE/HKEY_CURRENT_USER/Software/Software");
}

// A file that is not a store is never touched: the seam fails, settings
// read as missing, writes fail, and stderr says once what is wrong.
TEST_F(RegistryStoreTest, FilesThatAreNotAStoreAreLeftAlone) {
  // The function make puts an unusable file at the path it is given; error is what the seam must
  // return for it, and message is a fragment that must appear on stderr.
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    uint32_t error;
    const char* message;
  };
  const Case cases[] = {
      {"text", [](const std::string& path) { std::ofstream(path) << std::string(5000, 't'); }, os::kErrorBadDb,
       "not a database"},
      {"another database",
       [](const std::string& path) {
         Sqlite db(path);
         db.Exec("CREATE TABLE mine(x); INSERT INTO mine VALUES (1)");
       },
       os::kErrorBadDb, "not a registry store"},
      {"a newer store",
       [this](const std::string& path) {
         // A genuine store is written first and then only its user_version is raised from 3 to 4,
         // so the refusal can come from nothing but the version.
         scope_.Hooks()->registryStorePath = path;
         Write("Co", "v", "x");
         os::CloseRegistryStore();
         Sqlite db(path);
         db.Exec("PRAGMA user_version = 4");
       },
       os::kErrorRevisionMismatch, "schema version 4"},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = scope_.Dir().Name("store" + std::to_string(made++) + ".db");
    c.make(path);
    // Drops any store left open by make or by the case before, so that the next call opens the
    // file at the new path.
    os::CloseRegistryStore();
    const std::vector<uint8_t> before = FileBytes(path);
    scope_.Hooks()->registryStorePath = path;

    // The capture spans an open, a read and a write, each of which meets the same unusable file.
    // Together they may produce one line, not three.
    testing::internal::CaptureStderr();
    os::ScopedRegistryKey key;
    const uint32_t error = os::OpenRegistryKey(RegistryScope::LocalMachine(), "Software", os::kKeyRead, *key.Receive());
    std::string value = "unset";
    const bool read = Read("Co", "v", value);
    const bool written = Write("Co", "v", "overwrite?");
    const std::string complaint = testing::internal::GetCapturedStderr();

    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(read);
    EXPECT_EQ(value, "");
    EXPECT_FALSE(written);
    EXPECT_NE(complaint.find(path), std::string::npos) << complaint;
    EXPECT_NE(complaint.find(c.message), std::string::npos) << complaint;
    // The first newline must be the last character, which allows exactly one line. Empty text
    // would also pass, as both sides wrap to npos, so the two checks above are what demand that
    // something was printed.
    EXPECT_EQ(complaint.find('\n'), complaint.size() - 1) << "one line, once: " << complaint;
    // Closed before the bytes are compared, so that anything written on closing would show as a
    // difference too.
    os::CloseRegistryStore();
    EXPECT_EQ(FileBytes(path), before) << "the file is never overwritten";
  }
}

TEST_F(RegistryStoreTest, ATransactionKeepsItsChangesOnlyWhenCommitted) {
  ASSERT_TRUE(Write("Co", "kept", "before"));
  // Opened before either transaction and used in both, so the handle has to stay usable after the
  // rollback.
  os::ScopedRegistryKey key;
  ASSERT_EQ(os::OpenRegistryKey(RegistryScope::LocalMachine(), "Software\\Co\\App", os::kKeyAllAccess, *key.Receive()),
            0u);
  const uint8_t bytes[] = {'n', 0};
  {
    // Changes made in a kRead transaction succeed as well; what decides their fate is whether
    // Commit was called before the scope ends.
    os::RegistryTransaction abandoned(os::RegistryTransaction::Kind::kRead);
    ASSERT_EQ(os::SetRegistryValue(key.Get(), "kept", os::kRegSz, bytes, 2), 0u);
    os::ScopedRegistryKey made, opened;
    ASSERT_EQ(os::CreateRegistryKey(key.Get(), "Made", os::kKeyRead, *made.Receive()), 0u);
    // Within the transaction the uncommitted key can already be opened. Both handles are declared
    // after the transaction, so they are closed before it rolls back.
    ASSERT_EQ(os::OpenRegistryKey(key.Get(), "Made", os::kKeyRead, *opened.Receive()), 0u);
  }
  std::string value;
  EXPECT_TRUE(Read("Co", "kept", value));
  EXPECT_EQ(value, "before") << "left without Commit: rolled back";
  EXPECT_FALSE(scope_.KeyExists("Software\\Co\\App\\Made")) << "nor is a key made there remembered";
  {
    os::RegistryTransaction committed(os::RegistryTransaction::Kind::kWrite);
    ASSERT_EQ(os::SetRegistryValue(key.Get(), "kept", os::kRegSz, bytes, 2), 0u);
    {
      os::RegistryTransaction nested(os::RegistryTransaction::Kind::kRead);
      EXPECT_EQ(nested.Commit(), 0u) << "an inner scope commits nothing by itself";
    }
    // This outer commit is the one that makes "n" permanent.
    EXPECT_EQ(committed.Commit(), 0u);
  }
  EXPECT_TRUE(Read("Co", "kept", value));
  EXPECT_EQ(value, "n");
}

// Processes share one store: nothing fails, nothing torn or invented is
// ever read, and each setting ends as some process's last write of it.
// QV_REGISTRY_LOAD_OPS sets the operations per process (5,000 here).
TEST_F(RegistryStoreTest, EightProcessesShareTheStore) {
  constexpr int kWorkers = 8;
  const char* configured = std::getenv("QV_REGISTRY_LOAD_OPS");
  const std::string ops = configured != nullptr ? configured : "5000";
  const auto start = std::chrono::steady_clock::now();
  {
    // All eight workers are started before the first Wait, so they run against the store at the
    // same time.
    std::vector<std::unique_ptr<ChildProcess>> workers;
    for (int id = 0; id < kWorkers; ++id) {
      workers.push_back(std::make_unique<ChildProcess>(
          "registry_worker", std::vector<std::string>{"load", scope_.StoreFile(), std::to_string(id), ops,
                                                      scope_.Dir().Name("last" + std::to_string(id))}));
    }
    for (int id = 0; id < kWorkers; ++id) EXPECT_EQ(workers[id]->Wait(), 0) << "worker " << id;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d processes x %s operations: %.2f s\n", kWorkers, ops.c_str(), seconds);

  // Maps each setting to the last value every worker wrote to it. If one worker ended with a and
  // another with b, either may be in the store, since the order between processes is not known; a
  // third value may not.
  std::map<std::string, std::set<std::string>> lastWrites;
  for (int id = 0; id < kWorkers; ++id) {
    std::ifstream in(scope_.Dir().Name("last" + std::to_string(id)));
    std::string setting, value;
    while (in >> setting >> value) lastWrites[setting].insert(value);
  }
  // With no records the loop below would check nothing and pass.
  EXPECT_FALSE(lastWrites.empty());
  for (const auto& [setting, candidates] : lastWrites) {
    std::string value;
    EXPECT_TRUE(Read("Load", setting, value)) << setting;
    EXPECT_EQ(candidates.count(value), 1u) << setting << " ends as " << value << ", no process's last write";
  }
}

// A writer killed at random moments: every write that had returned is
// there, and the store stays sound.
TEST_F(RegistryStoreTest, AWriterKilledAtRandomLosesNothingThatWasWritten) {
  constexpr int kKills = 200;
  const std::string progress = scope_.Dir().Name("progress");
  // The fixed seed repeats the same sequence of delays in each run, though where a kill lands
  // still depends on scheduling.
  std::mt19937 random(20261225);
  // One past the highest number found in the progress file, and the number the next writer is told
  // to start from. With 0, 1 and 2 recorded it is 3.
  long next = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    ChildProcess writer("registry_worker",
                        std::vector<std::string>{"writer", scope_.StoreFile(), progress, std::to_string(next)});
    // Every other kill lands anywhere, opening the store included; the
    // others wait for the writer to be writing (slow starts, as under a
    // sanitizer, would otherwise leave it no time to write at all).
    if (kill % 2 == 1) {
      const auto size = std::filesystem::exists(progress) ? std::filesystem::file_size(progress) : 0;
      // Bounds the wait, so a writer that never records anything is killed after ten seconds
      // instead of hanging the test.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while ((!std::filesystem::exists(progress) || std::filesystem::file_size(progress) == size) &&
             std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    // Between 500 and 15,499 microseconds.
    std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 15000));
    writer.Kill();
    std::ifstream in(progress);
    for (long n = 0; in >> n;) next = std::max(next, n + 1);
  }
  std::printf("%d kills, %ld writes acknowledged\n", kKills, next);
  ASSERT_GT(next, 0);

  std::ifstream in(progress);
  std::set<long> acknowledged;
  for (long n = 0; in >> n;) acknowledged.insert(n);
  size_t missing = 0;
  for (long n : acknowledged) {
    std::string value;
    // A wrong value counts as missing just like an absent one: v7 must read exactly value-7.
    if (!Read("Crash", "v" + std::to_string(n), value) || value != "value-" + std::to_string(n)) ++missing;
  }
  EXPECT_EQ(missing, 0u) << "of " << acknowledged.size() << " acknowledged writes";
  os::CloseRegistryStore();
  // The check yields the single row "ok" for a sound file; for a damaged one Text returns the
  // first problem found.
  EXPECT_EQ(Sqlite(scope_.StoreFile()).Text("PRAGMA integrity_check"), "ok");
}

// Several processes finding no store at the same moment all succeed.
TEST_F(RegistryStoreTest, ProcessesCreatingAFreshStoreTogetherAllSucceed) {
  constexpr int kRounds = 10;
  constexpr int kProcesses = 4;
  for (int round = 0; round < kRounds; ++round) {
    // A new name in each round, fresh0.db to fresh9.db, so every round begins without a store.
    // Repeating matters because a collision between the creators depends on timing.
    const std::string store = scope_.Dir().Name("fresh" + std::to_string(round) + ".db");
    const std::string go = store + ".go";
    std::vector<std::unique_ptr<ChildProcess>> creators;
    for (int i = 0; i < kProcesses; ++i) {
      creators.push_back(
          std::make_unique<ChildProcess>("registry_worker", std::vector<std::string>{"create", store, go}));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The go file appears only once all four processes have been launched and have had 20 ms to
    // start; each was given its path on the command line.
    std::ofstream(go).put('1');
    for (int i = 0; i < kProcesses; ++i) EXPECT_EQ(creators[i]->Wait(), 0) << "round " << round << ", process " << i;
  }
}

}  // namespace

#endif  // _WIN32
