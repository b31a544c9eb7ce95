// csp_bench: QuorvelCSP (ClsCSP) on the POSIX provider backend when a
// definitions file describes 60,000 providers (just under 1 MiB, the most
// the backend reads), against the same on the built-in definitions in the
// same run, each within 2x (bar 0.5):
//   Create        a new object: the Base provider opened on the default key
//                 container, its algorithms counted, the defaults selected
//   ProviderName  a put that switches between the Base and the Enhanced
//                 provider (the provider opened, its container carried
//                 along, the algorithms counted and selected again)
// The file defines those two providers last, with their built-in
// algorithms, so that both runs do the same work apart from finding the
// provider among the others. Parse/60000 times the parsing of the file
// alone, what the first acquisition after the file changes pays (no
// reference). The key containers are in a registry store of the run's own.
// Measure in an optimized build (the native preset) with
// --benchmark_repetitions=10.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "RatioReporter.h"
#include "automation/Automation.h"
#include "objects/ClsCSP.h"
#include "os/Registry.h"
#include "os/posix/ProviderDefinitions.h"

namespace {

constexpr int kProviders = 60000;
constexpr char kBase[] = "Microsoft Base Cryptographic Provider v1.0";
constexpr char kEnhanced[] = "Microsoft Enhanced Cryptographic Provider v1.0";

using qv::os::posix::ProviderDefinition;

void AppendDefinition(std::string& text, const ProviderDefinition& provider) {
  text += "provider " + std::to_string(provider.type) + " " + provider.name + "\n";
  for (const auto& algorithm : provider.algorithms) {
    char line[64];
    std::snprintf(line, sizeof line, "algorithm %x %u ", algorithm.id, algorithm.bits);
    text += line + algorithm.name + "\n";
  }
}

// 60,000 providers with names of four base-36 digits, then Base and
// Enhanced as they are built in.
std::string ManyProviders() {
  std::string text;
  const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int i = 0; i < kProviders; ++i) {
    const char name[] = {digits[i / 46656 % 36], digits[i / 1296 % 36], digits[i / 36 % 36], digits[i % 36], 0};
    text += std::string("provider 1 ") + name + "\n";
  }
  const qv::os::posix::ProviderSet& builtins = qv::os::posix::BuiltinProviderDefinitions();
  AppendDefinition(text, *builtins.Find(kBase));
  AppendDefinition(text, *builtins.Find(kEnhanced));
  return text;
}

class Files {
 public:
  Files() : text_(ManyProviders()) {
    root_ = std::filesystem::temp_directory_path() / ("qv-csp-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    qv::os::TestHooks().registryStorePath = (root_ / "registry.db").string();
    std::ofstream(Definitions(), std::ios::binary) << text_;
    setenv("USER", "bench", 1);
  }
  ~Files() {
    qv::os::CloseRegistryStore();
    std::filesystem::remove_all(root_);
  }
  std::string Definitions() const { return (root_ / "providers.txt").string(); }
  const std::string& Text() const { return text_; }

 private:
  std::filesystem::path root_;
  std::string text_;
};

// Points the backend at the big file (null: at the built-in definitions).
void UseDefinitions(const Files* many) {
  if (many != nullptr) {
    setenv("QUORVEL_CSP_DEFINITIONS", many->Definitions().c_str(), 1);
  } else {
    unsetenv("QUORVEL_CSP_DEFINITIONS");
  }
}

void Create(benchmark::State& state, const Files* many) {
  UseDefinitions(many);
  ClsCSP first;  // makes the default container, and reads the file once
  if (first.NumEncryptAlgorithms() == 0) state.SkipWithError("the Base provider did not open");
  for (auto _ : state) {
    ClsCSP csp;
    benchmark::DoNotOptimize(csp.NumHashAlgorithms());
  }
}

void PutProviderName(benchmark::State& state, const Files* many) {
  UseDefinitions(many);
  BSTR names[2] = {SysAllocString(u"Microsoft Enhanced Cryptographic Provider v1.0"),
                   SysAllocString(u"Microsoft Base Cryptographic Provider v1.0")};
  ClsCSP csp;
  int next = 0;
  for (auto _ : state) {
    csp.SetProviderName(names[next]);
    next ^= 1;
  }
  if (csp.NumEncryptAlgorithms() == 0) state.SkipWithError("the providers did not open");
  SysFreeString(names[0]);
  SysFreeString(names[1]);
}

void Parse(benchmark::State& state, const Files* files) {
  for (auto _ : state) {
    qv::os::posix::ProviderSet providers;
    std::string error;
    if (!qv::os::posix::ParseProviderDefinitions(files->Text(), providers, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(providers.Providers().size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const Files files;
  if (files.Text().size() > qv::os::posix::kMaxDefinitionsFileSize) {
    std::fprintf(stderr, "the definitions file has %zu bytes, more than the backend reads\n", files.Text().size());
    return 1;
  }
  const std::string many = "/" + std::to_string(kProviders);
  RatioReporter reporter;
  using Run = void (*)(benchmark::State&, const Files*);
  const std::pair<std::string, Run> rows[] = {{"Create", Create}, {"ProviderName", PutProviderName}};
  for (const auto& [row, run] : rows) {
    benchmark::RegisterBenchmark((row + many).c_str(), run, &files)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((row + "/builtin").c_str(), run, nullptr)->Unit(benchmark::kMicrosecond);
    reporter.AddPair(row + many, row + "/builtin", 0.5);
  }
  benchmark::RegisterBenchmark(("Parse" + many).c_str(), Parse, &files)->Unit(benchmark::kMillisecond);
  return reporter.RunAndSummarize();
}
