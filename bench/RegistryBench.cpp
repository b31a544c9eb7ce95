// registry_bench: AppSettings on the POSIX registry store against plain
// SQLite doing the same job in the same run, each within 2x (bar 0.5):
//   Get/hot   GetAppSetting of a stored setting, store open    vs one prepared
//             SELECT of the value from a (company, app, name) table
//   Set/hot   SetAppSetting of a new text each time              vs one prepared
//             INSERT OR REPLACE
//   Get/cold, Set/cold  the same with the store's connection closed before
//             each call (what the first call of a process pays)  vs opening the
//             database, preparing, stepping and closing each time
//   List/N    every value of a key of N values through the seam's
//             enumeration (what qvreg query and GetKeyContainerNames do) vs
//             one plain SELECT of the same rows from the store file; at
//             N = 10^5 within 2x, and from 10^4 to 10^5 to 10^6 growing no
//             faster than n log n (tolerance 1.5)
// Both stores are files in one temporary directory, in WAL mode with
// synchronous NORMAL. Measure in an optimized build (the native preset)
// with --benchmark_repetitions=10 (the lists set their own repetitions).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "automation/Automation.h"
#include "objects/ClsAppSettings.h"
#include "os/Registry.h"

namespace {

constexpr char kValue[] = "a setting of a typical length, forty-odd bytes";

class Files {
 public:
  Files() {
    root_ = std::filesystem::temp_directory_path() / ("qv-registry-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    qv::os::TestHooks().registryStorePath = (root_ / "registry.db").string();
  }
  ~Files() {
    qv::os::CloseRegistryStore();
    std::filesystem::remove_all(root_);
  }
  std::string Reference() const { return (root_ / "plain.db").string(); }
  std::string Store() const { return (root_ / "registry.db").string(); }

 private:
  std::filesystem::path root_;
};

Files* g_files = nullptr;

BSTR Text(const wchar_t* text) { return SysAllocString(reinterpret_cast<const OLECHAR*>(text)); }

struct Settings {
  Settings() {
    BSTR company = Text(L"Bench Company");
    BSTR app = Text(L"Bench App");
    settings.SetCompany(company);
    settings.SetAppName(app);
    SysFreeString(company);
    SysFreeString(app);
  }
  ~Settings() {
    SysFreeString(key);
    SysFreeString(value);
  }
  ClsAppSettings settings;
  BSTR key = Text(L"Greeting");
  BSTR value = Text(L"a setting of a typical length, forty-odd bytes");
};

void Ours(benchmark::State& state, bool write, bool cold) {
  Settings s;
  s.settings.SetAppSetting(s.key, s.value);
  for (auto _ : state) {
    if (cold) qv::os::CloseRegistryStore();
    if (write) {
      s.settings.SetAppSetting(s.key, s.value);
    } else {
      BSTR read = s.settings.GetAppSetting(s.key);
      benchmark::DoNotOptimize(read);
      SysFreeString(read);
    }
  }
}

// The plain table and its two statements.
class Plain {
 public:
  explicit Plain(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_busy_timeout(db_, 30000);
    sqlite3_exec(db_,
                 "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                 "CREATE TABLE IF NOT EXISTS settings(company BLOB, app BLOB, name BLOB, value BLOB,"
                 " PRIMARY KEY(company, app, name))",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db_, "SELECT value FROM settings WHERE company = ?1 AND app = ?2 AND name = ?3", -1,
                       &select_, nullptr);
    sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO settings VALUES (?1, ?2, ?3, ?4)", -1, &insert_, nullptr);
  }
  ~Plain() {
    sqlite3_finalize(select_);
    sqlite3_finalize(insert_);
    sqlite3_close_v2(db_);
  }
  void Write() {
    Bind(insert_);
    sqlite3_bind_blob(insert_, 4, kValue, sizeof kValue, SQLITE_STATIC);
    sqlite3_step(insert_);
    sqlite3_reset(insert_);
  }
  std::string Read() {
    Bind(select_);
    std::string value;
    if (sqlite3_step(select_) == SQLITE_ROW) {
      value.assign(static_cast<const char*>(sqlite3_column_blob(select_, 0)),
                   static_cast<size_t>(sqlite3_column_bytes(select_, 0)));
    }
    sqlite3_reset(select_);
    return value;
  }

 private:
  static void Bind(sqlite3_stmt* statement) {
    sqlite3_bind_blob(statement, 1, "Bench Company", 13, SQLITE_STATIC);
    sqlite3_bind_blob(statement, 2, "Bench App", 9, SQLITE_STATIC);
    sqlite3_bind_blob(statement, 3, "Greeting", 8, SQLITE_STATIC);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

void Reference(benchmark::State& state, bool write, bool cold) {
  if (cold) {
    // As for the store, no other connection stays open meanwhile.
    Plain(g_files->Reference()).Write();
    for (auto _ : state) {
      Plain fresh(g_files->Reference());
      if (write) {
        fresh.Write();
      } else {
        benchmark::DoNotOptimize(fresh.Read());
      }
    }
    return;
  }
  Plain hot(g_files->Reference());
  hot.Write();
  for (auto _ : state) {
    if (write) {
      hot.Write();
    } else {
      benchmark::DoNotOptimize(hot.Read());
    }
  }
}

constexpr size_t kListCompared = 100000;
constexpr double kGrowthTolerance = 1.5;
const size_t kListSizes[] = {10000, kListCompared, 1000000};

std::string ListKey(size_t count) { return "Software\\Bench List\\" + std::to_string(count); }

// The key of `count` values, made once, in one transaction.
void MakeList(size_t count) {
  qv::os::ScopedRegistryKey key;
  const qv::os::RegistryKey root = qv::os::RegistryRootKey(qv::os::RegistryRoot::kLocalMachine);
  bool made = false;
  qv::os::CreateRegistryKey(root, ListKey(count).c_str(), qv::os::kKeyAllAccess, *key.Receive(), &made);
  if (!made) return;
  qv::os::RegistryTransaction transaction(qv::os::RegistryTransaction::Kind::kWrite);
  for (size_t i = 0; i < count; ++i) {
    const std::string name = "value " + std::to_string(i);
    qv::os::SetRegistryValue(key.Get(), name.c_str(), qv::os::kRegSz, reinterpret_cast<const uint8_t*>(kValue),
                             sizeof kValue);
  }
  transaction.Commit();
}

void ListOurs(benchmark::State& state, size_t count) {
  MakeList(count);
  qv::os::ScopedRegistryKey key;
  qv::os::OpenRegistryKey(qv::os::RegistryRootKey(qv::os::RegistryRoot::kLocalMachine), ListKey(count).c_str(),
                          qv::os::kKeyQueryValue, *key.Receive());
  for (auto _ : state) {
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    size_t listed = 0;
    while (qv::os::EnumRegistryValue(key.Get(), static_cast<uint32_t>(listed), name, type, data) == 0) ++listed;
    if (listed != count) state.SkipWithError("the list came out short");
  }
}

// The same rows by one SELECT on a connection of its own, each copied out
// as the seam hands it over.
void ListPlain(benchmark::State& state, size_t count) {
  MakeList(count);
  sqlite3* db = nullptr;
  sqlite3_open_v2(g_files->Store().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT v.name, v.type, v.data FROM vals v JOIN keys k ON v.key = k.id"
                     " WHERE k.fold = ?1 ORDER BY v.rowid",
                     -1, &select, nullptr);
  const std::string fold = std::to_string(count);
  for (auto _ : state) {
    sqlite3_bind_blob(select, 1, fold.data(), static_cast<int>(fold.size()), SQLITE_STATIC);
    size_t listed = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      std::string name(static_cast<const char*>(sqlite3_column_blob(select, 0)),
                       static_cast<size_t>(sqlite3_column_bytes(select, 0)));
      const auto type = static_cast<uint32_t>(sqlite3_column_int64(select, 1));
      const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(select, 2));
      std::vector<uint8_t> data(bytes, bytes + sqlite3_column_bytes(select, 2));
      benchmark::DoNotOptimize(type);
      ++listed;
    }
    sqlite3_reset(select);
    if (listed != count) state.SkipWithError("the plain list came out short");
  }
  sqlite3_finalize(select);
  sqlite3_close_v2(db);
}

std::string ListName(size_t count, const char* side) { return "List/" + std::to_string(count) + "/" + side; }

// Our growth from each size to the next against n log n; false when it is
// above the tolerance.
bool PrintListGrowth(const RatioReporter& reporter, std::ostream& out) {
  bool within = true;
  out << "\nList growth against n log n ((time ratio) / (n log n ratio); at most " << kGrowthTolerance << "):\n";
  for (size_t i = 1; i < std::size(kListSizes); ++i) {
    const size_t from = kListSizes[i - 1], to = kListSizes[i];
    const double ours = reporter.GrowthAgainstNLogN(ListName(from, "ours"), from, ListName(to, "ours"), to);
    const double plain = reporter.GrowthAgainstNLogN(ListName(from, "sqlite"), from, ListName(to, "sqlite"), to);
    if (ours <= 0) continue;
    const bool ok = ours <= kGrowthTolerance;
    within = within && ok;
    char line[160];
    std::snprintf(line, sizeof line, "  %8zu -> %8zu: ours %5.2f, plain SELECT %5.2f%s\n", from, to, ours, plain,
                  ok ? "" : "  GROWS FASTER THAN n log n");
    out << line;
  }
  return within;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Files files;
  g_files = &files;
  RatioReporter reporter;
  for (bool cold : {false, true}) {
    for (bool write : {false, true}) {
      const std::string name = std::string(write ? "Set" : "Get") + (cold ? "/cold" : "/hot");
      benchmark::RegisterBenchmark((name + "/ours").c_str(), Ours, write, cold)->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark((name + "/sqlite").c_str(), Reference, write, cold)
          ->Unit(benchmark::kMicrosecond);
      reporter.AddPair(name + "/ours", name + "/sqlite", 0.5);
    }
  }
  for (size_t count : kListSizes) {
    for (const bool ours : {true, false}) {
      benchmark::RegisterBenchmark(ListName(count, ours ? "ours" : "sqlite").c_str(), ours ? ListOurs : ListPlain,
                                   count)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true);
    }
  }
  reporter.AddPair(ListName(kListCompared, "ours"), ListName(kListCompared, "sqlite"), 0.5);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bool ratiosMet = reporter.PrintSummary(std::cout);
  const bool growthMet = PrintListGrowth(reporter, std::cout);
  benchmark::Shutdown();
  return ratiosMet && growthMet ? 0 : 2;
}
