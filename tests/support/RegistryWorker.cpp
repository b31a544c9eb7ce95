// registry_worker: the other processes of the registry store tests, using
// the store through QV_Registry (the calls AppSettings makes, with their
// results visible). Built beside the test programs (POSIX only).
//
//   registry_worker load STORE ID COUNT OUT
//       COUNT reads and writes of 16 settings that every worker shares.
//       A value written is "w<ID>-<op>-<check>", so that a reader can tell
//       a whole value written by someone from anything else. Fails (exit 1,
//       reasons on stderr) when a write fails, a read finds a value that no
//       worker wrote, or a setting this worker wrote reads as missing. OUT
//       receives "<setting> <value>" for this worker's last write of each
//       setting.
//   registry_worker writer STORE PROGRESS FIRST
//       Writes settings v<FIRST>, v<FIRST+1>, ... ("value-<n>") until it is
//       killed, appending n to PROGRESS after each write has returned.
//   registry_worker create STORE GO
//       Waits until the file GO exists, then writes and reads back one
//       setting: exit 0 when both worked.
//   registry_worker user VERB ARGS...
//       Uses the stores the environment configures (HOME, XDG_STATE_HOME,
//       QUORVEL_REGISTRY), as a program of the calling user would; prints
//       what it read on stdout:
//         get-setting COMPANY APP NAME       AppSettings.GetAppSetting
//         set-setting COMPANY APP NAME VALUE AppSettings.SetAppSetting
//         get-user KEY NAME     exit 0 and the text of HKCU\KEY's value,
//                               else exit 1 and the error number
//         set-user KEY NAME VALUE           exit 0 when written
//         containers            QuorvelCSP's GetKeyContainerNames, a line each
//         container NAME        QuorvelCSP.KeyContainerName = NAME; prints
//                               the name the object then has
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "objects/ClsAppSettings.h"
#include "objects/ClsCSP.h"
#include "objects/ClsQvStringArray.h"
#include "objects/TextSupport.h"
#include "os/Registry.h"
#include "platform/QV_Registry.h"

namespace {

constexpr int kSettings = 16;

uint32_t Check(const std::string& setting, const std::string& body) {
  uint32_t hash = 2166136261u;  // FNV-1a of "<setting>=<body>"
  for (char c : setting + "=" + body) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  return hash;
}

std::string MakeValue(const std::string& setting, int worker, int op) {
  const std::string body = "w" + std::to_string(worker) + "-" + std::to_string(op);
  char check[16];
  std::snprintf(check, sizeof check, "%08x", Check(setting, body));
  return body + "-" + check;
}

bool IsWrittenValue(const std::string& setting, const std::string& value) {
  const size_t dash = value.rfind('-');
  if (value.size() < 2 || value[0] != 'w' || dash == std::string::npos) return false;
  char check[16];
  std::snprintf(check, sizeof check, "%08x", Check(setting, value.substr(0, dash)));
  return value.substr(dash + 1) == check;
}

bool Read(const std::string& setting, std::string& value) {
  StringBuffer out;
  QV_Registry registry;
  const bool found = registry.ReadAppValue("Load", "App", setting.c_str(), out, nullptr);
  value.assign(out.GetText(), out.Length());
  return found;
}

bool Write(const char* company, const std::string& setting, const std::string& value) {
  QV_Registry registry;
  return registry.WriteAppValue(company, "App", setting.c_str(), value.c_str(), nullptr);
}

int Load(int worker, int count, const char* out) {
  uint64_t state = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(worker + 1);
  std::map<std::string, std::string> lastWrites;
  int failures = 0;
  for (int op = 0; op < count && failures < 10; ++op) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const std::string setting = "s" + std::to_string(state % kSettings);
    if ((state >> 8) % 2 == 0) {
      const std::string value = MakeValue(setting, worker, op);
      if (Write("Load", setting, value)) {
        lastWrites[setting] = value;
      } else {
        std::fprintf(stderr, "worker %d: writing %s failed\n", worker, setting.c_str());
        ++failures;
      }
      continue;
    }
    std::string value;
    const bool found = Read(setting, value);
    if (found ? !IsWrittenValue(setting, value) : lastWrites.count(setting) > 0) {
      std::fprintf(stderr, "worker %d: %s read as %s \"%s\"\n", worker, setting.c_str(),
                   found ? "a value nobody wrote:" : "missing after this worker wrote it", value.c_str());
      ++failures;
    }
  }
  std::ofstream written(out);
  for (const auto& [setting, value] : lastWrites) written << setting << ' ' << value << '\n';
  return failures == 0 && written.good() ? 0 : 1;
}

int Writer(const char* progress, long first) {
  const int fd = ::open(progress, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return 2;
  for (long n = first;; ++n) {
    if (!Write("Crash", "v" + std::to_string(n), "value-" + std::to_string(n))) return 1;
    const std::string line = std::to_string(n) + "\n";
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 2;
  }
}

int Create(const char* go) {
  while (!std::filesystem::exists(go)) std::this_thread::sleep_for(std::chrono::microseconds(50));
  std::string value;
  return Write("Load", "created", "yes") && Read("created", value) && value == "yes" ? 0 : 1;
}

uint32_t UserValue(const char* path, const char* name, std::string& text) {
  qv::os::ScopedRegistryKey key;
  const qv::os::RegistryKey root = qv::os::RegistryRootKey(qv::os::RegistryRoot::kCurrentUser);
  uint32_t error = qv::os::OpenRegistryKey(root, path, qv::os::kKeyQueryValue, *key.Receive());
  uint8_t bytes[4096];
  uint32_t size = sizeof bytes;
  if (error == 0) error = qv::os::QueryRegistryValue(key.Get(), name, nullptr, bytes, &size);
  if (error == 0) text.assign(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), size));
  return error;
}

uint32_t SetUserValue(const char* path, const char* name, const std::string& text) {
  qv::os::ScopedRegistryKey key;
  const qv::os::RegistryKey root = qv::os::RegistryRootKey(qv::os::RegistryRoot::kCurrentUser);
  uint32_t error = qv::os::CreateRegistryKey(root, path, qv::os::kKeyAllAccess, *key.Receive());
  if (error == 0) {
    error = qv::os::SetRegistryValue(key.Get(), name, qv::os::kRegSz, reinterpret_cast<const uint8_t*>(text.c_str()),
                                     static_cast<uint32_t>(text.size() + 1));
  }
  return error;
}

int AsUser(int argc, char** argv) {
  using qvtest::Bstr;
  using qvtest::Utf8Of;
  const std::string verb = argv[2];
  if ((verb == "get-setting" && argc == 6) || (verb == "set-setting" && argc == 7)) {
    ClsAppSettings settings;
    settings.SetCompany(Bstr(argv[3]).Get());
    settings.SetAppName(Bstr(argv[4]).Get());
    if (argc == 7) {
      settings.SetAppSetting(Bstr(argv[5]).Get(), Bstr(argv[6]).Get());
    } else {
      std::printf("%s", Utf8Of(settings.GetAppSetting(Bstr(argv[5]).Get())).c_str());
    }
    return 0;
  }
  if (verb == "get-user" && argc == 5) {
    std::string text;
    const uint32_t error = UserValue(argv[3], argv[4], text);
    std::printf("%s", error == 0 ? text.c_str() : std::to_string(error).c_str());
    return error == 0 ? 0 : 1;
  }
  if (verb == "set-user" && argc == 6) return SetUserValue(argv[3], argv[4], argv[5]) == 0 ? 0 : 1;
  if (verb == "containers" && argc == 3) {
    ClsCSP csp;
    const std::unique_ptr<ClsQvStringArray> names = csp.GetKeyContainerNames();
    for (int32_t i = 0; names != nullptr && i < names->Count(); ++i) std::printf("%s\n", Utf8Of(names->GetString(i)).c_str());
    return 0;
  }
  if (verb == "container" && argc == 4) {
    ClsCSP csp;
    csp.SetKeyContainerName(Bstr(argv[3]).Get());
    std::printf("%s", Utf8Of(csp.KeyContainerName()).c_str());
    return 0;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "user") == 0) return AsUser(argc, argv);
  if (argc < 4) return 2;
  qv::os::TestHooks().registryStorePath = argv[2];
  const std::string mode = argv[1];
  if (mode == "load" && argc == 6) return Load(std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
  if (mode == "writer" && argc == 5) return Writer(argv[3], std::atol(argv[4]));
  if (mode == "create" && argc == 4) return Create(argv[3]);
  return 2;
}
