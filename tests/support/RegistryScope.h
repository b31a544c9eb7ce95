// RegistryScope: a private corner of the registry for one test, and the
// helpers that look at it through the seam.
//
// POSIX: a new store file in a scratch directory (the seam's store-path
// hook, through a HooksScope), closed and removed at the end. Windows (under Wine, whose registry
// is real): a key of its own under HKEY_LOCAL_MACHINE\Software, named
// after the process and a counter, deleted with everything below it at the
// end. Either way Company() is a company name that no other test uses, so
// "Software\<Company()>" starts out missing.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "os/Registry.h"
#include "support/HooksScope.h"
#include "support/ScratchDir.h"

#ifdef _WIN32
#include <windows.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace qvtest {

#ifdef _WIN32
// The registry view the library keeps its keys in on both Windows builds:
// the 32-bit one (see src/os/win32/Registry.cpp). Tests that look at the
// registry with the platform's own calls ask for it too.
inline constexpr REGSAM kLibraryView = KEY_WOW64_32KEY;
#endif

class RegistryScope {
 public:
  RegistryScope() {
    static std::atomic<unsigned> made{0};
#ifdef _WIN32
    const int pid = _getpid();
#else
    const int pid = getpid();
    qv::os::CloseRegistryStore();
    hooks_->registryStorePath = StoreFile();
#endif
    company_ = "QvTest" + std::to_string(pid) + "_" + std::to_string(made++);
  }
  ~RegistryScope() {
#ifdef _WIN32
    for (const std::string& path : denied_) SetDacl(path, nullptr);
#endif
    qv::os::DeleteRegistryTree(LocalMachine(), ("Software\\" + company_).c_str());
    qv::os::CloseRegistryStore();
  }
  RegistryScope(const RegistryScope&) = delete;
  RegistryScope& operator=(const RegistryScope&) = delete;

  static qv::os::RegistryKey LocalMachine() {
    return qv::os::RegistryRootKey(qv::os::RegistryRoot::kLocalMachine);
  }
  const std::string& Company() const { return company_; }
  // "Software\<Company()>" and below it.
  std::string Path(const std::string& below = "") const {
    return "Software\\" + company_ + (below.empty() ? "" : "\\" + below);
  }
  // Makes the key below HKLM refuse every open and create with access
  // denied, as long as the scope lasts. Windows: the key is made and given
  // an empty DACL. POSIX: keys of its last component's name are denied.
  void DenyAccess(const std::string& path) {
#ifdef _WIN32
    ACL empty;
    InitializeAcl(&empty, sizeof empty, ACL_REVISION);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | kLibraryView, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    denied_.push_back(path);
    SetDacl(path, &empty);
#else
    hooks_->deniedKeyName = path.substr(path.find_last_of('\\') + 1);
#endif
  }
  // POSIX: the store file (whether or not it exists yet).
  std::string StoreFile() const { return dir_.Name("registry.db"); }
  const ScratchDir& Dir() const { return dir_; }
  // The hooks the scope changes, put back when it ends; a test that needs
  // more of them (another store file, a denied key) changes them here.
  HooksScope& Hooks() { return hooks_; }

  bool KeyExists(const std::string& path) const {
    qv::os::ScopedRegistryKey key;
    return qv::os::OpenRegistryKey(LocalMachine(), path.c_str(), qv::os::kKeyRead, *key.Receive()) == 0;
  }
  // Writes a value below HKLM, creating the key.
  uint32_t Plant(const std::string& path, const char* name, uint32_t type,
                 const std::vector<uint8_t>& bytes) const {
    qv::os::ScopedRegistryKey key;
    uint32_t error = qv::os::CreateRegistryKey(LocalMachine(), path.c_str(), qv::os::kKeyAllAccess, *key.Receive());
    if (error == 0) error = qv::os::SetRegistryValue(key.Get(), name, type, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return error;
  }
  struct Value {
    uint32_t error = 0;
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
  };
  // The type and exact bytes of a value below HKLM.
  static Value Read(const std::string& path, const char* name) {
    Value value;
    qv::os::ScopedRegistryKey key;
    value.error = qv::os::OpenRegistryKey(LocalMachine(), path.c_str(), qv::os::kKeyQueryValue, *key.Receive());
    uint32_t size = 0;
    if (value.error == 0) value.error = qv::os::QueryRegistryValue(key.Get(), name, &value.type, nullptr, &size);
    if (value.error != 0) return value;
    value.bytes.resize(size);
    value.error = qv::os::QueryRegistryValue(key.Get(), name, &value.type, value.bytes.data(), &size);
    value.bytes.resize(size);
    return value;
  }

 private:
#ifdef _WIN32
  // The owner may always change a key's DACL; a null one allows everything.
  static void SetDacl(const std::string& path, ACL* dacl) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, WRITE_DAC | kLibraryView, &key), ERROR_SUCCESS) << path;
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, dacl, FALSE);
    EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor), ERROR_SUCCESS) << path;
    RegCloseKey(key);
  }
  std::vector<std::string> denied_;
#endif
  // First, so that it is put back last, once the store is closed.
  HooksScope hooks_;
  ScratchDir dir_;
  std::string company_;
};

}  // namespace qvtest
