// The soak run, under Wine in a fresh prefix:
//   OANOCACHE=1 com_soak.exe DLL [--calls=N] [--samples=N] [--warmup=PERCENT] [--seed=N]
//                    [--unload-every=N] [--only=STEP,...] [gtest flags]
// (defaults: 10^6 calls, 100 samples, 10 % warm-up, unloads every 10
// samples). It registers the DLL with regsvr32 and makes N mixed calls over
// all six classes in this one process (SoakMix.h). At every sample point it
// releases everything the mix holds, requires the module's lock count to be
// back at zero and samples the process's memory; every `unload-every`
// samples it then lets COM unload the DLL (CoFreeUnusedLibraries), which the
// next creation loads again. At the end it prints the memory curve, requires
// it to stay flat after warm-up, and requires COM to unload the DLL.

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ComTestSupport.h"
#include "MemoryCurve.h"
#include "SoakMix.h"
#include "support/ScratchDir.h"

namespace {

struct Options {
  long calls = 1000000;
  long samples = 100;
  long warmupPercent = 10;
  unsigned long seed = 20261226;
  long unloadEvery = 10;  // samples between unloads; 0: only at the end
  std::string only;       // the steps of the mix to run; empty: all
};
Options g_options;

// How much a flat curve may grow after warm-up (see JudgeCurve: the growth
// of the fitted line over the calls after warm-up).
//
// The heap measure counts the bytes of busy blocks at points where the mix
// holds nothing. The run needs OANOCACHE=1: otherwise OLE Automation keeps
// freed BSTRs for reuse, and that cache, filling up as rarer sizes come,
// adds some 80 KiB over a million calls and hides anything smaller. Without
// it the heap of a run of 10^6 calls grows by at most 5 KiB, and by up to
// 15 KiB with ten unloads of the module (the C++ runtime keeps 0.4 to
// 1.3 KiB of its thread bookkeeping from every life of the module). 32 KiB is well above that and fails a leak of one
// 32-byte block in every 800 calls of the full run, in every 400 of the
// half run that ctest makes (one per call: 27 MiB).
//
// Working set and private bytes move in whole pages and in the heap's
// growth steps (it commits in chunks and rarely gives them back); 1 MiB is
// a few such steps, while a leak of one block per call of the full run
// grows both by more than 20 MiB.
constexpr soak::GrowthLimits kLimits = {1024 * 1024, 1024 * 1024, 32 * 1024};

bool TakeOption(const char* argument, const char* name, long& value) {
  const size_t length = std::strlen(name);
  if (std::strncmp(argument, name, length) != 0 || argument[length] != '=') return false;
  value = std::strtol(argument + length + 1, nullptr, 10);
  return true;
}

bool ParseOptions(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    long seed = 0;
    if (TakeOption(argv[i], "--calls", g_options.calls) || TakeOption(argv[i], "--samples", g_options.samples) ||
        TakeOption(argv[i], "--warmup", g_options.warmupPercent) ||
        TakeOption(argv[i], "--unload-every", g_options.unloadEvery)) {
      continue;
    }
    if (std::strncmp(argv[i], "--only=", 7) == 0) {
      g_options.only = argv[i] + 7;
      continue;
    }
    if (TakeOption(argv[i], "--seed", seed)) {
      g_options.seed = static_cast<unsigned long>(seed);
      continue;
    }
    std::fprintf(stderr, "unknown argument %s\n", argv[i]);
    return false;
  }
  return g_options.calls > 0 && g_options.samples >= 10 && g_options.warmupPercent >= 0 &&
         g_options.warmupPercent < 90;
}

bool DllLoaded() { return GetModuleHandleW(comtest::DllPath().c_str()) != nullptr; }

TEST(SoakTest, MixedCallsKeepMemoryFlatAndGiveTheModuleLockBack) {
  // Settings of an earlier run in the same prefix would not match the model.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\QuorvelSoak");
  const qvtest::ScratchDir scratch;
  soak::SoakMix mix(static_cast<uint32_t>(g_options.seed), scratch.Root().wstring());
  ASSERT_TRUE(g_options.only.empty() || mix.OnlySteps(g_options.only)) << "unknown step in " << g_options.only;
  const auto start = std::chrono::steady_clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };

  std::vector<soak::MemorySample> samples;
  samples.reserve(static_cast<size_t>(g_options.samples));  // no growth of the test's own
  long unloads = 0;
  for (long k = 1; k <= g_options.samples && !mix.Failed(); ++k) {
    mix.RunUntil(g_options.calls / g_options.samples * k);
    // Else the lock and unload checks below would ask about another module.
    ASSERT_TRUE(mix.Failed() || DllLoaded())
        << "no module loaded as " << testing::PrintToString(comtest::DllPath());
    mix.ReleaseAll();
    ASSERT_HR(S_OK, comtest::ModuleCanUnloadNow()) << "the lock count after releasing everything, sample " << k;
    // Sampled while the module is loaded, so that every sample holds what a
    // loaded module keeps (its conversion tables) and an unload that loses
    // memory shows as growth.
    samples.push_back(soak::TakeSample(mix.Calls(), seconds()));
    if (g_options.unloadEvery > 0 && k % g_options.unloadEvery == 0) {
      CoFreeUnusedLibraries();
      ASSERT_FALSE(DllLoaded()) << "COM kept the DLL loaded at sample " << k;
      ++unloads;
    }
  }
  ASSERT_FALSE(mix.Failed());

  std::printf("soak: %ld calls in %.1f s (seed %lu, %ld unloads)\n%s", mix.Calls(), seconds(), g_options.seed,
              unloads, soak::FormatCurve(samples).c_str());
  const soak::CurveVerdict verdict =
      soak::JudgeCurve(samples, g_options.calls / 100 * g_options.warmupPercent, kLimits);
  std::printf("%s", verdict.report.c_str());
  EXPECT_TRUE(verdict.flat) << "the memory curve grows after warm-up";

  CoFreeUnusedLibraries();
  EXPECT_FALSE(DllLoaded()) << "COM unloads the DLL once nothing holds it";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2 || !ParseOptions(argc, argv)) {
    std::fprintf(stderr,
                 "usage: com_soak QuorvelUtil.dll [--calls=N] [--samples=N (>= 10)] [--warmup=PERCENT]"
                 " [--seed=N] [--unload-every=N] [--only=STEP,...] [gtest flags]\n");
    return 2;
  }
  // OLE Automation reads it when it loads, before main.
  if (GetEnvironmentVariableW(L"OANOCACHE", nullptr, 0) == 0) {
    std::fprintf(stderr, "com_soak: run with OANOCACHE=1: the BSTR cache would hide small leaks\n");
    return 2;
  }
  comtest::SetDllPath(argv[1]);
  if (comtest::RunRegsvr32(false) != 0) {
    std::fprintf(stderr, "regsvr32 of %s failed\n", argv[1]);
    return 1;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const int result = RUN_ALL_TESTS();
  CoUninitialize();
  return result;
}
