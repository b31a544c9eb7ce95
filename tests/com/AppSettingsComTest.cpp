// AppSettings through COM on Wine's real registry: where each setting
// lands (read back here with RegQueryValueExA, REG_SZ with its NUL), the
// trimming of key names, values planted by another program, and the
// failure paths through a key that denies all access, where the members
// stay silent and answer S_OK.

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "ComTestSupport.h"
#include "com/ScopedBstr.h"
#include "com/ScopedHkey.h"
#include "support/RegistryScope.h"

namespace {

using comtest::Call;
using comtest::Put;
using Bytes = std::vector<uint8_t>;

struct RawValue {
  LONG result = 0;
  DWORD type = 0;
  Bytes bytes;
};

// The value as the registry holds it, asked with the platform's own call
// in a registry view (by default the one the library uses).
RawValue QueryA(const std::string& path, const char* name, REGSAM view = qvtest::kLibraryView) {
  RawValue value;
  ScopedHkey key;
  value.result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE | view, key.Receive());
  if (value.result != ERROR_SUCCESS) return value;
  DWORD size = 0;
  value.result = RegQueryValueExA(key.Get(), name, nullptr, &value.type, nullptr, &size);
  if (value.result != ERROR_SUCCESS) return value;
  value.bytes.resize(size);
  value.result = RegQueryValueExA(key.Get(), name, nullptr, &value.type, value.bytes.data(), &size);
  value.bytes.resize(size);
  return value;
}

Bytes Terminated(const std::string& text) {
  Bytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

class AppSettingsComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = comtest::Create<IAppSettings>(L"QuorvelUtil.AppSettings");
    ASSERT_NE(settings_.Get(), nullptr);
    SetNames(Widen(scope_.Company()), L"Tour");
  }
  void SetNames(const std::wstring& company, const std::wstring& app) {
    ScopedBstr c(company.c_str()), a(app.c_str());
    EXPECT_HR(S_OK, settings_->put_Company(c.Get()));
    EXPECT_HR(S_OK, settings_->put_AppName(a.Get()));
  }
  std::wstring Get(const wchar_t* name) {
    ScopedBstr key(name);
    ScopedBstr value;
    EXPECT_HR(S_OK, settings_->GetAppSetting(key.Get(), value.Receive()));
    EXPECT_NE(value.Get(), nullptr) << "an empty text is an empty BSTR, not a null one";
    return std::wstring(value.Get(), SysStringLen(value.Get()));
  }
  void Set(const wchar_t* name, const wchar_t* value) {
    ScopedBstr key(name), text(value);
    EXPECT_HR(S_OK, settings_->SetAppSetting(key.Get(), text.Get()));
  }

  qvtest::RegistryScope scope_;
  ScopedComPtr<IAppSettings> settings_;
};

TEST_F(AppSettingsComTest, SettingsAreAnsiStringsUnderTheCompanyAndApplication) {
  Set(L"Greeting", L"caf\u00E9 au lait");
  const RawValue value = QueryA(scope_.Path("Tour"), "Greeting");
  EXPECT_EQ(value.result, ERROR_SUCCESS);
  EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(value.bytes, Terminated("caf\xE9 au lait")) << "code page 1252 bytes and their NUL";
  EXPECT_EQ(Get(L"greeting"), L"caf\u00E9 au lait");

  // Another object reads what this one wrote.
  ScopedComPtr<IAppSettings> other = comtest::Create<IAppSettings>(L"QuorvelUtil.AppSettings");
  ScopedBstr company(Widen(scope_.Company()).c_str()), app(L"TOUR"), key(L"GREETING");
  other->put_Company(company.Get());
  other->put_AppName(app.Get());
  ScopedBstr read;
  EXPECT_HR(S_OK, other->GetAppSetting(key.Get(), read.Receive()));
  EXPECT_STREQ(read.Get(), L"caf\u00E9 au lait");
}

#ifdef _WIN64
// The 64-bit DLL keeps its settings where the 32-bit one does, in the
// 32-bit view (HKLM\Software\Wow6432Node to a 64-bit program), and leaves
// the 64-bit view's HKLM\Software alone.
TEST_F(AppSettingsComTest, The64BitDllKeepsItsSettingsInThe32BitView) {
  Set(L"Greeting", L"shared");
  EXPECT_EQ(QueryA(scope_.Path("Tour"), "Greeting", KEY_WOW64_32KEY).bytes, Terminated("shared"));
  EXPECT_EQ(QueryA("Software\\Wow6432Node\\" + scope_.Company() + "\\Tour", "Greeting", KEY_WOW64_64KEY).bytes,
            Terminated("shared"));
  EXPECT_EQ(QueryA(scope_.Path("Tour"), "Greeting", KEY_WOW64_64KEY).result, ERROR_FILE_NOT_FOUND)
      << "nothing lands in the 64-bit view";
}
#endif

TEST_F(AppSettingsComTest, KeyNamesAreTrimmedValuesAreNot) {
  Set(L" \t Padded\r\n", L"  spaced  ");
  EXPECT_EQ(QueryA(scope_.Path("Tour"), "Padded").bytes, Terminated("  spaced  "));
  EXPECT_EQ(Get(L"Padded"), L"  spaced  ");
  Set(L"   ", L"the default value");
  EXPECT_EQ(QueryA(scope_.Path("Tour"), "").bytes, Terminated("the default value"));
  EXPECT_EQ(Get(nullptr), L"the default value") << "a null key name is empty too";
}

TEST_F(AppSettingsComTest, ReadingANeverSetSettingMakesTheKeys) {
  EXPECT_EQ(Get(L"Never"), L"");
  EXPECT_TRUE(scope_.KeyExists(scope_.Path("Tour")));
  EXPECT_EQ(QueryA(scope_.Path("Tour"), "Never").result, ERROR_FILE_NOT_FOUND);
}

// Planted by another program: the bytes up to the first zero byte, as ANSI
// text. 0x00434241 is stored as 41 42 43 00.
TEST_F(AppSettingsComTest, APlantedDwordReadsAsItsBytesUpToTheFirstZero) {
  ScopedHkey key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, scope_.Path("Tour").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS | qvtest::kLibraryView, nullptr,
                            key.Receive(), nullptr),
            ERROR_SUCCESS);
  const DWORD letters = 0x00434241, full = 0x44434241, seven = 7;
  RegSetValueExA(key.Get(), "Letters", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&letters), 4);
  RegSetValueExA(key.Get(), "Full", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&full), 4);
  RegSetValueExA(key.Get(), "Seven", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4);
  RegSetValueExA(key.Get(), "Empty", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 0);
  EXPECT_EQ(Get(L"Letters"), L"ABC");
  EXPECT_EQ(Get(L"Full"), L"ABCD") << "four bytes without a zero, and nothing after them";
  EXPECT_EQ(Get(L"Seven"), L"\x07");
  EXPECT_EQ(Get(L"Empty"), L"");
}

TEST_F(AppSettingsComTest, EmptyNamesStoreDirectlyUnderSoftware) {
  SetNames(L"", L"");
  const std::wstring name = Widen(scope_.Company()) + L"_AtTheTop";
  Set(name.c_str(), L"top");
  EXPECT_EQ(QueryA("Software", (scope_.Company() + "_AtTheTop").c_str()).bytes, Terminated("top"));
  EXPECT_EQ(Get(name.c_str()), L"top");
  ScopedHkey software;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_SET_VALUE | qvtest::kLibraryView,
                          software.Receive()), ERROR_SUCCESS);
  RegDeleteValueW(software.Get(), name.c_str());
}

// A company key with an empty DACL can be neither opened nor created:
// writes vanish, reads give "", and every member still answers S_OK.
TEST_F(AppSettingsComTest, ADeniedKeyFailsSilently) {
  scope_.DenyAccess(scope_.Path());
  Set(L"Lost", L"value");
  EXPECT_EQ(Get(L"Lost"), L"");
  EXPECT_NE(QueryA(scope_.Path("Tour"), "Lost").result, ERROR_SUCCESS) << "nothing was stored";
}

TEST_F(AppSettingsComTest, PropertiesKeepTheirTextAndNullPointersAreRefused) {
  SetNames(L"  Spaced Co  ", L"App\\Nested");
  ScopedBstr company, app, empty;
  EXPECT_HR(S_OK, settings_->get_Company(company.Receive()));
  EXPECT_HR(S_OK, settings_->get_AppName(app.Receive()));
  EXPECT_STREQ(company.Get(), L"  Spaced Co  ");
  EXPECT_STREQ(app.Get(), L"App\\Nested");
  EXPECT_HR(S_OK, settings_->put_Company(nullptr));
  EXPECT_HR(S_OK, settings_->get_Company(empty.Receive()));
  ASSERT_NE(empty.Get(), nullptr);
  EXPECT_EQ(SysStringLen(empty.Get()), 0u);
  EXPECT_HR(E_POINTER, settings_->get_Company(nullptr));
  EXPECT_HR(E_POINTER, settings_->GetAppSetting(nullptr, nullptr));
}

// Late-bound, as scripts call it; VBScript passes variables by reference.
TEST_F(AppSettingsComTest, LateBoundAsScriptsCallIt) {
  IDispatch* object = settings_.Get();
  ScopedVariant app(L"Late");
  EXPECT_HR(S_OK, Put(object, L"AppName", app.Get()));
  ScopedVariant name(L"Counter"), value(42L);
  EXPECT_HR(S_OK, Call(object, L"SetAppSetting", DISPATCH_METHOD,
                       {comtest::Reference(name.Pointer()), value.Get()}, nullptr));
  EXPECT_EQ(QueryA(scope_.Path("Late"), "Counter").bytes, Terminated("42")) << "the long became text";
  ScopedVariant result;
  EXPECT_HR(S_OK, Call(object, L"GetAppSetting", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {name.Get()},
                       result.Receive()));
  ASSERT_EQ(result.Get().vt, VT_BSTR);
  EXPECT_STREQ(result.Get().bstrVal, L"42");
}

}  // namespace
