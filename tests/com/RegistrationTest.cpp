// Self-registration through regsvr32: the entries of every built class,
// exactly; re-registration replaces them; unregistration removes them all
// but never the shared CLSID key; a class that cannot be registered makes
// DllRegisterServer fail and stops the registration there.

#include <windows.h>
#include <oleauto.h>

#include <string>

#include "ComTestSupport.h"
#include "com/ScopedHkey.h"

namespace {

using comtest::ClassFacts;
using Snapshot = std::map<std::wstring, std::wstring>;

const wchar_t kNoValue[] = L"(no value)";

std::wstring ProgId(const ClassFacts& c) { return std::wstring(L"QuorvelUtil.") + c.name + L".1"; }
std::wstring VersionIndependentProgId(const ClassFacts& c) { return std::wstring(L"QuorvelUtil.") + c.name; }
std::wstring Description(const ClassFacts& c) { return std::wstring(c.name) + L" Class"; }
std::wstring ClsidKey(const ClassFacts& c) { return std::wstring(L"CLSID\\") + c.clsid; }

Snapshot ExpectedClsidKey(const ClassFacts& c) {
  const std::wstring& module = comtest::DllPath();
  Snapshot expected = {
      {L"", Description(c)},
      {L"ProgID", ProgId(c)},
      {L"VersionIndependentProgID", VersionIndependentProgId(c)},
      {L"Programmable", kNoValue},
      {L"InprocServer32", module},
      {L"InprocServer32@ThreadingModel", L"Apartment"},
      {L"TypeLib", comtest::kLibid},
  };
  if (c.control) {
    expected[L"Control"] = kNoValue;
    expected[L"Insertable"] = kNoValue;
    expected[L"ToolboxBitmap32"] = module + L", " + c.bitmap;
    expected[L"MiscStatus"] = L"0";
    expected[L"MiscStatus\\1"] = c.miscStatus;
  }
  if (c.versionEntry) expected[L"Version"] = L"1.0";
  return expected;
}

Snapshot ExpectedProgIdKey(const ClassFacts& c) {
  Snapshot expected = {{L"", Description(c)}, {L"CLSID", c.clsid}};
  if (c.insertable) expected[L"Insertable"] = kNoValue;
  return expected;
}

Snapshot ExpectedVersionIndependentKey(const ClassFacts& c) {
  return {{L"", Description(c)}, {L"CLSID", c.clsid}, {L"CurVer", ProgId(c)}};
}

std::wstring InterfaceKey(const ClassFacts& c) { return std::wstring(L"Interface\\") + c.iid; }

// The class's own entries; its interface belongs to the type library.
bool NothingOfClassLeft(const ClassFacts& c) {
  return !comtest::ClassesKeyExists(ClsidKey(c)) && !comtest::ClassesKeyExists(ProgId(c)) &&
         !comtest::ClassesKeyExists(VersionIndependentProgId(c));
}

class RegistrationTest : public ::testing::Test {
 protected:
  // The other tests expect the server registered.
  void TearDown() override { EXPECT_EQ(comtest::RunRegsvr32(false), 0u); }

  void ExpectRegistered() {
    for (const ClassFacts& c : comtest::kClasses) {
      if (!c.built) {
        EXPECT_TRUE(NothingOfClassLeft(c)) << "a class that is not built is not registered";
        continue;
      }
      EXPECT_EQ(comtest::RegistrySnapshot(ClsidKey(c)), ExpectedClsidKey(c));
      EXPECT_EQ(comtest::RegistrySnapshot(ProgId(c)), ExpectedProgIdKey(c));
      EXPECT_EQ(comtest::RegistrySnapshot(VersionIndependentProgId(c)), ExpectedVersionIndependentKey(c));
    }
  }
};

TEST_F(RegistrationTest, EntriesAreExactlyTheClassTables) { ExpectRegistered(); }

TEST_F(RegistrationTest, RegisteringAgainReplacesTheClassKeys) {
  // Something left over below a replaced key must not survive.
  ScopedHkey stale;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (ClsidKey(comtest::kClasses[1]) + L"\\Stale").c_str(), 0,
                            nullptr, 0, KEY_WRITE, nullptr, stale.Receive(), nullptr),
            ERROR_SUCCESS);
  stale.Reset();
  EXPECT_EQ(comtest::RunRegsvr32(false), 0u);
  EXPECT_EQ(comtest::RunRegsvr32(false), 0u);
  ExpectRegistered();
}

TEST_F(RegistrationTest, UnregisteringRemovesEverythingButTheSharedClsidKey) {
  EXPECT_EQ(comtest::RunRegsvr32(true), 0u);
  for (const ClassFacts& c : comtest::kClasses) {
    EXPECT_TRUE(NothingOfClassLeft(c)) << testing::PrintToString(std::wstring(c.name));
    EXPECT_FALSE(comtest::ClassesKeyExists(InterfaceKey(c)));
  }
  EXPECT_FALSE(comtest::ClassesKeyExists(std::wstring(L"TypeLib\\") + comtest::kLibid));
  EXPECT_TRUE(comtest::ClassesKeyExists(L"CLSID"));
  EXPECT_EQ(comtest::RunRegsvr32(true), 0u) << "unregistering what is not registered succeeds";
}

TEST_F(RegistrationTest, TypeLibraryIsRegisteredWithTheModuleFolderAsHelpFolder) {
  const std::wstring key = std::wstring(L"TypeLib\\") + comtest::kLibid + L"\\1.0";
  const std::wstring& module = comtest::DllPath();
  const Snapshot entries = comtest::RegistrySnapshot(key);
  EXPECT_EQ(entries.at(L""), L"Quorvel Util 3.0.0");
  EXPECT_EQ(entries.at(std::wstring(L"409\\") + comtest::kModulePlatformKey), module);
  EXPECT_EQ(entries.at(L"HELPDIR"), module.substr(0, module.find_last_of(L'\\')));
  for (const ClassFacts& c : comtest::kClasses) {
    EXPECT_TRUE(comtest::ClassesKeyExists(InterfaceKey(c)))
        << "the type library registers all six interfaces";
  }
}

// A key that refuses all access: its DACL is empty. Registry calls on it
// fail with ERROR_ACCESS_DENIED until the DACL is removed again.
void DenyAllAccess(const std::wstring& path) {
  ScopedHkey key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            key.Receive(), nullptr),
            ERROR_SUCCESS);
  SECURITY_DESCRIPTOR descriptor;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  ACL emptyAcl;
  InitializeAcl(&emptyAcl, sizeof emptyAcl, ACL_REVISION);
  SetSecurityDescriptorDacl(&descriptor, TRUE, &emptyAcl, FALSE);
  ASSERT_EQ(RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, &descriptor), ERROR_SUCCESS);
}

// The owner may still change the DACL: a null one allows everything.
void RemoveDeniedKey(const std::wstring& path) {
  ScopedHkey key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, WRITE_DAC, key.Receive()), ERROR_SUCCESS);
  SECURITY_DESCRIPTOR descriptor;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
  ASSERT_EQ(RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, &descriptor), ERROR_SUCCESS);
  key.Reset();
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str()), ERROR_SUCCESS);
}

// When the first class of the table cannot write its ProgID key,
// DllRegisterServer must stop there, register nothing after it, and report
// the failure (regsvr32's exit code 5) instead of S_OK.
TEST_F(RegistrationTest, AClassThatCannotBeRegisteredFailsTheRegistration) {
  ASSERT_EQ(comtest::RunRegsvr32(true), 0u);
  const ClassFacts& first = comtest::kClasses[0];  // QvStringArray, first in the class table
  const ClassFacts& second = comtest::kClasses[5];
  DenyAllAccess(ProgId(first));
  EXPECT_EQ(comtest::RunRegsvr32(false), 5u) << "DllRegisterServer reported a failure";
  EXPECT_TRUE(NothingOfClassLeft(second)) << "registration stopped at the failing class";
  EXPECT_FALSE(comtest::ClassesKeyExists(std::wstring(L"TypeLib\\") + comtest::kLibid));
  RemoveDeniedKey(ProgId(first));
}

// Entries that cannot be removed must not be reported as removed; the other
// classes are still unregistered.
TEST_F(RegistrationTest, EntriesThatCannotBeRemovedFailTheUnregistration) {
  const ClassFacts& first = comtest::kClasses[0];
  const ClassFacts& second = comtest::kClasses[5];
  DenyAllAccess(ProgId(first) + L"\\Insertable");
  EXPECT_EQ(comtest::RunRegsvr32(true), 5u) << "DllUnregisterServer reported a failure";
  EXPECT_TRUE(NothingOfClassLeft(second));
  RemoveDeniedKey(ProgId(first) + L"\\Insertable");
  EXPECT_EQ(comtest::RunRegsvr32(true), 0u);
}

}  // namespace
