// QV_Registry over the registry seam: where settings land, the
// open-then-create ladder with its exact records, and the two mends of
// ReadString (a value without a terminator; a value that changes size
// between the size query and the read). Runs natively on the store and
// under Wine on the real registry.

#include "platform/QV_Registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "charset/EncodingConvert.h"
#include "support/RecordingLog.h"
#include "support/RegistryScope.h"
#include "support/TestSupport.h"

namespace {

using qv::os::ScopedRegistryKey;
using qvtest::RecordingLog;
using qvtest::RegistryScope;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
namespace os = qv::os;

Bytes Terminated(const std::string& text) {
  Bytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

std::string SystemText(uint32_t error) {
  StringBuffer text;
  text.AppendErrorText(os::RegistryMessageCode(error));
  return text.GetText();
}

class QV_RegistryTest : public ::testing::Test {
 protected:
  // ReadAppValue's result and text, the output starting as `before`.
  struct Read {
    bool found;
    std::string text;
  };
  Read ReadApp(const char* company, const char* product, const char* name, LogBase* log = nullptr,
               const char* before = "") {
    StringBuffer out(before);
    QV_Registry registry;
    const bool found = registry.ReadAppValue(company, product, name, out, log);
    return {found, std::string(out.GetText(), out.Length())};
  }
  bool WriteApp(const char* company, const char* product, const char* name, const char* text,
                LogBase* log = nullptr) {
    QV_Registry registry;
    return registry.WriteAppValue(company, product, name, text, log);
  }
  const char* Company() const { return scope_.Company().c_str(); }

  RegistryScope scope_;
};

TEST_F(QV_RegistryTest, SettingsAreTerminatedStringsUnderSoftwareCompanyProduct) {
  ASSERT_TRUE(WriteApp(Company(), "Product", "Greeting", "caf\xE9 ok"));
  const RegistryScope::Value value = RegistryScope::Read(scope_.Path("Product"), "Greeting");
  EXPECT_EQ(value.type, os::kRegSz);
  EXPECT_EQ(qvtest::Hex(value.bytes), qvtest::Hex(Terminated("caf\xE9 ok"))) << "the caller's 8-bit bytes and one NUL";
  EXPECT_EQ(ReadApp(Company(), "Product", "GREETING").text, "caf\xE9 ok");
}

// Names compare without regard to the case of any letter, as the
// registry compares them, and a sharp s is no "SS": the same on both
// builds.
TEST_F(QV_RegistryTest, NamesIgnoreTheCaseOfEveryLetter) {
  if (EncodingConvert::AnsiCodePage() != 1252) GTEST_SKIP() << "the names are Windows-1252";
  const std::string made = scope_.Company() + "\\\xC9t\xE9";  // Été
  const std::string asked = scope_.Company() + "\\\xE9T\xC9";  // éTÉ
  ASSERT_TRUE(WriteApp(made.c_str(), "App", "Gr\xFC\xDF" "e", "one"));  // Grüße
  EXPECT_EQ(ReadApp(asked.c_str(), "APP", "GR\xDC\xDF" "E").text, "one");
  EXPECT_FALSE(ReadApp(asked.c_str(), "APP", "GR\xDC" "SSE").found);
  ASSERT_TRUE(WriteApp(asked.c_str(), "app", "gr\xFC\xDF" "e", "two"));
  EXPECT_EQ(ReadApp(made.c_str(), "App", "Gr\xFC\xDF" "e").text, "two") << "one value, overwritten";
}

// A nested company name is a feature: the "\" descends.
TEST_F(QV_RegistryTest, NestedCompanyNamesDescend) {
  const std::string nested = scope_.Company() + "\\Division";
  ASSERT_TRUE(WriteApp(nested.c_str(), "Product", "v", "x"));
  EXPECT_EQ(RegistryScope::Read(scope_.Path("Division\\Product"), "v").bytes, Terminated("x"));
}

// An empty company name names no subkey, so the values land one level up:
// under Software\<product>, or on Software itself.
TEST_F(QV_RegistryTest, EmptyNamesOpenTheParentKey) {
  ASSERT_TRUE(WriteApp("", Company(), "v", "one up"));
  EXPECT_EQ(RegistryScope::Read(scope_.Path(), "v").bytes, Terminated("one up"));

  const std::string name = scope_.Company() + "_OnSoftware";
  ASSERT_TRUE(WriteApp("", "", name.c_str(), "on Software"));
  EXPECT_EQ(RegistryScope::Read("Software", name.c_str()).bytes, Terminated("on Software"));
  EXPECT_EQ(ReadApp("", "", name.c_str()).text, "on Software");
  ScopedRegistryKey software;
  ASSERT_EQ(os::OpenRegistryKey(RegistryScope::LocalMachine(), "Software", os::kKeySetValue, *software.Receive()), 0u);
  EXPECT_EQ(os::DeleteRegistryValue(software.Get(), name.c_str()), 0u);
}

// Reading a setting that was never set makes the company and product keys
// (a missing company key is tried twice before it is made, hence the
// doubled records), and the access mask is KEY_ALL_ACCESS again afterwards.
TEST_F(QV_RegistryTest, ReadingCreatesTheMissingKeys) {
  RecordingLog log;
  EXPECT_EQ(ReadApp(Company(), "Product", "Never", &log).found, false);
  const Lines expected = {
      "error: Failed to open company key",   "data: companyName=" + scope_.Company(),
      "error: Failed to open company key",   "data: companyName=" + scope_.Company(),
      "data: RegistryQueryError=" + SystemText(os::kErrorFileNotFound), "data: ValueName=Never",
  };
  EXPECT_EQ(log.Lines(), expected);
  EXPECT_TRUE(scope_.KeyExists(scope_.Path("Product")));

  QV_Registry registry;
  ScopedRegistryKey company(registry.OpenCompanyKey(Company(), nullptr));
  ASSERT_TRUE(company.IsValid());
  EXPECT_EQ(os::SetRegistryValue(company.Get(), "w", os::kRegSz, Terminated("x").data(), 2), 0u)
      << "keys are opened with full access again after a read";
}

// Reads and writes alike end at the ladder's records; the output is left
// alone.
TEST_F(QV_RegistryTest, RecordsOfACompanyKeyThatCannotBeOpenedOrMade) {
  scope_.DenyAccess(scope_.Path());
  const Lines expected = {
      "error: Failed to open company key", "data: companyName=" + scope_.Company(),
      "error: Failed to open company key", "data: companyName=" + scope_.Company(),
      "error: Failed to open or create Quorvel company registry key",
  };
  RecordingLog writeLog;
  EXPECT_FALSE(WriteApp(Company(), "Product", "v", "x", &writeLog));
  EXPECT_EQ(writeLog.Lines(), expected);
  RecordingLog readLog;
  const Read read = ReadApp(Company(), "Product", "v", &readLog, "kept");
  EXPECT_FALSE(read.found);
  EXPECT_EQ(read.text, "kept");
  EXPECT_EQ(readLog.Lines(), expected);
}

TEST_F(QV_RegistryTest, RecordsOfAProductKeyThatCannotBeOpenedOrMade) {
  ASSERT_TRUE(WriteApp(Company(), "Open", "v", "x")) << "the company key exists";
  scope_.DenyAccess(scope_.Path("Locked"));
  RecordingLog log;
  EXPECT_FALSE(WriteApp(Company(), "Locked", "v", "x", &log));
  const Lines expected = {
      "error: Failed to open or create Quorvel product registry key",
      "data: product=Locked",
  };
  EXPECT_EQ(log.Lines(), expected);
  EXPECT_EQ(ReadApp(Company(), "Locked", "v", nullptr, "kept").text, "kept") << "the output is left alone";
}

#ifndef _WIN32
// Only the store can be made to refuse HKEY_LOCAL_MACHINE\Software itself.
TEST_F(QV_RegistryTest, RecordsWhenSoftwareCannotBeOpened) {
  scope_.DenyAccess("Software");
  RecordingLog log;
  EXPECT_FALSE(WriteApp(Company(), "Product", "v", "x", &log));
  const Lines expected = {
      "error: Failed to open HKEY_LOCAL_MACHINE/Software",
      "error: Failed to open HKEY_LOCAL_MACHINE/Software",
      "error: Failed to open or create Quorvel company registry key",
  };
  EXPECT_EQ(log.Lines(), expected);
}
#endif

// Values of other types read as their bytes up to the first zero byte, and
// never beyond the bytes that the read delivered: none of them carries a
// terminator of its own.
TEST_F(QV_RegistryTest, ReadStringStopsAtTheDataNotPastIt) {
  struct Case {
    const char* name;
    uint32_t type;
    Bytes bytes;
    std::string text;  // what ReadAppValue appends
  };
  const Case cases[] = {
      {"dword", os::kRegDword, {0x41, 0x42, 0x00, 0x43}, "AB"},
      {"dword of four letters", os::kRegDword, {0x41, 0x42, 0x43, 0x44}, "ABCD"},
      {"binary", os::kRegBinary, {'b', 'i', 'n'}, "bin"},
      {"sz without its NUL", os::kRegSz, {'a', 'b', 'c'}, "abc"},
      {"empty sz", os::kRegSz, {0}, ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(scope_.Plant(scope_.Path("Product"), c.name, c.type, c.bytes), 0u) << c.name;
    const Read read = ReadApp(Company(), "Product", c.name);
    EXPECT_TRUE(read.found) << c.name;
    EXPECT_EQ(read.text, c.text) << c.name;
  }
  // ReadString itself hands out the delivered bytes plus its own terminator.
  QV_Registry registry;
  ScopedRegistryKey key(registry.OpenAppKey(Company(), "Product", nullptr));
  std::unique_ptr<StringBuffer> text(registry.ReadString(key.Get(), "dword of four letters", nullptr));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Length(), 4u);
  EXPECT_EQ(text->GetText()[4], 0);
}

TEST_F(QV_RegistryTest, AValueOfSizeZeroIsNoValue) {
  ASSERT_EQ(scope_.Plant(scope_.Path("Product"), "nothing", os::kRegSz, {}), 0u);
  RecordingLog log;
  EXPECT_FALSE(ReadApp(Company(), "Product", "nothing", &log).found);
  EXPECT_TRUE(log.Lines().empty()) << "an empty value is not a failure";
}

// The value is changed between ReadString's size query and its read.
struct Change {
  const RegistryScope* scope;
  std::vector<Bytes> steps;  // what the value becomes before each read
  size_t next = 0;
};

void ChangeValue(void* context) {
  auto* change = static_cast<Change*>(context);
  if (change->next >= change->steps.size()) return;
  const Bytes& bytes = change->steps[change->next++];
  if (bytes.empty()) {
    ScopedRegistryKey key;
    os::OpenRegistryKey(RegistryScope::LocalMachine(), change->scope->Path("Product").c_str(), os::kKeySetValue,
                        *key.Receive());
    os::DeleteRegistryValue(key.Get(), "v");
    return;
  }
  change->scope->Plant(change->scope->Path("Product"), "v", os::kRegSz, bytes);
}

TEST_F(QV_RegistryTest, AValueThatChangesSizeBeforeTheRead) {
  struct Case {
    const char* what;
    std::vector<Bytes> steps;
    bool found;
    std::string text;
    Lines records;
  };
  const std::string grown(300, 'g');
  const Case cases[] = {
      {"grows once: asked again and read whole", {Terminated(grown)}, true, grown, {}},
      {"shrinks: only the delivered bytes", {{'x', 'y'}}, true, "xy", {}},
      {"keeps growing: a failed read",
       {Terminated(grown), Terminated(grown + grown)},
       false,
       "",
       {"data: RegistryQueryError=" + SystemText(os::kErrorMoreData), "data: ValueName=v"}},
      {"deleted: a failed read",
       {Bytes{}},
       false,
       "",
       {"data: RegistryQueryError=" + SystemText(os::kErrorFileNotFound), "data: ValueName=v"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(scope_.Plant(scope_.Path("Product"), "v", os::kRegSz, Terminated("small")), 0u);
    Change change{&scope_, c.steps};
    scope_.Hooks()->beforeValueRead = ChangeValue;
    scope_.Hooks()->beforeValueReadContext = &change;
    RecordingLog log;
    const Read read = ReadApp(Company(), "Product", "v", &log);
    scope_.Hooks()->beforeValueRead = nullptr;
    EXPECT_EQ(read.found, c.found);
    EXPECT_EQ(read.text, c.text);
    EXPECT_EQ(log.Lines(), c.records);
  }
}

TEST_F(QV_RegistryTest, WriteStringAnswersZeroOrMinusOne) {
  QV_Registry registry;
  ScopedRegistryKey key(registry.OpenAppKey(Company(), "Product", nullptr));
  ASSERT_TRUE(key.IsValid());
  EXPECT_EQ(registry.WriteString(key.Get(), "v", "text"), 0);
  ScopedRegistryKey readOnly;
  ASSERT_EQ(os::OpenRegistryKey(RegistryScope::LocalMachine(), scope_.Path("Product").c_str(), os::kKeyQueryValue,
                                *readOnly.Receive()),
            0u);
  EXPECT_EQ(registry.WriteString(readOnly.Get(), "v", "text"), -1);
}

TEST_F(QV_RegistryTest, ReadAppValueAppendsToTheOutput) {
  ASSERT_TRUE(WriteApp(Company(), "Product", "v", "tail"));
  EXPECT_EQ(ReadApp(Company(), "Product", "v", nullptr, "head-").text, "head-tail");
}

}  // namespace
