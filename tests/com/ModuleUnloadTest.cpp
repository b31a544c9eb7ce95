// The module unloaded by COM and loaded again, as hosts that call
// CoFreeUnusedLibraries do between requests: what an unload gives back.

#include <windows.h>
#include <objbase.h>

#include "ComTestSupport.h"
#include "com/ScopedBstr.h"

namespace {

// One life of the module: loaded by the first creation, a text call that
// converts through the ANSI code page's tables, released, unloaded.
void OneLoadAndUnload() {
  ScopedComPtr<IQvData> data = comtest::Create<IQvData>(L"QuorvelUtil.QvData");
  ASSERT_NE(data.Get(), nullptr);
  ScopedBstr text(L"caf\u00E9 na\u00EFve");
  ASSERT_HR(S_OK, data->LoadString(text.Get()));
  ScopedBstr back;
  ASSERT_HR(S_OK, data->GetString(back.Receive()));
  EXPECT_EQ(std::wstring(back.Get(), back.Length()), L"caf\u00E9 na\u00EFve");
  data.Reset();
  CoFreeUnusedLibraries();
  ASSERT_EQ(GetModuleHandleW(comtest::DllPath().c_str()), nullptr) << "COM unloads the module nothing holds";
}

// Regression: every unload lost the conversion tables that the module's
// text calls had built (about 280 KiB for code page 1252), which were kept
// for the life of the process instead of that of the module.
TEST(ModuleUnloadTest, UnloadingTheModuleFreesItsConversionTables) {
  // The first lives load what the system keeps once loaded.
  OneLoadAndUnload();
  OneLoadAndUnload();
  const uint64_t before = comtest::HeapBytesInUse();
  constexpr int kLives = 10;
  for (int life = 0; life < kLives; ++life) OneLoadAndUnload();
  const uint64_t after = comtest::HeapBytesInUse();
  // Well under the tables of one code page per life.
  EXPECT_LT(after - before, uint64_t{kLives} * 64 * 1024) << "heap in use grew from " << before << " to " << after;
}

}  // namespace
