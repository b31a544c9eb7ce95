// The POSIX registry store's files: whose store holds which root, which
// files are trusted, corrupt files, reads of stores that cannot be
// written (read-only, full disk), the move of HKEY_CURRENT_USER out of an
// earlier single store, and lists read in parts.
//
// The cases with two users run only as root (CI runs as root): they make
// two accounts with useradd, run each user's part as a child process under
// that user's ids, and remove the accounts at the end. The full-disk and
// read-only cases mount a small private tmpfs, also as root. Otherwise they
// are skipped with a message.
#ifndef _WIN32

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "os/Registry.h"
#include "platform/QV_Registry.h"
#include "platform/RegistryNames.h"
#include "support/PrivateTmpfs.h"
#include "support/RegistryScope.h"
#include "support/TestSupport.h"

namespace {

using qvtest::RegistryScope;
namespace fs = std::filesystem;
namespace os = qv::os;

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

mode_t Permissions(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

bool WriteSetting(const std::string& company, const std::string& name, const std::string& value) {
  QV_Registry registry;
  return registry.WriteAppValue(company.c_str(), "App", name.c_str(), value.c_str(), nullptr);
}

bool ReadSetting(const std::string& company, const std::string& name, std::string& value) {
  StringBuffer out;
  QV_Registry registry;
  const bool found = registry.ReadAppValue(company.c_str(), "App", name.c_str(), out, nullptr);
  value = out.GetText();
  return found;
}

uint32_t SetValue(os::RegistryRoot root, const std::string& path, const std::string& name, const std::string& text) {
  os::ScopedRegistryKey key;
  uint32_t error = os::CreateRegistryKey(os::RegistryRootKey(root), path.c_str(), os::kKeyAllAccess, *key.Receive());
  if (error == 0) {
    error = os::SetRegistryValue(key.Get(), name.c_str(), os::kRegSz, reinterpret_cast<const uint8_t*>(text.data()),
                                 static_cast<uint32_t>(text.size()));
  }
  return error;
}

uint32_t GetValue(os::RegistryRoot root, const std::string& path, const std::string& name, std::string& text) {
  os::ScopedRegistryKey key;
  uint32_t error = os::OpenRegistryKey(os::RegistryRootKey(root), path.c_str(), os::kKeyRead, *key.Receive());
  uint32_t size = 0;
  if (error == 0) error = os::QueryRegistryValue(key.Get(), name.c_str(), nullptr, nullptr, &size);
  text.assign(size, '\0');
  if (error == 0) error = os::QueryRegistryValue(key.Get(), name.c_str(), nullptr, reinterpret_cast<uint8_t*>(text.data()), &size);
  return error;
}

// Every value of a key through the seam's enumeration, "name=data" each;
// `error` is what ended the list.
std::vector<std::string> ListValues(os::RegistryRoot root, const std::string& path, uint32_t& error) {
  std::vector<std::string> listed;
  os::ScopedRegistryKey key;
  error = os::OpenRegistryKey(os::RegistryRootKey(root), path.c_str(), os::kKeyRead, *key.Receive());
  std::string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
  for (uint32_t i = 0; error == 0 && (error = os::EnumRegistryValue(key.Get(), i, name, type, data)) == 0; ++i) {
    listed.push_back(name + "=" + std::string(data.begin(), data.end()));
  }
  return listed;
}

// The other processes' part, run by the test program's neighbours.
std::string BuildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path().string(); }
std::string Worker() { return BuildDir() + "/tests/registry_worker"; }
std::string Qvreg() { return BuildDir() + "/tools/qvreg/qvreg"; }

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program under the user's ids with the environment given (and
// PATH), collecting its output.
Ran RunAs(uid_t uid, gid_t gid, const std::map<std::string, std::string>& environment,
          const std::vector<std::string>& command) {
  Ran ran;
  const std::string out = fs::temp_directory_path() / ("qv-run-out-" + std::to_string(::getpid()));
  const std::string err = out + "-err";
  const pid_t child = ::fork();
  if (child == 0) {
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(120);
    std::vector<std::string> pairs{"PATH=/usr/bin:/bin"};
    for (const auto& [name, value] : environment) pairs.push_back(name + "=" + value);
    std::vector<char*> envp, argv;
    for (std::string& pair : pairs) envp.push_back(pair.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = command;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(121);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::vector<uint8_t> outBytes = FileBytes(out), errBytes = FileBytes(err);
  ran.out.assign(outBytes.begin(), outBytes.end());
  ran.err.assign(errBytes.begin(), errBytes.end());
  fs::remove(out);
  fs::remove(err);
  return ran;
}

// Two accounts of their own for a test, removed with it.
class TwoUsers {
 public:
  TwoUsers() {
    if (::geteuid() != 0) return;
    for (const char* tag : {"a", "b"}) {
      const std::string name = "qvt" + std::string(tag) + std::to_string(::getpid() % 100000);
      if (std::system(("useradd -M -N -s /usr/sbin/nologin -d /nonexistent " + name + " 2>/dev/null").c_str()) != 0) {
        return;
      }
      names_.push_back(name);
      const passwd* entry = ::getpwnam(name.c_str());
      if (entry == nullptr) return;
      uids_.push_back(entry->pw_uid);
      gids_.push_back(entry->pw_gid);
    }
  }
  ~TwoUsers() {
    for (const std::string& name : names_) std::system(("userdel " + name + " 2>/dev/null").c_str());
  }
  TwoUsers(const TwoUsers&) = delete;
  TwoUsers& operator=(const TwoUsers&) = delete;

  bool Ready() const { return uids_.size() == 2; }
  uid_t Uid(int user) const { return uids_[user]; }
  gid_t Gid(int user) const { return gids_[user]; }

 private:
  std::vector<std::string> names_;
  std::vector<uid_t> uids_;
  std::vector<gid_t> gids_;
};

#define SKIP_UNLESS_ROOT_WITH_USERS(users)                                                      \
  if (!(users).Ready()) {                                                                       \
    GTEST_SKIP() << "needs root and useradd to make two accounts (runs as root in CI)";         \
  }

class RegistryStoreFilesTest : public ::testing::Test {
 protected:
  // A directory of a user's own: their home, with a state directory.
  std::string Home(const TwoUsers& users, int user) {
    const std::string home = scope_.Dir().Name(std::string("home") + char('A' + user));
    fs::create_directories(home);
    ::chown(home.c_str(), users.Uid(user), users.Gid(user));
    ::chmod(home.c_str(), 0755);
    return home;
  }
  Ran AsUser(const TwoUsers& users, int user, const std::string& home, std::vector<std::string> command,
             const std::string& machineStore = "") {
    std::map<std::string, std::string> environment{{"HOME", home}, {"XDG_STATE_HOME", home + "/state"},
                                                   {"USER", "user" + std::to_string(user)}};
    if (!machineStore.empty()) environment["QUORVEL_REGISTRY"] = machineStore;
    return RunAs(users.Uid(user), users.Gid(user), environment, command);
  }

  RegistryScope scope_;
};

// User B reaches none of user A's settings, values or key containers, and
// a store A's settings live in is refused to B even when B names it.
TEST_F(RegistryStoreFilesTest, OneUserNeverReachesAnothersStore) {
  TwoUsers users;
  SKIP_UNLESS_ROOT_WITH_USERS(users);
  const std::string homeA = Home(users, 0), homeB = Home(users, 1);
  const std::string w = Worker();
  ASSERT_EQ(AsUser(users, 0, homeA, {w, "user", "set-setting", "Co", "App", "password", "secret-a"}).status, 0);
  ASSERT_EQ(AsUser(users, 0, homeA, {w, "user", "set-user", "Software\\Co", "token", "token-a"}).status, 0);
  ASSERT_EQ(AsUser(users, 0, homeA, {w, "user", "container", "alice-box"}).out, "alice-box");
  ASSERT_EQ(AsUser(users, 0, homeA, {w, "user", "get-setting", "Co", "App", "password"}).out, "secret-a");
  const std::string storeA = homeA + "/state/quorvel/registry.db";
  const std::vector<uint8_t> before = FileBytes(storeA);
  ASSERT_FALSE(before.empty());

  // B in B's own store.
  EXPECT_EQ(AsUser(users, 1, homeB, {w, "user", "get-setting", "Co", "App", "password"}).out, "");
  EXPECT_EQ(AsUser(users, 1, homeB, {w, "user", "get-user", "Software\\Co", "token"}).out, "2");
  EXPECT_EQ(AsUser(users, 1, homeB, {w, "user", "containers"}).out.find("alice-box"), std::string::npos);
  AsUser(users, 1, homeB, {w, "user", "set-setting", "Co", "App", "password", "overwritten-by-b"});
  const Ran listed = AsUser(users, 1, homeB, {Qvreg(), "query", "HKCU\\Software\\Quorvel\\Crypto\\RSA"});
  EXPECT_EQ(listed.out.find("alice-box"), std::string::npos) << listed.out;

  // B naming A's store: refused, with the file and the reason, untouched.
  const Ran named = AsUser(users, 1, homeA, {Qvreg(), "add", "HKCU\\Software\\Co", "/v", "token", "/d", "b", "/f"});
  EXPECT_EQ(named.status, 1);
  EXPECT_NE(named.err.find(storeA), std::string::npos) << named.err;
  EXPECT_TRUE(named.err.find("not to this user") != std::string::npos ||
              named.err.find("Permission denied") != std::string::npos)
      << named.err;
  const Ran read = AsUser(users, 1, homeA, {w, "user", "get-setting", "Co", "App", "password"});
  EXPECT_EQ(read.out, "");
  EXPECT_EQ(AsUser(users, 1, homeA, {w, "user", "containers"}).out, "");

  EXPECT_EQ(FileBytes(storeA), before) << "nothing of B's reached A's store";
  EXPECT_EQ(AsUser(users, 0, homeA, {w, "user", "get-setting", "Co", "App", "password"}).out, "secret-a");
}

// A store or directory prepared by someone else, or left open to others:
// refused with one message naming the file, nothing read or written.
TEST_F(RegistryStoreFilesTest, StoresWithLooseModesOrAnotherOwnerAreRefused) {
  TwoUsers users;
  SKIP_UNLESS_ROOT_WITH_USERS(users);
  struct Case {
    const char* what;
    mode_t directoryMode;
    mode_t fileMode;  // 0: no file yet
    int fileOwner;    // the user who owns the file (and, with `directoryOwner`, the directory)
    int directoryOwner;
    const char* reason;
  };
  const Case cases[] = {
      {"a file writable by all", 0700, 0666, 0, 0, "writable by group or others"},
      {"a directory writable by all", 0777, 0, 0, 0, "writable by group or others"},
      {"a directory of the attacker's", 0755, 0, 1, 1, "not to this user"},
      {"a file of the attacker's", 0700, 0600, 1, 0, "not to this user"},
      {"a file writable by the group", 0700, 0620, 0, 0, "writable by group or others"},
  };
  const std::string homeA = Home(users, 0);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string home = homeA + "/" + std::to_string(n++);
    const std::string directory = home + "/state/quorvel";
    fs::create_directories(directory);
    for (const std::string& made : {home, home + "/state"}) ::chown(made.c_str(), users.Uid(0), users.Gid(0));
    ::chown(directory.c_str(), users.Uid(c.directoryOwner), users.Gid(c.directoryOwner));
    ::chmod(directory.c_str(), c.directoryMode);
    const std::string store = directory + "/registry.db";
    if (c.fileMode != 0) {
      std::ofstream(store).close();
      ::chown(store.c_str(), users.Uid(c.fileOwner), users.Gid(c.fileOwner));
      ::chmod(store.c_str(), c.fileMode);
    }
    const Ran set = AsUser(users, 0, home, {Worker(), "user", "set-setting", "Co", "App", "v", "x"});
    EXPECT_NE(set.err.find(c.fileMode != 0 ? store : directory), std::string::npos) << set.err;
    EXPECT_NE(set.err.find(c.reason), std::string::npos) << set.err;
    EXPECT_EQ(set.err.find('\n'), set.err.size() - 1) << "one line: " << set.err;
    EXPECT_EQ(fs::exists(store) ? fs::file_size(store) : 0u, 0u) << "nothing written";
    EXPECT_EQ(AsUser(users, 0, home, {Qvreg(), "query", "HKLM\\Software"}).status, 1);
  }
}

// A root-owned 0644 machine store in a 0755 directory is read by another
// user who cannot write it, with no other process holding it open; that
// user's writes are refused, and the store's bytes stay as they were.
TEST_F(RegistryStoreFilesTest, AMachineStoreOthersCannotWriteIsReadByThem) {
  TwoUsers users;
  SKIP_UNLESS_ROOT_WITH_USERS(users);
  const std::string machineDir = scope_.Dir().Name("machine");
  fs::create_directories(machineDir);
  ::chmod(machineDir.c_str(), 0755);
  const std::string machine = machineDir + "/registry.db";
  scope_.Hooks()->registryStorePath = machine;
  scope_.Hooks()->registryUserStorePath = scope_.Dir().Name("root-state/registry.db");
  ASSERT_TRUE(WriteSetting("Co", "shared", "for everyone"));
  os::CloseRegistryStore();
  ::chmod(machine.c_str(), 0644);
  const std::vector<uint8_t> before = FileBytes(machine);

  const std::string homeB = Home(users, 1);
  const std::string w = Worker();
  EXPECT_EQ(AsUser(users, 1, homeB, {w, "user", "get-setting", "Co", "App", "shared"}, machine).out, "for everyone");
  EXPECT_EQ(AsUser(users, 1, homeB, {w, "user", "get-setting", "New", "App", "x"}, machine).out, "")
      << "a read that would make keys reads on without them";
  AsUser(users, 1, homeB, {w, "user", "set-setting", "Co", "App", "shared", "changed by b"}, machine);
  const Ran query = AsUser(users, 1, homeB, {Qvreg(), "query", "HKLM\\Software\\Co\\App"}, machine);
  EXPECT_EQ(query.status, 0) << query.err;
  EXPECT_NE(query.out.find("for everyone"), std::string::npos) << query.out;
  const Ran add = AsUser(users, 1, homeB, {Qvreg(), "add", "HKLM\\Software\\Co\\App", "/v", "x", "/d", "y", "/f"}, machine);
  EXPECT_EQ(add.status, 1);
  EXPECT_NE(add.err.find("Access is denied."), std::string::npos) << add.err;
  EXPECT_EQ(AsUser(users, 1, homeB, {w, "user", "set-user", "Software\\Co", "mine", "b"}, machine).status, 0)
      << "B's own keys are B's to write";

  EXPECT_EQ(FileBytes(machine), before);
  for (const char* journal : {"-journal", "-wal", "-shm"}) EXPECT_FALSE(fs::exists(machine + journal)) << journal;
  std::string value;
  EXPECT_TRUE(ReadSetting("Co", "shared", value)) << "the owner still reads and writes it";
  EXPECT_EQ(value, "for everyone");
}

// On a full disk every read of what exists still works and a write fails
// with the disk-full error; on a read-only file system reads work too. For
// the user's store (WAL) and a machine store (rollback journal) alike.
TEST_F(RegistryStoreFilesTest, FullAndReadOnlyDisksKeepEveryRead) {
  for (const bool separateMachine : {false, true}) {
    SCOPED_TRACE(separateMachine ? "a separate machine store" : "one store");
    const qvtest::PrivateTmpfs volume(3 << 20);
    if (!volume.Mounted()) GTEST_SKIP() << volume.Why();
    const std::string store = volume.Name(separateMachine ? "machine.db" : "registry.db");
    scope_.Hooks()->registryStorePath = store;
    scope_.Hooks()->registryUserStorePath = separateMachine ? scope_.Dir().Name("user-state/registry.db") : "";
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(WriteSetting("Co", "v" + std::to_string(i), "value " + std::to_string(i)));
    os::CloseRegistryStore();
    volume.Fill();

    std::string value;
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(ReadSetting("Co", "v" + std::to_string(i), value)) << i;
      EXPECT_EQ(value, "value " + std::to_string(i));
    }
    uint32_t ended = 0;
    EXPECT_EQ(ListValues(os::RegistryRoot::kLocalMachine, "Software\\Co\\App", ended).size(), 20u);
    EXPECT_EQ(ended, os::kErrorNoMoreItems);
    EXPECT_EQ(SetValue(os::RegistryRoot::kLocalMachine, "Software\\Co\\App", "big", std::string(4 << 20, 'b')),
              os::kErrorDiskFull);
    EXPECT_TRUE(ReadSetting("Co", "v7", value));
    EXPECT_EQ(value, "value 7");

    os::CloseRegistryStore();
    ASSERT_TRUE(volume.MakeReadOnly());
    EXPECT_TRUE(ReadSetting("Co", "v3", value));
    EXPECT_EQ(value, "value 3");
    EXPECT_FALSE(WriteSetting("Co", "v3", "changed"));
    os::CloseRegistryStore();
  }
}

// Files that must never become a store: each refused before SQLite opens
// it, with one message, and left as it was.
TEST_F(RegistryStoreFilesTest, PathsThatAreNotAStoreAreRefused) {
  const std::string fifo = scope_.Dir().Name("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string directory = scope_.Dir().Name("a-directory");
  fs::create_directories(directory);
  struct Case {
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {fifo, "not a regular file"},
      {directory, "not a regular file"},
      {"/dev/null", "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    os::CloseRegistryStore();
    scope_.Hooks()->registryStorePath = c.path;
    testing::internal::CaptureStderr();
    std::string value;
    EXPECT_FALSE(ReadSetting("Co", "v", value));
    EXPECT_FALSE(WriteSetting("Co", "v", "x"));
    const std::string complaint = testing::internal::GetCapturedStderr();
    EXPECT_NE(complaint.find(c.path + ": " + c.message), std::string::npos) << complaint;
    EXPECT_EQ(complaint.find('\n'), complaint.size() - 1) << complaint;
    for (const char* journal : {"-journal", "-wal", "-shm"}) EXPECT_FALSE(fs::exists(c.path + journal)) << journal;
  }
  os::CloseRegistryStore();
}

// QUORVEL_REGISTRY must be absolute: a relative one makes nothing in the
// working directory; HKEY_LOCAL_MACHINE fails, the user's own keys work.
TEST_F(RegistryStoreFilesTest, ARelativeMachineStoreIsRefused) {
  const std::string work = scope_.Dir().Name("work");
  const std::string state = scope_.Dir().Name("state");
  fs::create_directories(work);
  qvtest::ExpectInFreshProcess([&] {
    setenv("QUORVEL_REGISTRY", "relative.db", 1);
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    scope_.Hooks()->registryStorePath.clear();
    if (::chdir(work.c_str()) != 0) return false;
    testing::internal::CaptureStderr();
    const bool machineWritten = WriteSetting("Co", "v", "x");
    const uint32_t user = SetValue(os::RegistryRoot::kCurrentUser, "Software\\Co", "v", "x");
    const std::string complaint = testing::internal::GetCapturedStderr();
    return !machineWritten && user == 0 && !fs::exists(work + "/relative.db") &&
           complaint.find("relative.db: not an absolute path") != std::string::npos;
  });
}

// A zero-byte file becomes a store the first time it is used, through a
// symlink too, and then has the user's store's mode whatever it had.
TEST_F(RegistryStoreFilesTest, AnEmptyFileMadeAStoreGetsPrivateModes) {
  const std::string target = scope_.Dir().Name("empty.db");
  std::ofstream(target).close();
  ::chmod(target.c_str(), 0644);
  const std::string link = scope_.Dir().Name("link.db");
  fs::create_symlink(target, link);
  scope_.Hooks()->registryStorePath = link;
  std::string value;
  EXPECT_FALSE(ReadSetting("Co", "v", value));
  EXPECT_GT(fs::file_size(target), 0u);
  EXPECT_EQ(Permissions(target), 0600u);
}

// The store as an earlier version left it, its key pages then damaged:
// every case gives one message naming the file, reads fail ("" and exit 1),
// writes fail, and the file's bytes are never changed again.
TEST_F(RegistryStoreFilesTest, CorruptStoresAreRefusedAndNeverWritten) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&, const std::map<std::string, int>&)> damage;
  };
  constexpr size_t kPage = 4096;
  auto page = [](std::vector<uint8_t>& bytes, size_t number) -> uint8_t* { return bytes.data() + (number - 1) * kPage; };
  const Case cases[] = {
      {"random bytes over a data page",
       [&](std::vector<uint8_t>& bytes, const std::map<std::string, int>& roots) {
         const std::vector<uint8_t> noise = qvtest::RandomBytes(7, kPage);
         std::copy(noise.begin(), noise.end(), page(bytes, bytes.size() / kPage - 1));
       }},
      {"zeroed tail pages",
       [&](std::vector<uint8_t>& bytes, const std::map<std::string, int>&) {
         std::fill(bytes.end() - 3 * kPage, bytes.end(), 0);
       }},
      {"the keys table's root page",
       [&](std::vector<uint8_t>& bytes, const std::map<std::string, int>& roots) {
         std::fill(page(bytes, roots.at("keys")), page(bytes, roots.at("keys")) + kPage, 0x5A);
       }},
      {"the vals table's root page",
       [&](std::vector<uint8_t>& bytes, const std::map<std::string, int>& roots) {
         std::fill(page(bytes, roots.at("vals")), page(bytes, roots.at("vals")) + kPage, 0x5A);
       }},
      {"the values' index root page",
       [&](std::vector<uint8_t>& bytes, const std::map<std::string, int>& roots) {
         std::fill(page(bytes, roots.at("vals_order")), page(bytes, roots.at("vals_order")) + kPage, 0xA5);
       }},
      {"the header",
       [&](std::vector<uint8_t>& bytes, const std::map<std::string, int>&) {
         const std::vector<uint8_t> noise = qvtest::RandomBytes(9, 100);
         std::copy(noise.begin(), noise.end(), bytes.begin());
       }},
      {"truncation", [&](std::vector<uint8_t>& bytes, const std::map<std::string, int>&) { bytes.resize(bytes.size() / 2); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string store = scope_.Dir().Name("corrupt" + std::to_string(n++) + ".db");
    os::CloseRegistryStore();
    scope_.Hooks()->registryStorePath = store;
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(WriteSetting("Co", "v" + std::to_string(i), std::string(3000, 'a' + i)));
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(WriteSetting("Co" + std::to_string(i), "v", std::string(500, 'k')));
    os::CloseRegistryStore();
    std::map<std::string, int> roots;
    {
      sqlite3* db = nullptr;
      sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
      sqlite3_stmt* statement = nullptr;
      sqlite3_prepare_v2(db, "SELECT name, rootpage FROM sqlite_schema", -1, &statement, nullptr);
      while (sqlite3_step(statement) == SQLITE_ROW) {
        roots[reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))] = sqlite3_column_int(statement, 1);
      }
      sqlite3_finalize(statement);
      sqlite3_close_v2(db);
    }
    std::vector<uint8_t> bytes = FileBytes(store);
    c.damage(bytes, roots);
    {
      std::ofstream out(store, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    testing::internal::CaptureStderr();
    std::string value = "unset";
    const bool read = ReadSetting("Co", "v3", value);
    uint32_t ended = 0;
    const std::vector<std::string> listed = ListValues(os::RegistryRoot::kLocalMachine, "Software\\Co\\App", ended);
    const bool written = WriteSetting("Co", "v3", "overwrite?");
    const std::string complaint = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(read);
    EXPECT_EQ(value, "");
    EXPECT_NE(ended, os::kErrorNoMoreItems) << "a list that fails is no shorter list (" << listed.size() << " items)";
    EXPECT_FALSE(written);
    EXPECT_NE(complaint.find(store), std::string::npos) << complaint;
    EXPECT_EQ(complaint.find('\n'), complaint.size() - 1) << "one line, once: " << complaint;
    os::CloseRegistryStore();
    EXPECT_EQ(FileBytes(store), bytes) << "the file is never written";

    const std::string command = "QUORVEL_REGISTRY=" + store + " XDG_STATE_HOME=" + scope_.Dir().Name("qvreg-state") +
                                " " + Qvreg() + " query 'HKLM\\Software\\Co\\App' >/dev/null 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1) << "qvreg exits 1";
    EXPECT_EQ(FileBytes(store), bytes);
  }
  os::CloseRegistryStore();
}

// With a separate machine store that belongs to the user, the user's own
// store, made new, takes the machine store's HKEY_CURRENT_USER keys along
// (every value, in order), and they are gone from the machine store; the
// machine's keys stay where they are. Done once.
TEST_F(RegistryStoreFilesTest, TheUsersKeysMoveOutOfASingleStoreOnce) {
  const std::string single = scope_.Dir().Name("single.db");
  scope_.Hooks()->registryStorePath = single;
  ASSERT_EQ(SetValue(os::RegistryRoot::kCurrentUser, "Software\\Co\\App", "first", "1"), 0u);
  ASSERT_EQ(SetValue(os::RegistryRoot::kCurrentUser, "Software\\Co\\App", "second", "2"), 0u);
  ASSERT_EQ(SetValue(os::RegistryRoot::kCurrentUser, "Software\\Co\\App\\Deep\\Er", "deep", "3"), 0u);
  ASSERT_EQ(SetValue(os::RegistryRoot::kCurrentUser, "Software", "top", "4"), 0u);
  ASSERT_EQ(SetValue(os::RegistryRoot::kCurrentUser, "Environment", "path", "5"), 0u);
  ASSERT_TRUE(WriteSetting("Machine", "kept", "6"));
  os::CloseRegistryStore();

  scope_.Hooks()->registryUserStorePath = scope_.Dir().Name("user/registry.db");
  uint32_t ended = 0;
  EXPECT_EQ(ListValues(os::RegistryRoot::kCurrentUser, "Software\\Co\\App", ended),
            (std::vector<std::string>{"first=1", "second=2"}));
  std::string text;
  EXPECT_EQ(GetValue(os::RegistryRoot::kCurrentUser, "Software\\Co\\App\\Deep\\Er", "deep", text), 0u);
  EXPECT_EQ(text, "3");
  EXPECT_EQ(GetValue(os::RegistryRoot::kCurrentUser, "Software", "top", text), 0u);
  EXPECT_EQ(text, "4");
  EXPECT_EQ(GetValue(os::RegistryRoot::kCurrentUser, "Environment", "path", text), 0u);
  EXPECT_EQ(text, "5");
  std::string value;
  EXPECT_TRUE(ReadSetting("Machine", "kept", value));
  EXPECT_EQ(value, "6");
  ASSERT_EQ(SetValue(os::RegistryRoot::kCurrentUser, "Software\\Co\\App", "third", "7"), 0u);
  os::CloseRegistryStore();

  // The single store no longer holds them, nor anything below them; a
  // second start moves nothing.
  {
    sqlite3* db = nullptr;
    sqlite3_open_v2(single.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM vals WHERE CAST(data AS TEXT) IN ('1', '2', '3', '4', '5')", -1,
                       &statement, nullptr);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 0) << "HKCU values left in the single store";
    sqlite3_finalize(statement);
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "delete")
        << "as a machine store it keeps a rollback journal";
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
  }
  scope_.Hooks()->registryUserStorePath.clear();
  EXPECT_EQ(GetValue(os::RegistryRoot::kCurrentUser, "Software\\Co\\App", "first", text), os::kErrorFileNotFound);
  EXPECT_EQ(GetValue(os::RegistryRoot::kCurrentUser, "Software", "top", text), os::kErrorFileNotFound);
  ASSERT_EQ(SetValue(os::RegistryRoot::kCurrentUser, "Software\\Co\\App", "stray", "8"), 0u);
  os::CloseRegistryStore();
  scope_.Hooks()->registryUserStorePath = scope_.Dir().Name("user/registry.db");
  EXPECT_EQ(ListValues(os::RegistryRoot::kCurrentUser, "Software\\Co\\App", ended),
            (std::vector<std::string>{"first=1", "second=2", "third=7"}));
}

// Lists longer than one part: every item once, in order; a change this
// process makes between two calls shows at once, as on Windows.
TEST_F(RegistryStoreFilesTest, LongListsComeInOrderAndSeeThisProcesssChanges) {
  constexpr int kValues = 2500;
  {
    os::RegistryTransaction transaction(os::RegistryTransaction::Kind::kWrite);
    for (int i = 0; i < kValues; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "v%04d", kValues - 1 - i);  // made in descending name order
      ASSERT_EQ(SetValue(os::RegistryRoot::kLocalMachine, "Software\\List", name, std::to_string(i)), 0u);
      ASSERT_EQ(SetValue(os::RegistryRoot::kLocalMachine, std::string("Software\\List\\") + name, "x", ""), 0u);
    }
    ASSERT_EQ(transaction.Commit(), 0u);
  }
  uint32_t ended = 0;
  const std::vector<std::string> values = ListValues(os::RegistryRoot::kLocalMachine, "Software\\List", ended);
  EXPECT_EQ(ended, os::kErrorNoMoreItems);
  ASSERT_EQ(values.size(), static_cast<size_t>(kValues));
  for (int i = 0; i < kValues; ++i) ASSERT_EQ(values[i].substr(values[i].find('=') + 1), std::to_string(i)) << i;

  os::ScopedRegistryKey key;
  ASSERT_EQ(os::OpenRegistryKey(RegistryScope::LocalMachine(), "Software\\List", os::kKeyAllAccess, *key.Receive()), 0u);
  std::string name;
  for (uint32_t i = 0; i < static_cast<uint32_t>(kValues); ++i) {
    ASSERT_EQ(os::EnumRegistryKey(key.Get(), i, name), 0u);
    char expected[16];
    std::snprintf(expected, sizeof expected, "v%04u", i);
    ASSERT_EQ(name, expected) << "subkeys in name order";
  }
  EXPECT_EQ(os::EnumRegistryKey(key.Get(), kValues, name), os::kErrorNoMoreItems);

  // Deleting the first value shifts the rest down by one.
  uint32_t type = 0;
  std::vector<uint8_t> data;
  ASSERT_EQ(os::EnumRegistryValue(key.Get(), 1500, name, type, data), 0u);
  EXPECT_EQ(std::string(data.begin(), data.end()), "1500");
  ASSERT_EQ(os::DeleteRegistryValue(key.Get(), "v2499"), 0u);
  ASSERT_EQ(os::EnumRegistryValue(key.Get(), 1501, name, type, data), 0u);
  EXPECT_EQ(std::string(data.begin(), data.end()), "1502");
  EXPECT_EQ(os::EnumRegistryValue(key.Get(), kValues - 1, name, type, data), os::kErrorNoMoreItems);
}

// Names compare as the registry compares them: letters beyond ASCII
// without regard to case, through AppSettings and qvreg alike, and a name
// of a double-byte code page whose trail byte is an ASCII letter stays
// apart from the name that byte's capital would make.
TEST_F(RegistryStoreFilesTest, NamesDifferingInTheCaseOfAnyLetterAreOneName) {
  const std::string store = scope_.Dir().Name("fold.db");
  scope_.Hooks()->registryStorePath = store;
  scope_.Hooks().SetAnsiCodePage(1252);
  ASSERT_TRUE(WriteSetting("\xC9t\xE9", "Gr\xFC\xDF" "e", "one"));  // Été, Grüße
  std::string value;
  EXPECT_TRUE(ReadSetting("\xE9T\xC9", "GR\xDC\xDF" "E", value)) << "éTÉ, GRÜßE";
  EXPECT_EQ(value, "one");
  EXPECT_FALSE(ReadSetting("\xC9t\xE9", "GR\xDC" "SSE", value)) << "a sharp s is no SS";

  scope_.Hooks().SetAnsiCodePage(932);
  // 0x83 0x61 is U+30C2 and 0x83 0x41 U+30A2: with bytes folded as ASCII
  // they were one name.
  ASSERT_TRUE(WriteSetting("Co", "\x83\x61", "dji"));
  ASSERT_TRUE(WriteSetting("Co", "\x83\x41", "a"));
  EXPECT_TRUE(ReadSetting("Co", "\x83\x61", value));
  EXPECT_EQ(value, "dji");
  EXPECT_TRUE(ReadSetting("Co", "\x83\x41", value));
  EXPECT_EQ(value, "a");
  os::CloseRegistryStore();

  // qvreg, given the names in UTF-8, finds the same key and value.
  const std::map<std::string, std::string> environment{{"QUORVEL_REGISTRY", store},
                                                       {"XDG_STATE_HOME", scope_.Dir().Name("qvreg-state")}};
  const Ran query = RunAs(::getuid(), ::getgid(), environment,
                          {Qvreg(), "query", "HKLM\\Software\\\xC3\xA9t\xC3\xA9\\App", "/v", "GR\xC3\x9C\xC3\x9F" "E"});
  EXPECT_EQ(query.status, 0) << query.err;
  EXPECT_NE(query.out.find("REG_SZ    one"), std::string::npos) << query.out;
  const Ran add = RunAs(::getuid(), ::getgid(), environment,
                        {Qvreg(), "add", "HKLM\\Software\\\xC3\x89T\xC3\x89\\APP", "/v", "gr\xC3\xBC\xC3\x9F" "e", "/d",
                         "two", "/f"});
  EXPECT_EQ(add.status, 0) << add.err;
  scope_.Hooks().SetAnsiCodePage(1252);
  EXPECT_TRUE(ReadSetting("\xC9t\xE9", "Gr\xFC\xDF" "e", value));
  EXPECT_EQ(value, "two") << "qvreg changed the one value";
}

// Subkeys are listed as the registry orders them, by the uppercase of
// their UTF-16 units: a character beyond U+FFFF (a surrogate pair) comes
// before the last units of the plane, where the order of UTF-8 bytes
// would put it after them.
TEST_F(RegistryStoreFilesTest, SubkeysAreListedInTheRegistrysOrder) {
  scope_.Hooks()->registryStorePath = scope_.Dir().Name("order.db");
  const std::vector<std::string> made = {"zeta", "\xC3\xA9t\xC3\xA9", "\xEF\xBD\x82", "Alpha", "\xCE\xA9mega",
                                         "\xF0\x9F\x98\x80", "ZETA2"};  // ..., été, fullwidth b, ..., Ωmega, U+1F600
  for (const std::string& name : made) {
    ASSERT_EQ(SetValue(os::RegistryRoot::kLocalMachine, "Software\\Order\\" + name, "", ""), 0u) << name;
  }
  os::ScopedRegistryKey key;
  ASSERT_EQ(os::OpenRegistryKey(RegistryScope::LocalMachine(), "Software\\ORDER", os::kKeyRead, *key.Receive()), 0u);
  std::vector<std::string> listed;
  std::string name;
  for (uint32_t i = 0; os::EnumRegistryKey(key.Get(), i, name) == 0; ++i) listed.push_back(name);
  EXPECT_EQ(listed, (std::vector<std::string>{"Alpha", "zeta", "ZETA2", "\xC3\xA9t\xC3\xA9", "\xCE\xA9mega",
                                              "\xF0\x9F\x98\x80", "\xEF\xBD\x82"}));
}

// A store of version 2: names in the ANSI code page (1252 here; the key
// containers' in UTF-8), folded by their ASCII letters alone, so that
// "Été" and "été" were two keys.
void MakeVersion2Store(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  const char* sql =
      "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT,"
      "  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE, name BLOB NOT NULL, fold BLOB NOT NULL,"
      "  UNIQUE(parent, fold));"
      "CREATE TABLE vals(key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE, name BLOB NOT NULL,"
      "  fold BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, fold));"
      "CREATE INDEX vals_order ON vals(key);"
      "INSERT INTO keys VALUES"
      "  (1, NULL, CAST('HKEY_LOCAL_MACHINE' AS BLOB), CAST('HKEY_LOCAL_MACHINE' AS BLOB)),"
      "  (2, NULL, CAST('HKEY_CURRENT_USER' AS BLOB), CAST('HKEY_CURRENT_USER' AS BLOB)),"
      "  (3, 1, CAST('Software' AS BLOB), CAST('SOFTWARE' AS BLOB)),"
      "  (4, 2, CAST('Software' AS BLOB), CAST('SOFTWARE' AS BLOB)),"
      // Software\Été\App and Software\été\App, each with a Sub below.
      "  (5, 3, X'C974E9', X'C954E9'), (6, 3, X'E974E9', X'E954E9'),"
      "  (7, 5, CAST('App' AS BLOB), CAST('APP' AS BLOB)), (8, 6, CAST('app' AS BLOB), CAST('APP' AS BLOB)),"
      "  (9, 8, CAST('Sub' AS BLOB), CAST('SUB' AS BLOB)), (10, 7, CAST('sub' AS BLOB), CAST('SUB' AS BLOB)),"
      "  (11, 3, CAST('Plain' AS BLOB), CAST('PLAIN' AS BLOB)),"
      "  (12, 4, CAST('Quorvel' AS BLOB), CAST('QUORVEL' AS BLOB)), (13, 12, CAST('Crypto' AS BLOB), CAST('CRYPTO' AS BLOB)),"
      "  (14, 13, CAST('RSA' AS BLOB), CAST('RSA' AS BLOB)),"
      // HKEY_CURRENT_USER\Software\Ärger and \ärger (where the user's keys lay).
      "  (15, 4, X'C472676572', X'C452474552'), (16, 4, X'E472676572', X'E452474552');"
      "INSERT INTO vals(key, name, fold, type, data) VALUES"
      "  (8, CAST('name' AS BLOB), CAST('NAME' AS BLOB), 1, CAST('from lower' AS BLOB)),"  // made before Été's
      "  (7, CAST('name' AS BLOB), CAST('NAME' AS BLOB), 1, CAST('from upper' AS BLOB)),"
      "  (8, CAST('only' AS BLOB), CAST('ONLY' AS BLOB), 1, CAST('only in lower' AS BLOB)),"
      "  (7, X'4772FCDF65', X'4752FCDF45', 1, CAST('first' AS BLOB)),"  // Grüße
      "  (7, X'4752DCDF45', X'4752DCDF45', 1, CAST('second' AS BLOB)),"  // GRÜßE
      "  (9, CAST('deep' AS BLOB), CAST('DEEP' AS BLOB), 1, CAST('below lower' AS BLOB)),"
      "  (10, CAST('deeper' AS BLOB), CAST('DEEPER' AS BLOB), 1, CAST('below upper' AS BLOB)),"
      "  (11, CAST('x' AS BLOB), CAST('X' AS BLOB), 1, CAST('plain' AS BLOB)),"
      "  (14, X'CEB1CEBB', X'CEB1CEBB', 0, X''),"  // a container named in UTF-8
      "  (15, CAST('mine' AS BLOB), CAST('MINE' AS BLOB), 1, CAST('upper' AS BLOB)),"
      "  (16, CAST('mine' AS BLOB), CAST('MINE' AS BLOB), 1, CAST('lower' AS BLOB)),"
      "  (16, CAST('also' AS BLOB), CAST('ALSO' AS BLOB), 1, CAST('lower too' AS BLOB));"
      "PRAGMA application_id = 1364611655;"
      "PRAGMA user_version = 2;";
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close_v2(db);
  ::chmod(path.c_str(), 0600);
}

std::string StoreText(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  std::string text;
  if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr) {
    text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  sqlite3_finalize(statement);
  sqlite3_close_v2(db);
  return text;
}

// The user's keys that an older single store holds move into the user's
// new store folded anew, clashes merged there, and the older store itself
// is folded when it is next used as the machine store.
TEST_F(RegistryStoreFilesTest, TheUsersKeysOfAnOlderSingleStoreMoveFolded) {
  const std::string single = scope_.Dir().Name("single.db");
  MakeVersion2Store(single);
  scope_.Hooks()->registryStorePath = single;
  scope_.Hooks()->registryUserStorePath = scope_.Dir().Name("user/registry.db");
  scope_.Hooks().SetAnsiCodePage(1252);
  // As every way into the registry does before its first call (the seam
  // is called directly here).
  RegistryNames::Prepare();
  testing::internal::CaptureStderr();
  uint32_t ended = 0;
  EXPECT_EQ(ListValues(os::RegistryRoot::kCurrentUser, "Software\\\xC3\xA4rger", ended),
            (std::vector<std::string>{"mine=upper", "also=lower too"}));
  EXPECT_EQ(ListValues(os::RegistryRoot::kCurrentUser, "Software\\Quorvel\\Crypto\\RSA", ended),
            (std::vector<std::string>{"\xCE\xB1\xCE\xBB="}));
  std::string value;
  EXPECT_TRUE(ReadSetting("\xE9t\xE9", "name", value));
  EXPECT_EQ(value, "from upper");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(scope_.Hooks()->registryUserStorePath + ": names that differ only in letter case"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("\"HKEY_CURRENT_USER\\Software\\\xC3\xA4rger\" joined"), std::string::npos) << said;
  os::CloseRegistryStore();
  EXPECT_EQ(StoreText(single, "PRAGMA user_version"), "3");
  EXPECT_EQ(StoreText(single, "SELECT count(*) FROM keys WHERE parent = 4"), "0") << "moved out";
}

// An older store this process cannot fold anew (a read-only file system,
// a full disk) is read all the same, from a copy folded in memory, and
// the file is left as it was.
TEST_F(RegistryStoreFilesTest, AnOlderStoreThatCannotBeWrittenIsReadFolded) {
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "read-only" : "full");
    const qvtest::PrivateTmpfs volume(1 << 20);
    if (!volume.Mounted()) GTEST_SKIP() << volume.Why();
    const std::string store = volume.Name("old.db");
    MakeVersion2Store(store);
    if (readOnly) {
      ASSERT_TRUE(volume.MakeReadOnly());
    } else {
      volume.Fill();
    }
    const std::vector<uint8_t> before = FileBytes(store);
    scope_.Hooks()->registryStorePath = store;
    scope_.Hooks().SetAnsiCodePage(1252);
    testing::internal::CaptureStderr();
    std::string value;
    EXPECT_TRUE(ReadSetting("\xE9T\xC9", "NAME", value));
    EXPECT_EQ(value, "from upper");
    EXPECT_TRUE(ReadSetting("\xC9t\xE9", "only", value));
    EXPECT_EQ(value, "only in lower");
    EXPECT_FALSE(WriteSetting("\xC9t\xE9", "only", "changed"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("names that differ only in letter case"), std::string::npos) << said;
    os::CloseRegistryStore();
    EXPECT_EQ(FileBytes(store), before);
  }
}

// The first process that opens an older store folds its names anew: keys
// that now fold together become the first one made, with the values and
// subkeys of both; of two values that now fold together the first keeps
// its data. One line on stderr names the store and the names.
TEST_F(RegistryStoreFilesTest, AnOlderStoreIsFoldedAnewKeepingEveryValueItCan) {
  const std::string store = scope_.Dir().Name("old.db");
  MakeVersion2Store(store);
  scope_.Hooks()->registryStorePath = store;
  scope_.Hooks().SetAnsiCodePage(1252);

  testing::internal::CaptureStderr();
  std::string value;
  EXPECT_TRUE(ReadSetting("\xE9t\xE9", "name", value)) << "été";
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(value, "from upper") << "Été was made first: its value stays";
  EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
  for (const char* named : {store.c_str(), "names that differ only in letter case",
                            "key \"HKEY_LOCAL_MACHINE\\Software\\\xC3\xA9t\xC3\xA9\" joined "
                            "\"HKEY_LOCAL_MACHINE\\Software\\\xC3\x89t\xC3\xA9\"",
                            "value \"name\"", "value \"GR\xC3\x9C\xC3\x9F" "E\" of \"HKEY_LOCAL_MACHINE\\Software\\"
                            "\xC3\x89t\xC3\xA9\\App\" dropped for \"Gr\xC3\xBC\xC3\x9F" "e\""}) {
    EXPECT_NE(said.find(named), std::string::npos) << named << " in " << said;
  }

  EXPECT_TRUE(ReadSetting("\xC9t\xE9", "ONLY", value));
  EXPECT_EQ(value, "only in lower");
  EXPECT_TRUE(ReadSetting("\xC9t\xE9", "gr\xFC\xDF" "e", value));
  EXPECT_EQ(value, "first");
  std::string text;
  EXPECT_EQ(GetValue(os::RegistryRoot::kLocalMachine, "Software\\Plain", "X", text), 0u);
  EXPECT_EQ(text, "plain");
  for (const auto& [path, name, data] : {std::tuple<const char*, const char*, const char*>{
                                             "Software\\\xC3\x89t\xC3\xA9\\App\\Sub", "deep", "below lower"},
                                         {"Software\\\xC3\xA9t\xC3\xA9\\app\\sub", "deeper", "below upper"}}) {
    EXPECT_EQ(GetValue(os::RegistryRoot::kLocalMachine, path, name, text), 0u) << path;
    EXPECT_EQ(text, data);
  }
  uint32_t ended = 0;
  EXPECT_EQ(ListValues(os::RegistryRoot::kLocalMachine, "Software\\\xC3\x89t\xC3\xA9\\App", ended),
            (std::vector<std::string>{"name=from upper", "only=only in lower", "Gr\xC3\xBC\xC3\x9F" "e=first"}))
      << "in the order they were made";
  EXPECT_EQ(ListValues(os::RegistryRoot::kCurrentUser, "Software\\Quorvel\\Crypto\\RSA", ended),
            (std::vector<std::string>{"\xCE\xB1\xCE\xBB="}))
      << "a UTF-8 name keeps its bytes";
  os::CloseRegistryStore();

  EXPECT_EQ(StoreText(store, "PRAGMA user_version"), "3");
  EXPECT_EQ(StoreText(store, "SELECT count(*) FROM keys WHERE parent = 3"), "2") << "Été and Plain";
  EXPECT_EQ(StoreText(store, "SELECT hex(name) FROM keys WHERE id = 5"), "C38974C3A9")
      << "the name in UTF-8";
  EXPECT_EQ(StoreText(store, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(StoreText(store, "PRAGMA foreign_key_check"), "");

  testing::internal::CaptureStderr();
  EXPECT_TRUE(ReadSetting("\xC9t\xE9", "name", value));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "folded once";
}

}  // namespace

#endif  // _WIN32
