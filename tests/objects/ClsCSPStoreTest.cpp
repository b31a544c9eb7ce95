// ClsCSP when the registry store, where the POSIX backend keeps its key
// containers, cannot be used: the providers still open and answer; only
// the key-container operations fail.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "objects/ClsCSP.h"
#include "objects/TextSupport.h"
#include "os/CryptoProviders.h"
#include "os/Registry.h"
#include "support/CryptoTestSupport.h"
#include "support/PrivateTmpfs.h"

namespace {

using namespace qvtest;

// Makes the store in use a new one on the tmpfs, with nothing in it yet
// but what the store makes when it is first opened.
void StoreOn(const PrivateTmpfs& tmpfs) {
  qv::os::TestHooks().registryStorePath = tmpfs.Name("registry.db");
  qv::os::ScopedRegistryKey software;
  ASSERT_EQ(qv::os::OpenRegistryKey(RegistryScope::LocalMachine(), "Software", qv::os::kKeyRead, *software.Receive()),
            0u);
  software.Reset();
  qv::os::CloseRegistryStore();
}

struct StoreCase {
  const char* what;
  bool needsTmpfs;
  // Makes the store unusable; a failed assertion ends the case.
  std::function<void(const PrivateTmpfs&)> spoil;
};

const StoreCase kCases[] = {
    {"a file that is not a store", false,
     [](const PrivateTmpfs&) {
       std::ofstream(qv::os::RegistryStorePath()) << "plain text, not a database\n";
       qv::os::CloseRegistryStore();
     }},
    {"a store that refuses the containers' key", false,
     [](const PrivateTmpfs&) { qv::os::TestHooks().deniedKeyName = "Crypto"; }},
    {"a full disk", true,
     [](const PrivateTmpfs& tmpfs) {
       StoreOn(tmpfs);
       ASSERT_TRUE(tmpfs.Fill());
     }},
    {"a read-only file system", true,
     [](const PrivateTmpfs& tmpfs) {
       StoreOn(tmpfs);
       ASSERT_TRUE(tmpfs.MakeReadOnly());
     }},
};

TEST(ClsCSPStoreTest, ProvidersOpenWithoutTheStoreAndOnlyContainerOperationsFail) {
  for (const StoreCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const PrivateTmpfs tmpfs(256 * 1024);
    if (c.needsTmpfs && !tmpfs.Mounted()) {
      std::printf("[  SKIPPED ] %s: %s\n", c.what, tmpfs.Why().c_str());
      continue;
    }
    ProviderSandbox sandbox;  // after the tmpfs: its store closes before the unmount
    ASSERT_NO_FATAL_FAILURE(c.spoil(tmpfs));
    testing::internal::CaptureStderr();  // the store's own message, if it has one

    ClsCSP csp;
    EXPECT_EQ(Utf8Of(csp.Serialize()), std::string(kBaseProvider) + ",Alice,3,7,1,1");
    EXPECT_EQ(Utf8Of(csp.HashAlgorithm()), "SHA-1");
    EXPECT_EQ(csp.GetKeyContainerNames()->Count(), 0);

    csp.SetKeyContainerName(Bstr("Box").Get());
    EXPECT_EQ(Utf8Of(csp.KeyContainerName()), "Alice") << "a named container needs the store";
    EXPECT_NE(Utf8Of(csp.LastErrorText()).find("Acquiring crypt context (20)"), std::string::npos);

    csp.SetProviderMicrosoftEnhanced();
    EXPECT_EQ(Utf8Of(csp.Serialize()), std::string(kEnhancedProvider) + ",Alice,5,7,1,1");

    // At the seam: making a container fails with the store's error, not
    // with an answer about the container.
    qv::os::ProviderHandle handle = 0;
    EXPECT_FALSE(qv::os::AcquireProviderContext(handle, "Box", kBaseProvider, 1, qv::os::kNewKeyset));
    EXPECT_NE(qv::os::LastError(), qv::os::kNteExists);
    testing::internal::GetCapturedStderr();
  }
}

}  // namespace

#endif
