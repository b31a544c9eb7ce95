// ClsAppSettings natively on the store (and under Wine on the registry):
// text conversions through the ANSI code page, trimming of key names, the
// registry layout, values planted by other programs, and silence on
// failure.

#include "objects/ClsAppSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextSupport.h"
#include "support/HooksScope.h"
#include "support/RegistryScope.h"

namespace {

using qvtest::Bstr;
using qvtest::Utf8Of;
using Bytes = std::vector<uint8_t>;
namespace os = qv::os;

// Only the terminator is added; the text is not converted, so callers pass bytes that are already
// in the code page under test. "default" comes out as its 7 letters and a 0, 8 bytes in all.
Bytes Terminated(const std::string& text) {
  Bytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

class ClsAppSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The page is fixed before the first conversion, so the expected bytes do not depend on the
    // machine's own ANSI code page.
    hooks_.SetAnsiCodePage(1252);
    Names(scope_.Company(), "App");
  }
  void Names(const std::string& company, const std::string& app) {
    settings_.SetCompany(Bstr(company).Get());
    settings_.SetAppName(Bstr(app).Get());
  }
  std::string Get(const std::string& name) { return Utf8Of(settings_.GetAppSetting(Bstr(name).Get())); }
  // The result is dropped here, so a test that cares whether the write was accepted calls
  // SetAppSetting itself.
  void Set(const std::string& name, const std::string& value) {
    settings_.SetAppSetting(Bstr(name).Get(), Bstr(value).Get());
  }

  // Members are destroyed in reverse order: the settings object goes first, while the registry
  // scope and the hooks it works under are still in place.
  qvtest::HooksScope hooks_;
  qvtest::RegistryScope scope_;
  ClsAppSettings settings_;
};

TEST_F(ClsAppSettingsTest, SettingsAreAnsiTextUnderCompanyAndApplication) {
  Set("Greeting", "caf\u00e9 \u03b1");  // α is not in code page 1252
  const qvtest::RegistryScope::Value value = qvtest::RegistryScope::Read(scope_.Path("App"), "Greeting");
  EXPECT_EQ(value.type, os::kRegSz);
  // Only the α is lost and the space before it stays, so the value is 63 61 66 E9 20 00.
  EXPECT_EQ(value.bytes, Terminated("caf\xE9 ")) << "the ANSI bytes (α dropped) and one NUL";
  EXPECT_EQ(Get("GREETING"), "caf\u00e9 ");
}

TEST_F(ClsAppSettingsTest, TheCodePageDecidesTheBytes) {
  // This replaces the 1252 of SetUp. In page 932 the one character takes two bytes, 82 A0, so a
  // conversion that assumed one byte per character would fail here.
  hooks_.SetAnsiCodePage(932);
  Set("Japanese", "\u3042");
  EXPECT_EQ(qvtest::RegistryScope::Read(scope_.Path("App"), "Japanese").bytes, (Bytes{0x82, 0xA0, 0x00}));
  EXPECT_EQ(Get("Japanese"), "\u3042");
}

TEST_F(ClsAppSettingsTest, KeyNamesAreTrimmedAndValuesKeepTheirSpaces) {
  struct Case {
    const char* stored;
    const char* asked;
  };
  const Case cases[] = {
      {"  spaced  ", "spaced"},
      {"\t\r\nTabbed\r\n", "Tabbed"},
      {" inner space ", "inner space"},
  };
  for (const Case& c : cases) {
    Set(c.stored, "  value with spaces  ");
    EXPECT_EQ(Get(c.asked), "  value with spaces  ") << c.stored;
    // Reading the store directly by the trimmed name shows that the name was trimmed when it was
    // written, not merely when it was asked for.
    EXPECT_EQ(qvtest::RegistryScope::Read(scope_.Path("App"), c.asked).error, 0u) << c.stored;
  }
  // A name that trims to nothing is the key's default value.
  Set(" \t ", "default");
  EXPECT_EQ(qvtest::RegistryScope::Read(scope_.Path("App"), "").bytes, Terminated("default"));
  EXPECT_EQ(Utf8Of(settings_.GetAppSetting(nullptr)), "default");
}

TEST_F(ClsAppSettingsTest, CompanyAndAppNameAreKeptAsGiven) {
  Names("  Co  ", "");
  EXPECT_EQ(Utf8Of(settings_.Company()), "  Co  ");
  EXPECT_EQ(Utf8Of(settings_.AppName()), "");
  settings_.SetCompany(nullptr);
  BSTR empty = settings_.Company();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
}

TEST_F(ClsAppSettingsTest, EmptyNamesStoreUnderSoftware) {
  // With no company the path has one level less, and the scope's own name stands in as the
  // application, so the value lands directly in the key that the scope covers.
  Names("", scope_.Company());
  Set("v", "under Software\\product");
  EXPECT_EQ(qvtest::RegistryScope::Read(scope_.Path(), "v").bytes, Terminated("under Software\\product"));
}

TEST_F(ClsAppSettingsTest, NeverSetReadsEmptyAndMakesTheKeys) {
  // The read itself creates the missing keys, which the next check relies on: nothing has been
  // written by then.
  EXPECT_EQ(Get("Never"), "");
  EXPECT_TRUE(scope_.KeyExists(scope_.Path("App")));
}

TEST_F(ClsAppSettingsTest, OtherTypesReadAsTheirBytesUpToTheFirstZero) {
  // The third byte is 0, so the text ends after 41 42 and the 43 is never seen.
  ASSERT_EQ(scope_.Plant(scope_.Path("App"), "dword", os::kRegDword, {0x41, 0x42, 0x00, 0x43}), 0u);
  ASSERT_EQ(scope_.Plant(scope_.Path("App"), "binary", os::kRegBinary, {0xE9, 0x21}), 0u);
  EXPECT_EQ(Get("dword"), "AB");
  EXPECT_EQ(Get("binary"), "\u00e9!");
}

TEST_F(ClsAppSettingsTest, FailuresAreSilent) {
  scope_.DenyAccess(scope_.Path());
  Set("Lost", "value");
  EXPECT_EQ(Get("Lost"), "");
  EXPECT_FALSE(scope_.KeyExists(scope_.Path("App")));
}

TEST_F(ClsAppSettingsTest, TheLastWriteWins) {
  ClsAppSettings other;
  // "APP" and "shared" differ from the first object's names in case only and must reach the same
  // value. The final read also shows that the first object does not answer from a copy of its own.
  other.SetCompany(Bstr(scope_.Company()).Get());
  other.SetAppName(Bstr("APP").Get());
  Set("Shared", "first");
  other.SetAppSetting(Bstr("shared").Get(), Bstr("second").Get());
  EXPECT_EQ(Get("Shared"), "second");
}

// A text that cannot be held fails the member and changes nothing, and a
// setting that cannot be read back whole is no result rather than "".
TEST_F(ClsAppSettingsTest, TextsThatCannotBeHeldFailAndChangeNothing) {
  const std::string stored(3000, 's');
  Set("Stored", stored);
  const Bstr tooLong(std::string(5000, 'x'));
  // 5000 characters pass 4096 bytes even at one byte each, while the stored 3001 ANSI bytes fit
  // and only their UTF-16 form does not.
  hooks_.LimitBlocks(4096);
  EXPECT_FALSE(settings_.SetCompany(tooLong.Get()));
  EXPECT_FALSE(settings_.SetAppName(tooLong.Get()));
  EXPECT_FALSE(settings_.SetAppSetting(Bstr("Stored").Get(), tooLong.Get()));
  EXPECT_FALSE(settings_.SetAppSetting(tooLong.Get(), Bstr("v").Get()));
  EXPECT_EQ(settings_.GetAppSetting(Bstr("Stored").Get()), nullptr) << "6000 bytes of UTF-16";
  hooks_.LimitBlocks(2048);
  EXPECT_EQ(settings_.GetAppSetting(Bstr("Stored").Get()), nullptr) << "3001 bytes from the registry";
  // The limit is lifted before the state is checked, because reading the 3000 characters back
  // needs more than it allows.
  hooks_.UnlimitBlocks();
  EXPECT_EQ(Utf8Of(settings_.Company()), scope_.Company());
  EXPECT_EQ(Utf8Of(settings_.AppName()), "App");
  EXPECT_EQ(Get("Stored"), stored);
}

}  // namespace
