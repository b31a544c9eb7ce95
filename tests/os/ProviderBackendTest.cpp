// The POSIX provider backend: its definitions file, and the seam's answers
// that the provider layer does not show (size queries, short buffers,
// refused handles and flags, deleting containers).
#ifndef _WIN32

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/CryptoProviders.h"
#include "os/Os.h"
#include "os/Registry.h"
#include "os/posix/ProviderDefinitions.h"
#include "support/CryptoTestSupport.h"

namespace {

using qv::os::posix::ParseProviderDefinitions;
using qv::os::posix::ProviderDefinition;
using qv::os::posix::ProviderSet;

TEST(ProviderDefinitions, ParsesProvidersWithTheirAlgorithmsAndSettings) {
  const std::string text =
      "# two providers\n"
      "\n"
      "provider 1 First Provider  \n"
      "  algorithm 6602 128 RC2\n"
      "\talgorithm 8003 128 MD5\r\n"
      "algorithm C00A 0 SCH MASTER HASH\n"
      "provider 4000000000 Second (with spaces)\n"
      "store Cards2\n"
      "enumeration fails\n"
      "parameters fail\n";
  ProviderSet providers;
  std::string error;
  ASSERT_TRUE(ParseProviderDefinitions(text, providers, error)) << error;
  ASSERT_EQ(providers.Providers().size(), 2u);
  const ProviderDefinition& first = providers.Providers()[0];
  EXPECT_EQ(first.name, "First Provider");
  EXPECT_EQ(first.type, 1u);
  EXPECT_EQ(first.store, "RSA");
  EXPECT_FALSE(first.enumerationFails);
  EXPECT_FALSE(first.parametersFail);
  ASSERT_EQ(first.algorithms.size(), 3u);
  EXPECT_EQ(first.algorithms[0].id, 0x6602u);
  EXPECT_EQ(first.algorithms[0].bits, 128u);
  EXPECT_EQ(first.algorithms[0].name, "RC2");
  EXPECT_EQ(first.algorithms[2].id, 0xC00Au);
  EXPECT_EQ(first.algorithms[2].name, "SCH MASTER HASH");
  const ProviderDefinition& second = providers.Providers()[1];
  EXPECT_EQ(second.name, "Second (with spaces)");
  EXPECT_EQ(second.type, 4000000000u);
  EXPECT_EQ(second.store, "Cards2");
  EXPECT_TRUE(second.enumerationFails);
  EXPECT_TRUE(second.parametersFail);
  EXPECT_TRUE(second.algorithms.empty());

  EXPECT_TRUE(ParseProviderDefinitions("# nothing\n\n", providers, error));
  EXPECT_TRUE(providers.Providers().empty()) << "a machine without providers";
}

TEST(ProviderDefinitions, RejectsAStatementWithItsLineNumber) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"algorithm 6602 40 RC2\n", "line 1: \"algorithm\" comes before the first provider"},
      {"provider 0 Zero\n", "line 1: the provider type is not a number from 1"},
      {"provider x Name\n", "line 1: the provider type is not a number from 1"},
      {"provider 4294967296 Big\n", "line 1: the provider type is not a number from 1"},
      {"provider 1\n", "line 1: the provider has no name"},
      {"provider 1 P\nprovider 13 p\n", "line 2: the provider \"p\" is defined twice"},
      {"provider 1 P\n\nalgorithm 0x6602 40 RC2\n", "line 3: the algorithm identifier is not hexadecimal"},
      {"provider 1 P\nalgorithm 100000000 40 RC2\n", "line 2: the algorithm identifier is not hexadecimal"},
      {"provider 1 P\nalgorithm 6602 -40 RC2\n", "line 2: the bit length is not a number"},
      {"provider 1 P\nalgorithm 6602 40\n", "line 2: an algorithm name has 1 to 19 bytes"},
      {"provider 1 P\nalgorithm 6602 40 ABCDEFGHIJKLMNOPQRST\n", "line 2: an algorithm name has 1 to 19 bytes"},
      {"provider 1 P\nstore R/SA\n", "line 2: a store name is letters and digits"},
      {"provider 1 P\nenumeration fail\n", "line 2: unknown statement \"enumeration fail\""},
      {"provider 1 P\nalgorithms 1 2 X\n", "line 2: unknown statement \"algorithms 1 2 X\""},
  };
  for (const auto& c : cases) {
    ProviderSet providers;
    std::string error;
    EXPECT_FALSE(ParseProviderDefinitions(c.text, providers, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_TRUE(providers.Providers().empty()) << c.text;
  }
  ProviderSet providers;
  std::string error;
  EXPECT_TRUE(ParseProviderDefinitions("provider 1 P\nalgorithm 6602 40 ABCDEFGHIJKLMNOPQRS\n", providers, error))
      << "19 bytes fit the record with their NUL";
}

class ProviderBackendTest : public ::testing::Test {
 protected:
  qvtest::ProviderSandbox sandbox_;
};

TEST_F(ProviderBackendTest, AFileThatCannotBeUsedDefinesNoProvider) {
  for (const char* text : {static_cast<const char*>("provider one\n"), static_cast<const char*>(nullptr)}) {
    if (text != nullptr) {
      sandbox_.Define(text);
    } else {
      setenv("QUORVEL_CSP_DEFINITIONS", "/nonexistent/providers.txt", 1);
    }
    testing::internal::CaptureStderr();
    qv::os::ProviderHandle handle = 0;
    EXPECT_FALSE(qv::os::AcquireProviderContext(handle, nullptr, qvtest::kBaseProvider, 1, qv::os::kNewKeyset));
    EXPECT_EQ(qv::os::LastError(), qv::os::kNteKeysetNotDef);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("QUORVEL_CSP_DEFINITIONS"), std::string::npos) << message;
    EXPECT_NE(message.find(text ? "line 1" : "cannot be read"), std::string::npos) << message;
  }
}

TEST_F(ProviderBackendTest, AcquisitionFailsAsTheSystemsProvidersDo) {
  const std::string tooLong(256, 'c');
  const struct {
    const char* container;
    const char* provider;
    uint32_t type;
    uint32_t flags;
    uint32_t error;
  } cases[] = {
      {nullptr, qvtest::kExchangeProvider, 5, 0, qv::os::kNteKeysetNotDef},
      {nullptr, nullptr, 1, 0, qv::os::kNteKeysetNotDef},
      {nullptr, qvtest::kBaseDssProvider, 1, qv::os::kNewKeyset, qv::os::kNteProvTypeNoMatch},
      {nullptr, qvtest::kAesPrototypeProvider, 1, 0, qv::os::kNteProvTypeNoMatch},
      {"never made", qvtest::kBaseProvider, 1, 0, qv::os::kNteBadKeyset},
      {"never made", qvtest::kBaseProvider, 1, qv::os::kMachineKeyset, qv::os::kNteBadKeyset},
      {"never made", qvtest::kBaseProvider, 1, qv::os::kDeleteKeyset, qv::os::kNteBadKeyset},
      {nullptr, qvtest::kBaseProvider, 1, 0x40, qv::os::kNteBadFlags},
      {tooLong.c_str(), qvtest::kBaseProvider, 1, qv::os::kNewKeyset, qv::os::kNteBadKeysetParam},
  };
  for (const auto& c : cases) {
    qv::os::ProviderHandle handle = 99;
    EXPECT_FALSE(qv::os::AcquireProviderContext(handle, c.container, c.provider, c.type, c.flags))
        << (c.provider ? c.provider : "(null)");
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(qv::os::LastError(), c.error) << std::hex << c.error;
  }
}

TEST_F(ProviderBackendTest, ContainersAreMadeOnceAndRemovedAgain) {
  using qv::os::AcquireProviderContext;
  qv::os::ProviderHandle handle = 0;
  ASSERT_TRUE(AcquireProviderContext(handle, "Box", qvtest::kBaseProvider, 1, qv::os::kNewKeyset));
  qv::os::ReleaseProviderContext(handle);
  qv::os::CloseRegistryStore();  // what a later process finds
  ASSERT_TRUE(AcquireProviderContext(handle, "Box", qvtest::kBaseProvider, 1, 0));
  qv::os::ReleaseProviderContext(handle);
  EXPECT_FALSE(AcquireProviderContext(handle, "box", qvtest::kEnhancedProvider, 1, qv::os::kNewKeyset));
  EXPECT_EQ(qv::os::LastError(), qv::os::kNteExists) << "names compare ignoring case; RSA providers share";
  EXPECT_FALSE(AcquireProviderContext(handle, "Box", qvtest::kBaseProvider, 1, qv::os::kMachineKeyset))
      << "the machine's containers are others";
  EXPECT_FALSE(AcquireProviderContext(handle, "Box", qvtest::kBaseDssProvider, 3, 0)) << "the DSS store is another";
  ASSERT_TRUE(AcquireProviderContext(handle, "Box", qvtest::kBaseProvider, 1, qv::os::kDeleteKeyset));
  EXPECT_EQ(handle, 0u) << "deleting leaves no context open";
  EXPECT_FALSE(AcquireProviderContext(handle, "Box", qvtest::kBaseProvider, 1, 0));
  EXPECT_EQ(qv::os::LastError(), qv::os::kNteBadKeyset);
  ASSERT_TRUE(AcquireProviderContext(handle, "back\\slash", qvtest::kBaseProvider, 1, qv::os::kNewKeyset))
      << "a backslash is part of the name";
  qv::os::ReleaseProviderContext(handle);
}

TEST_F(ProviderBackendTest, ParameterReadsAnswerSizesAndRefuseShortBuffers) {
  qv::os::ProviderHandle handle = 0;
  ASSERT_TRUE(qv::os::AcquireProviderContext(handle, "Alice", qvtest::kBaseProvider, 1, qv::os::kNewKeyset));
  uint32_t length = 0;
  ASSERT_TRUE(qv::os::GetProviderParameter(handle, qv::os::kParamName, nullptr, length, 0));
  EXPECT_EQ(length, std::strlen(qvtest::kBaseProvider) + 1);
  uint8_t small[5];  // one short of "Alice" with its NUL
  length = sizeof small;
  EXPECT_FALSE(qv::os::GetProviderParameter(handle, qv::os::kParamContainer, small, length, 0));
  EXPECT_EQ(qv::os::LastError(), qv::os::kErrorMoreData);
  EXPECT_EQ(length, 6u);

  // A record needs its 32 bytes; a failed item is not skipped.
  uint8_t record[32];
  length = 31;
  EXPECT_FALSE(qv::os::GetProviderParameter(handle, qv::os::kParamEnumAlgorithms, record, length, qv::os::kFirstItem));
  EXPECT_EQ(length, 32u);
  ASSERT_TRUE(qv::os::GetProviderParameter(handle, qv::os::kParamEnumAlgorithms, record, length, 0));
  EXPECT_STREQ(reinterpret_cast<char*>(record + 12), "RC2");
  EXPECT_EQ(record[0], 0x02);
  EXPECT_EQ(record[1], 0x66);
  EXPECT_EQ(record[8], 4) << "the name length counts its NUL";

  length = sizeof record;
  EXPECT_FALSE(qv::os::GetProviderParameter(handle, 3 /* PP_IMPTYPE */, record, length, 0));
  EXPECT_EQ(qv::os::LastError(), qv::os::kNteBadType);

  qv::os::ReleaseProviderContext(handle);
  length = sizeof record;
  EXPECT_FALSE(qv::os::GetProviderParameter(handle, qv::os::kParamName, record, length, 0))
      << "a released handle is refused, not followed";
  EXPECT_EQ(qv::os::LastError(), qv::os::kErrorInvalidHandle);
  qv::os::ReleaseProviderContext(handle);  // twice: ignored
}

}  // namespace

#endif
