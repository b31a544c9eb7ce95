// registry_bench: AppSettings on the POSIX registry store against plain
// SQLite doing the same job in the same run, each within 2x (bar 0.5):
//   Get/hot   GetAppSetting of a stored setting, store open    vs one prepared
//             SELECT of the value from a (company, app, name) table
//   Set/hot   SetAppSetting of a new text each time              vs one prepared
//             INSERT OR REPLACE
//   Get/cold, Set/cold  the same with the store's connection closed before
//             each call (what the first call of a process pays)  vs opening the
//             database, preparing, stepping and closing each time
// Both stores are files in one temporary directory, in WAL mode with
// synchronous NORMAL. Measure in an optimized build (the native preset)
// with --benchmark_repetitions=10.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
    qv::os::RegistryTestHooks().storePath = (root_ / "registry.db").string();
  }
  ~Files() {
    qv::os::CloseRegistryStore();
    std::filesystem::remove_all(root_);
  }
  std::string Reference() const { return (root_ / "plain.db").string(); }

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
  return reporter.RunAndSummarize();
}
