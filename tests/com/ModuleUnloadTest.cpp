// The module unloaded by COM and loaded again, as hosts that call
// CoFreeUnusedLibraries do between requests: each unload must give back
// what the module's life allocated.

#include <windows.h>
#include <objbase.h>

#include <functional>

#include "ComTestSupport.h"
#include "com/ScopedBstr.h"

namespace {

// One life of the module: loaded by the first creation, `use` of a new
// QvData, released, unloaded.
void OneLife(const std::function<void(IQvData*)>& use) {
  ScopedComPtr<IQvData> data = comtest::Create<IQvData>(L"QuorvelUtil.QvData");
  ASSERT_NE(data.Get(), nullptr);
  use(data.Get());
  data.Reset();
  CoFreeUnusedLibraries();
  ASSERT_EQ(GetModuleHandleW(comtest::DllPath().c_str()), nullptr) << "COM unloads the module nothing holds";
}

// The heap's growth per life, over lives after the first two (which load
// what the system keeps once loaded).
uint64_t GrowthPerLife(const std::function<void(IQvData*)>& use) {
  OneLife(use);
  OneLife(use);
  const uint64_t before = comtest::HeapBytesInUse();
  constexpr int kLives = 8;
  for (int life = 0; life < kLives; ++life) OneLife(use);
  const uint64_t after = comtest::HeapBytesInUse();
  return after > before ? (after - before) / kLives : 0;
}

// What a life may leave behind: the thread bookkeeping of the statically
// linked C++ runtime behind std::call_once, which it never frees (about
// 0.4 KiB per life in the 32-bit build, 1.3 KiB in the 64-bit one), and
// nothing of the module's.
constexpr uint64_t kAllowedPerLife = 2048;

// Regression: every unload lost the conversion tables that the module's
// text calls had built (about 280 KiB for code page 1252), which were kept
// for the life of the process instead of that of the module.
TEST(ModuleUnloadTest, UnloadingTheModuleFreesItsConversionTables) {
  const uint64_t growth = GrowthPerLife([](IQvData* data) {
    ScopedBstr text(L"caf\u00E9 na\u00EFve");
    ASSERT_HR(S_OK, data->LoadString(text.Get()));
    ScopedBstr back;
    ASSERT_HR(S_OK, data->GetString(back.Receive()));
    EXPECT_EQ(std::wstring(back.Get(), back.Length()), L"caf\u00E9 na\u00EFve");
  });
  EXPECT_LE(growth, kAllowedPerLife) << "heap bytes lost per load and unload";
}

// Regression: every unload lost the C++ runtime's emergency exception
// arena (18,944 bytes in the 32-bit build), allocated when the module loads.
TEST(ModuleUnloadTest, UnloadingTheModuleFreesTheRuntimesExceptionArena) {
  const uint64_t growth = GrowthPerLife([](IQvData*) {});
  EXPECT_LE(growth, kAllowedPerLife) << "heap bytes lost per load and unload";
}

}  // namespace
