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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  qv::os::RegistryTestHooks().storePath = argv[2];
  const std::string mode = argv[1];
  if (mode == "load" && argc == 6) return Load(std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
  if (mode == "writer" && argc == 5) return Writer(argv[3], std::atol(argv[4]));
  if (mode == "create" && argc == 4) return Create(argv[3]);
  return 2;
}
