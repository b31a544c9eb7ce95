// The provider layer against the platform's providers: one table of cases
// whose answers are the providers' own, run by both builds (the real
// providers under Wine, the POSIX backend's built-in definitions natively),
// so the two must agree. The ladder's records are checked as the log's text.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ExtPtrArray.h"
#include "core/StringBuffer.h"
#include "log/Logger.h"
#include "platform/CryptoAlg.h"
#include "platform/CryptoSP.h"
#include "support/CryptoTestSupport.h"

namespace {

using namespace qvtest;

std::string Text(Logger& log) {
  StringBuffer text;
  log.GetLastErrorText(text);
  return text.GetText();
}

// The text left by count failed steps numbered from first. Ladder(9, 4) gives the lines for steps
// 9 to 12. In the cases below OpenBaseDefault uses steps 1 to 4, OpenByName 9 to 12 and
// OpenContainer 17 to 20, so the numbers also show which entry point ran.
std::string Ladder(int first, int count) {
  std::string text;
  for (int step = first; step < first + count; ++step) {
    text += "Acquiring crypt context (" + std::to_string(step) + ")\r\n";
  }
  return text;
}

// Holds plain copies of an algorithm's data, so lists can be compared after the provider's own
// objects are gone. Equality covers the id, the bits and the name.
struct Record {
  uint32_t id;
  uint32_t bits;
  std::string name;
  bool operator==(const Record&) const = default;
};

// GoogleTest finds this by argument type and uses it in failure messages. The id is printed in hex
// and the stream set back to decimal for the bits, so RC2 appears as 6602:40 RC2.
void PrintTo(const Record& r, std::ostream* os) { *os << std::hex << r.id << std::dec << ":" << r.bits << " " << r.name; }

// Keeps the order in which the provider lists its algorithms, which lets a test compare the whole
// listing.
std::vector<Record> Records(const CryptoSP& provider) {
  ExtPtrArray list;
  provider.ListAlgorithms(list);
  std::vector<Record> records;
  for (int32_t i = 0; i < list.Count(); ++i) {
    // The array holds untyped pointers, so the cast must name the type that ListAlgorithms puts
    // in: CryptoAlg here, but StringBuffer for container names.
    const auto* a = static_cast<const CryptoAlg*>(list.GetAt(i));
    records.push_back({a->Id(), a->NumBits(), a->Name().GetText()});
  }
  // Comes after the copying, since the items are not to be used once they have been deleted.
  list.DeleteAll();
  return records;
}

std::vector<std::string> Containers(const CryptoSP& provider) {
  ExtPtrArray list;
  provider.ListContainerNames(list);
  std::vector<std::string> names;
  for (int32_t i = 0; i < list.Count(); ++i) names.push_back(static_cast<StringBuffer*>(list.GetAt(i))->GetText());
  list.DeleteAll();
  return names;
}

// The members start at 0, so an empty pair of braces in a table of cases means that no algorithm
// at all is expected.
struct Counts {
  int encrypt = 0, hash = 0, keyExchange = 0, signature = 0;
  bool operator==(const Counts&) const = default;
};

void PrintTo(const Counts& c, std::ostream* os) {
  *os << c.encrypt << "/" << c.hash << "/" << c.keyExchange << "/" << c.signature;
}

// Asks each algorithm all four questions and adds up the answers, true counting as 1. In the
// Windows numbering the top three bits of an id give its class: 0x6602 is in 0x6000, encryption,
// 0x8004 in 0x8000, hash, 0xa400 in 0xa000, key exchange, and 0x2400 in 0x2000, signature.
Counts CountsOf(const CryptoSP& provider) {
  ExtPtrArray list;
  provider.ListAlgorithms(list);
  Counts counts;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const auto* a = static_cast<const CryptoAlg*>(list.GetAt(i));
    counts.encrypt += a->IsEncrypt();
    counts.hash += a->IsHash();
    counts.keyExchange += a->IsKeyExchange();
    counts.signature += a->IsSignature();
  }
  list.DeleteAll();
  return counts;
}

class CryptoSPTest : public ::testing::Test {
 protected:
  // Several tests expect an empty log after opening the default container. That holds only if the
  // container exists beforehand, because a failed first step would leave a record.
  void SetUp() override { EnsureDefaultContainer(); }

#ifndef _WIN32
  // As a member it is constructed before SetUp runs, so it is already in place when the default
  // container is made. The POSIX tests at the end use it to define providers of their own.
  ProviderSandbox sandbox_;
#endif
  // New for each test, so expected texts can be compared whole. Tests that open several providers
  // use a separate Logger for each.
  Logger log_;
};

// A static lookup that opens no provider, so it needs neither the fixture nor a container. A miss
// is not reported: an unknown name, a trailing space, "" and null all give 1, the same as a real
// entry of type 1.
TEST(ProviderTypeForName, IsAnExactCaseSensitiveLookupThatDefaultsToOne) {
  const struct {
    const char* name;
    uint32_t type;
  } cases[] = {
      {kBaseProvider, 1},
      {kGemplusProvider, 1},
      {"Infineon SICRYPT Base Smart Card CSP", 1},
      {"Schlumberger Cryptographic Service Provider", 1},
      {kBaseDssDhProvider, 13},
      {kEnhancedDssDhProvider, 13},
      {kBaseDssProvider, 3},
      {kAesPrototypeProvider, 24},
      {kDhSchannelProvider, 18},
      {kExchangeProvider, 5},
      {kSchannelProvider, 12},
      // Letter case matters here, unlike anywhere else in the layer.
      {"microsoft base dss cryptographic provider", 1},
      {"Microsoft Base DSS Cryptographic Provider ", 1},
      // Not in the table, though the platform has it.
      {"Microsoft Enhanced RSA and AES Cryptographic Provider", 1},
      {"", 1},
      {nullptr, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CryptoSP::ProviderTypeForName(c.name), c.type) << (c.name ? c.name : "(null)");
  }
}

TEST_F(CryptoSPTest, TheBaseProviderOnTheDefaultContainer) {
  // The caller owns the returned provider, hence the unique_ptr; null means that every step
  // failed, and the log then tells which ones were tried.
  std::unique_ptr<CryptoSP> base(CryptoSP::OpenBaseDefault(&log_));
  ASSERT_NE(base, nullptr) << Text(log_);
  EXPECT_EQ(Text(log_), "") << "the first step succeeds on an existing default container";
  EXPECT_STREQ(base->ProviderName().GetText(), kBaseProvider);
  EXPECT_EQ(base->ContainerName().GetText(), PlatformUserName());
  EXPECT_EQ(base->ProviderType(), 1u);
  // The complete listing in the provider's order. Unlike the table in the next test, an
  // additional, missing or moved record fails the comparison.
  const std::vector<Record> expected = {
      {0x6602, 40, "RC2"},         {0x6801, 40, "RC4"},   {0x6601, 56, "DES"},
      {0x8004, 160, "SHA-1"},      {0x8001, 128, "MD2"},  {0x8002, 128, "MD4"},
      {0x8003, 128, "MD5"},        {0x8008, 288, "SSL3 SHAMD5"}, {0x8005, 0, "MAC"},
      {0x2400, 512, "RSA_SIGN"},   {0xa400, 512, "RSA_KEYX"},    {0x8009, 0, "HMAC"},
  };
  EXPECT_EQ(Records(*base), expected);
}

// What each provider the library names reports once opened with its own
// type: its name, the algorithm counts and a few telling records.
TEST_F(CryptoSPTest, EachProviderReportsItsOwnAlgorithms) {
  // The records in some need only occur somewhere in the listing, while counts must match exactly.
  // A longer listing thus still shows up through its totals.
  const struct {
    const char* name;
    uint32_t type;
    bool namesRead;  // the DSS family answers no parameter read at all
    Counts counts;
    std::vector<Record> some;
  } cases[] = {
      {kEnhancedProvider, 1, true, {5, 7, 1, 1},
       {{0x6602, 128, "RC2"}, {0x6609, 112, "3DES TWO KEY"}, {0x6603, 168, "3DES"}, {0xa400, 1024, "RSA_KEYX"}}},
      {kStrongProvider, 1, true, {5, 7, 1, 1}, {{0x6801, 128, "RC4"}, {0x2400, 1024, "RSA_SIGN"}}},
      {kAesPrototypeProvider, 24, true, {8, 10, 1, 1},
       {{0x660e, 128, "AES-128"}, {0x6610, 256, "AES-256"}, {0x800c, 256, "SHA-256"}, {0x800e, 512, "SHA-512"}}},
      // Class 0x4000 (message encryption) counts as encryption.
      {kSchannelProvider, 12, true, {12, 6, 1, 1},
       {{0x4c04, 128, "PCT1 MASTER"}, {0x4c07, 0, "SCH ENC KEY"}, {0x800a, 0, "TLS1 PRF"}}},
      {kBaseDssProvider, 3, false, {}, {}},
      {kBaseDssDhProvider, 13, false, {}, {}},
      {kEnhancedDssDhProvider, 13, false, {}, {}},
      {kDhSchannelProvider, 18, false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Logger log;
    // Only the name is passed in, so the type compared next shows what the lookup by name chose
    // for it.
    std::unique_ptr<CryptoSP> provider(CryptoSP::OpenByName(c.name, &log));
    ASSERT_NE(provider, nullptr) << Text(log);
    EXPECT_EQ(provider->ProviderType(), c.type);
    EXPECT_EQ(provider->ProviderName().GetText(), std::string(c.namesRead ? c.name : ""));
    EXPECT_EQ(provider->ContainerName().GetText(), c.namesRead ? PlatformUserName() : "");
    // For the DSS rows this compares with four zeros: the provider opens successfully and still
    // lists nothing.
    EXPECT_EQ(CountsOf(*provider), c.counts);
    const std::vector<Record> records = Records(*provider);
    for (const Record& r : c.some) EXPECT_NE(std::find(records.begin(), records.end(), r), records.end()) << r.name;
    if (!c.namesRead) {
      EXPECT_TRUE(Containers(*provider).empty());
    }
  }
}

TEST_F(CryptoSPTest, AProviderNameMatchesInAnyLetterCaseAndIsReportedAsItWasAsked) {
  std::unique_ptr<CryptoSP> base(CryptoSP::OpenByName("MICROSOFT BASE CRYPTOGRAPHIC PROVIDER V1.0", &log_));
  ASSERT_NE(base, nullptr) << Text(log_);
  // The name comes back in capitals, as requested, and not in the spelling of kBaseProvider.
  EXPECT_STREQ(base->ProviderName().GetText(), "MICROSOFT BASE CRYPTOGRAPHIC PROVIDER V1.0");
  // NOTE: which algorithms such a context lists is left out: Wine's
  // providers then list the Enhanced provider's, the POSIX backend the
  // named provider's own.
}

TEST_F(CryptoSPTest, OpenDefaultContainerRecordsItsMessageEvenWhenTheFirstStepSucceeds) {
  std::unique_ptr<CryptoSP> base(CryptoSP::OpenDefaultContainer(kBaseProvider, 1, &log_));
  ASSERT_NE(base, nullptr);
  // This entry point writes its record before it knows the outcome, so a text in the log is no
  // sign of failure here. OpenBaseDefault, by contrast, leaves the log empty when its first step
  // succeeds.
  EXPECT_EQ(Text(log_), "Creating CSP for default key container\r\n");
}

// Every failing ladder: which records it leaves, in order.
TEST_F(CryptoSPTest, FailedLaddersRecordTheirDataAndEveryStep) {
  // Begins the records of the OpenByName cases, followed by the provider name. The OpenContainer
  // cases have no such line and record the container name instead, even when it is empty.
  const std::string creating = "Creating CSP for default key container\r\n";
  const std::string user = PlatformUserName();
  const struct {
    const char* why;
    // Each case brings its own call, as the entry points take different arguments. The function
    // gets the Logger passed in, so every ladder writes to a fresh one.
    std::function<CryptoSP*(Logger&)> open;
    std::string records;
  } cases[] = {
      {"not installed", [](Logger& log) { return CryptoSP::OpenByName(kGemplusProvider, &log); },
       creating + "ProviderName: " + kGemplusProvider + "\r\n" + Ladder(9, 4)},
      {"not installed", [](Logger& log) { return CryptoSP::OpenByName(kExchangeProvider, &log); },
       creating + "ProviderName: " + kExchangeProvider + "\r\n" + Ladder(9, 4)},
      {"wrong type: the lower-case DSS name looks up type 1",
       [](Logger& log) { return CryptoSP::OpenByName("microsoft base dss cryptographic provider", &log); },
       creating + "ProviderName: microsoft base dss cryptographic provider\r\n" + Ladder(9, 4)},
      // OpenContainer always asks for type 1.
      {"DSS with type 1", [&](Logger& log) { return CryptoSP::OpenContainer(kBaseDssProvider, user.c_str(), &log); },
       std::string("ProviderName: ") + kBaseDssProvider + "\r\nKeyContainerName: " + user + "\r\n" + Ladder(17, 4)},
      {"AES with type 1", [](Logger& log) { return CryptoSP::OpenContainer(kAesPrototypeProvider, "x", &log); },
       std::string("ProviderName: ") + kAesPrototypeProvider + "\r\nKeyContainerName: x\r\n" + Ladder(17, 4)},
      {"SChannel with type 1", [](Logger& log) { return CryptoSP::OpenContainer(kSchannelProvider, "", &log); },
       std::string("ProviderName: ") + kSchannelProvider + "\r\nKeyContainerName: \r\n" + Ladder(17, 4)},
  };
  for (const auto& c : cases) {
    Logger log;
    // Takes ownership before the check, so a provider that opened unexpectedly is still released.
    std::unique_ptr<CryptoSP> provider(c.open(log));
    EXPECT_EQ(provider, nullptr) << c.why;
    EXPECT_EQ(Text(log), c.records) << c.why;
  }
}

TEST_F(CryptoSPTest, ANewContainerNameIsCreatedAtTheSecondStepAndListed) {
  const std::string name = FreshContainerName("ladder");
  {
    std::unique_ptr<CryptoSP> made(CryptoSP::OpenContainer(kBaseProvider, name.c_str(), &log_));
    ASSERT_NE(made, nullptr) << Text(log_);
    // One line means one failed step: 17 tries to open the container, which does not exist yet,
    // and the step after it creates the container and succeeds without a record.
    EXPECT_EQ(Text(log_), std::string("ProviderName: ") + kBaseProvider + "\r\nKeyContainerName: " + name +
                              "\r\n" + Ladder(17, 1));
    EXPECT_EQ(made->ContainerName().GetText(), name);
    EXPECT_EQ(made->ProviderType(), 1u);
  }
  // Seen by every RSA provider from now on, at the first step.
  Logger again;
  // The first context is closed by now and a different provider asks, so the container must
  // outlast the context that made it and be shared between the two.
  std::unique_ptr<CryptoSP> enhanced(CryptoSP::OpenContainer(kEnhancedProvider, name.c_str(), &again));
  ASSERT_NE(enhanced, nullptr);
  EXPECT_EQ(Text(again), "");
  const std::vector<std::string> listed = Containers(*enhanced);
  EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), PlatformUserName()), listed.end());
  // The context is released before its container is deleted. The deletion itself is needed because
  // a container persists after its contexts and would otherwise stay behind.
  enhanced.reset();
  DeleteContainer(name);
}

TEST_F(CryptoSPTest, AlgorithmQueriesIgnoreLetterCaseButNotTheBitLength) {
  std::unique_ptr<CryptoSP> base(CryptoSP::OpenBaseDefault(&log_));
  ASSERT_NE(base, nullptr);
  // Matches the listed SHA-1 record of 160 bits despite the lower case. The next line asks for the
  // right name with 128 bits and fails, so both parts have to agree.
  EXPECT_TRUE(base->HasHashAlgorithm("sha-1", 160));
  EXPECT_FALSE(base->HasHashAlgorithm("SHA-1", 128));
  EXPECT_TRUE(base->HasEncryptAlgorithm("rc2", 40));
  // RC2 has 40 bits in the Base provider; 128 is the Enhanced provider's figure.
  EXPECT_FALSE(base->HasEncryptAlgorithm("RC2", 128));
  EXPECT_FALSE(base->HasHashAlgorithm("RC2", 40)) << "the group counts";
  EXPECT_FALSE(base->HasEncryptAlgorithm("RSA_KEYX", 512)) << "key exchange is no encryption";
  EXPECT_FALSE(base->HasHashAlgorithm("SHA-1 ", 160)) << "the layer does not trim";
  EXPECT_EQ(Text(log_), "") << "queries record nothing";
}

TEST_F(CryptoSPTest, RecordsOutliveTheirContext) {
  ExtPtrArray list;
  {
    std::unique_ptr<CryptoSP> base(CryptoSP::OpenBaseDefault(&log_));
    ASSERT_NE(base, nullptr);
    base->ListAlgorithms(list);
    // Appends to the same list. Twelve records per query make 24, with the second run starting at
    // index 12 with RC2 and ending at 23 with HMAC. An enumeration that carried on from its end
    // would add nothing here.
    base->ListAlgorithms(list);  // each query enumerates from the first item
  }
  ASSERT_EQ(list.Count(), 24);
  // The provider has been destroyed at this point, so the names must be the records' own and not
  // point into it.
  EXPECT_STREQ(static_cast<CryptoAlg*>(list.GetAt(12))->Name().GetText(), "RC2");
  EXPECT_STREQ(static_cast<CryptoAlg*>(list.GetAt(23))->Name().GetText(), "HMAC");
  list.DeleteAll();
}

#ifndef _WIN32
// Providers only a definitions file describes (the POSIX backend).

TEST_F(CryptoSPTest, WithoutTheBaseProviderOpenBaseDefaultRecordsItsFourStepsAlone) {
  // With this definition in force the Base provider is no longer found, so all four steps fail. No
  // provider name or other data precedes them, unlike in the ladders of OpenByName.
  sandbox_.Define("provider 1 Another Provider\n");
  EXPECT_EQ(CryptoSP::OpenBaseDefault(&log_), nullptr);
  EXPECT_EQ(Text(log_), Ladder(1, 4));
}

TEST_F(CryptoSPTest, AnEnumerationThatFailsAtOnceListsNothing) {
  sandbox_.Define("provider 1 Quiet\nalgorithm 6602 40 RC2\nenumeration fails\n");
  std::unique_ptr<CryptoSP> quiet(CryptoSP::OpenByName("Quiet", &log_));
  ASSERT_NE(quiet, nullptr);
  EXPECT_STREQ(quiet->ProviderName().GetText(), "Quiet");
  EXPECT_EQ(quiet->ContainerName().GetText(), PlatformUserName());
  // RC2 is defined, but the listing is empty because the enumeration fails at its first item.
  // HasEncryptAlgorithm therefore does not find it either, while the provider and container names
  // can still be read.
  EXPECT_TRUE(Records(*quiet).empty());
  EXPECT_TRUE(Containers(*quiet).empty());
  EXPECT_FALSE(quiet->HasEncryptAlgorithm("RC2", 40));
}

TEST_F(CryptoSPTest, ANameTooLongForTheBufferReadsAsEmpty) {
  // With its terminating 0 the first name takes 1,024 bytes and still fits; the second needs
  // 1,025. It reads as empty and is not cut short, and opening a provider by that name works all
  // the same.
  const std::string fits(1023, 'n'), tooLong(1024, 'l');
  sandbox_.Define("provider 1 " + fits + "\nprovider 1 " + tooLong + "\n");
  std::unique_ptr<CryptoSP> longest(CryptoSP::OpenByName(fits.c_str(), &log_));
  ASSERT_NE(longest, nullptr);
  EXPECT_EQ(longest->ProviderName().GetText(), fits);
  std::unique_ptr<CryptoSP> beyond(CryptoSP::OpenByName(tooLong.c_str(), &log_));
  ASSERT_NE(beyond, nullptr);
  EXPECT_STREQ(beyond->ProviderName().GetText(), "");
  EXPECT_EQ(beyond->ContainerName().GetText(), PlatformUserName()) << "the other read is unaffected";
}
#endif

}  // namespace
