// The module's resources: the version, the project name, the type library
// and exactly one registrar script per class of the class table (a class
// that is not built has none).

#include <windows.h>

#include "ComTestSupport.h"
#include "QuorvelVersion.h"

namespace {

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExW(comtest::DllPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override { FreeLibrary(module_); }

  bool HasResource(const wchar_t* type, int number) {
    return FindResourceW(module_, MAKEINTRESOURCEW(number), type) != nullptr;
  }

  HMODULE module_ = nullptr;
};

// The four numbers of the VERSION file, in both fixed fields.
TEST_F(ResourcesTest, FileAndProductVersionAreTheReleaseVersion) {
  constexpr DWORD kMost = MAKELONG(QV_VERSION_MINOR, QV_VERSION_MAJOR);
  constexpr DWORD kLeast = MAKELONG(QV_VERSION_TWEAK, QV_VERSION_PATCH);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(comtest::DllPath().c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(comtest::DllPath().c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length));
  EXPECT_EQ(info->dwFileVersionMS, kMost);
  EXPECT_EQ(info->dwFileVersionLS, kLeast);
  EXPECT_EQ(info->dwProductVersionMS, kMost);
  EXPECT_EQ(info->dwProductVersionLS, kLeast);
}

TEST_F(ResourcesTest, StringTableNamesTheProject) {
  wchar_t text[64] = {};
  ASSERT_GT(LoadStringW(module_, 100, text, 64), 0);
  EXPECT_EQ(std::wstring(text), L"QuorvelUtil");
}

TEST_F(ResourcesTest, TypeLibraryAndARegistrarScriptForEachBuiltClassOnly) {
  EXPECT_TRUE(HasResource(L"TYPELIB", 1));
  const struct {
    int number;
    bool present;
  } scripts[] = {{104, true}, {108, true}, {110, true}, {115, true}, {118, true}, {120, true}};
  for (const auto& script : scripts) {
    EXPECT_EQ(HasResource(L"REGISTRY", script.number), script.present) << script.number;
  }
}

// The pictures the controls draw (32 x 32) and their toolbox images
// (16 x 15, as toolboxes expect), each a bitmap of its own.
TEST_F(ResourcesTest, BitmapsOfTheControlsAndTheirToolboxes) {
  const struct {
    int number;
    LONG width;
    LONG height;
  } bitmaps[] = {{248, 32, 32}, {250, 32, 32}, {252, 32, 32}, {101, 16, 15},
                 {102, 16, 15}, {103, 16, 15}, {113, 16, 15}, {119, 16, 15}};
  std::vector<std::vector<BYTE>> seen;
  for (const auto& expected : bitmaps) {
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageW(module_, MAKEINTRESOURCEW(expected.number), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(bitmap, nullptr) << expected.number;
    DIBSECTION dib = {};
    ASSERT_EQ(GetObjectW(bitmap, sizeof dib, &dib), int{sizeof dib}) << expected.number;
    EXPECT_EQ(dib.dsBm.bmWidth, expected.width) << expected.number;
    EXPECT_EQ(dib.dsBm.bmHeight, expected.height) << expected.number;
    const BYTE* bits = static_cast<const BYTE*>(dib.dsBm.bmBits);
    std::vector<BYTE> pixels(bits, bits + dib.dsBm.bmWidthBytes * dib.dsBm.bmHeight);
    for (const std::vector<BYTE>& other : seen) EXPECT_NE(pixels, other) << expected.number << " is a copy";
    seen.push_back(pixels);
    DeleteObject(bitmap);
  }
}

}  // namespace
