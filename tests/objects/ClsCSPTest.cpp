// ClsCSP on the platform's providers: run by both builds (the real
// providers under Wine, the built-in definitions of the POSIX backend
// natively), whose answers must agree. The cases on providers that only a
// definitions file can describe are in ClsCSPDefinitionsTest.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "objects/ClsCSP.h"
#include "objects/ClsQvStringArray.h"
#include "objects/TextSupport.h"
#include "support/CryptoTestSupport.h"
#include "support/HooksScope.h"

namespace {

using namespace qvtest;

// The lines are numbered from the given step, four in a row: Ladder(9) names steps 9, 10, 11 and
// 12. A provider attempt that fails altogether logs all four, so an expected log can be built from
// its first step.
std::string Ladder(int first) {
  std::string text;
  for (int step = first; step < first + 4; ++step) {
    text += "Acquiring crypt context (" + std::to_string(step) + ")\r\n";
  }
  return text;
}

// The names of the QvStringArray that GetKeyContainerNames hands out.
std::vector<std::string> ContainerNames(const ClsCSP& csp) {
  // The caller owns the array it is handed; the names are copied into strings before it is
  // destroyed on return.
  const std::unique_ptr<ClsQvStringArray> array = csp.GetKeyContainerNames();
  std::vector<std::string> names;
  for (int32_t i = 0; i < array->Count(); ++i) names.push_back(Utf8Of(array->GetString(i)));
  return names;
}

// The count comes from the caller and is not asked of the object, so a test can go past the end on
// purpose: 4 for three ciphers must give a fourth, empty name.
std::vector<std::string> Listed(const ClsCSP& csp, BSTR (ClsCSP::*name)(int32_t) const, int32_t count) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < count; ++i) names.push_back(Utf8Of((csp.*name)(i)));
  return names;
}

class ClsCSPTest : public ::testing::Test {
 protected:
  // The default container is made sure of before the test body constructs its first ClsCSP,
  // because the expected names and logs assume that it can be opened.
  void SetUp() override { EnsureDefaultContainer(); }

  static void SetProvider(ClsCSP& csp, const std::string& name) { csp.SetProviderName(Bstr(name).Get()); }

#ifndef _WIN32
  // Being declared before user_, the sandbox is in place before any other member is set up and is
  // taken down after them. The Windows build has none and works on the platform's own containers.
  ProviderSandbox sandbox_;
#endif
  const std::string user_ = PlatformUserName();
};

TEST_F(ClsCSPTest, ANewObjectHasTheBaseProviderAndItsDefaults) {
  ClsCSP csp;
  EXPECT_EQ(Utf8Of(csp.ProviderName()), kBaseProvider);
  EXPECT_EQ(Utf8Of(csp.KeyContainerName()), user_);
  EXPECT_EQ(csp.ProviderType(), 1);
  EXPECT_EQ(csp.NumEncryptAlgorithms(), 3);
  EXPECT_EQ(csp.NumHashAlgorithms(), 7);
  EXPECT_EQ(Listed(csp, &ClsCSP::GetEncryptionAlgorithm, 4), (std::vector<std::string>{"RC2", "RC4", "DES", ""}));
  EXPECT_EQ(Listed(csp, &ClsCSP::GetHashAlgorithm, 8),
            (std::vector<std::string>{"SHA-1", "MD2", "MD4", "MD5", "SSL3 SHAMD5", "MAC", "HMAC", ""}));
  EXPECT_EQ(csp.GetEncryptionNumBits(0), 40);
  EXPECT_EQ(csp.GetEncryptionNumBits(2), 56);
  EXPECT_EQ(csp.GetEncryptionNumBits(3), 0);
  // The sizes run parallel to the names just listed: index 0 is SHA-1 with 160 bits, and index 7,
  // one past the last of seven, gives 0 instead of failing.
  EXPECT_EQ(csp.GetHashNumBits(0), 160);
  EXPECT_EQ(csp.GetHashNumBits(7), 0);
  EXPECT_EQ(Utf8Of(csp.GetHashAlgorithm(-1)), "") << "a negative index never matches";
  EXPECT_EQ(csp.GetHashNumBits(-1), 0);

  EXPECT_EQ(Utf8Of(csp.HashAlgorithm()), "SHA-1");
  EXPECT_EQ(csp.HashNumBits(), 160);
  EXPECT_EQ(csp.HashAlgorithmID(), 0x8004);
  EXPECT_EQ(Utf8Of(csp.EncryptAlgorithm()), "RC2");
  EXPECT_EQ(csp.EncryptNumBits(), 40);
  EXPECT_EQ(csp.EncryptAlgorithmID(), 0x6602);

  // The fields are provider, container, number of ciphers, number of hashes, and two flags for the
  // key kinds. The counts 3 and 7 must agree with the ones read above.
  EXPECT_EQ(Utf8Of(csp.Serialize()), std::string(kBaseProvider) + "," + user_ + ",3,7,1,1");
  EXPECT_EQ(Utf8Of(csp.LastErrorText()), "") << "construction logs nothing";
  EXPECT_EQ(Utf8Of(csp.LastErrorXml()), "");
}

TEST_F(ClsCSPTest, AlgorithmNamesAreTrimmedAndCompareIgnoringCase) {
  ClsCSP csp;
  EXPECT_EQ(csp.HasHashAlgorithm(Bstr(" \tsha-1\r\n").Get(), 160), 1);
  // Name and bit length must both match: SHA-1 is there with 160 bits, so asking for 128 finds
  // nothing.
  EXPECT_EQ(csp.HasHashAlgorithm(Bstr("SHA-1").Get(), 128), 0);
  EXPECT_EQ(csp.HasEncryptAlgorithm(Bstr("rc4 ").Get(), 40), 1);
  EXPECT_EQ(csp.HasEncryptAlgorithm(Bstr("MD5").Get(), 128), 0) << "a hash is no cipher";

  // The setter answers with the bit length of the algorithm it selected. 0 means that nothing
  // matched, and then the earlier selection stays, as the RC2 line below shows.
  EXPECT_EQ(csp.SetHashAlgorithm(Bstr("  md5  ").Get()), 128);
  EXPECT_EQ(Utf8Of(csp.HashAlgorithm()), "MD5");
  EXPECT_EQ(csp.SetHashAlgorithm(Bstr("RC2").Get()), 0) << "no hash record is named RC2";
  EXPECT_EQ(Utf8Of(csp.HashAlgorithm()), "MD5");
  EXPECT_EQ(csp.SetEncryptAlgorithm(Bstr("des").Get()), 56);
  EXPECT_EQ(csp.EncryptAlgorithmID(), 0x6601);
  EXPECT_EQ(csp.SetEncryptAlgorithm(Bstr("").Get()), 0);
  EXPECT_EQ(Utf8Of(csp.EncryptAlgorithm()), "DES");
  EXPECT_EQ(Utf8Of(csp.LastErrorText()), "");
}

TEST_F(ClsCSPTest, TheCurrentProviderInOtherLettersChangesNothing) {
  ClsCSP csp;
  csp.SetHashAlgorithm(Bstr("MD4").Get());
  // The name differs from the current one in case only. It counts as the same provider, and the
  // spelling reported afterwards is still the provider's own.
  SetProvider(csp, "microsoft BASE cryptographic provider V1.0");
  EXPECT_EQ(Utf8Of(csp.ProviderName()), kBaseProvider);
  EXPECT_EQ(Utf8Of(csp.HashAlgorithm()), "MD4") << "no Refresh ran";
  EXPECT_EQ(Utf8Of(csp.LastErrorText()), "");
  EXPECT_EQ(Utf8Of(csp.LastErrorXml()), "") << "an empty context leaves no trace";
}

TEST_F(ClsCSPTest, AMissingProviderKeepsTheOldOneAndLogsTheLadder) {
  ClsCSP csp;
  SetProvider(csp, kGemplusProvider);
  EXPECT_EQ(Utf8Of(csp.ProviderName()), kBaseProvider);
  EXPECT_EQ(Utf8Of(csp.KeyContainerName()), user_);
  EXPECT_EQ(csp.ProviderType(), 1);
  EXPECT_EQ(csp.NumHashAlgorithms(), 7);
  // The log must match to the last byte: the message, the name asked for, and the four failed
  // steps 9 to 12. One step more or less fails the test.
  EXPECT_EQ(Utf8Of(csp.LastErrorText()), std::string("Creating CSP for default key container\r\nProviderName: ") +
                                             kGemplusProvider + "\r\n" + Ladder(9));
  const std::string xml = Utf8Of(csp.LastErrorXml());
  // A position of 0 means the XML begins with this text. Here ProviderName is the element of the
  // logging context; in the plain log the same word labels a value.
  EXPECT_EQ(xml.find("<QuorvelLog>\r\n<ProviderName>\r\n    <info>Creating CSP"), 0u) << xml;
  EXPECT_NE(xml.find("</ProviderName>\r\n</QuorvelLog>\r\n"), std::string::npos) << xml;
  EXPECT_EQ(Utf8Of(csp.LastErrorHtml()).find("Creating CSP for default key container<br>"), 0u);

  SetProvider(csp, "");
  EXPECT_EQ(Utf8Of(csp.ProviderName()), kBaseProvider) << "an empty name changes nothing";
}

TEST_F(ClsCSPTest, ANameThatCannotBeHeldIsRefusedAndChangesNothing) {
  // The memory at hand is made 4 KiB: the UTF-16 form of a 3000-character
  // name is beyond it. Such a name is never handed on cut short or empty.
  ClsCSP csp;
  // MD4 is not the default, so a refused call that reset the selection to SHA-1 would show at the
  // end.
  csp.SetHashAlgorithm(Bstr("MD4").Get());
  const std::string name(3000, 'n');
  HooksScope hooks;
  hooks.LimitBlocks(4096);
  EXPECT_FALSE(csp.SetProviderName(Bstr(name).Get()));
  EXPECT_FALSE(csp.SetKeyContainerName(Bstr(name).Get()));
  // This member answers with a number, so a name that cannot be held gives the same 0 as a name
  // that matches nothing.
  EXPECT_EQ(csp.SetHashAlgorithm(Bstr(name).Get()), 0);
  EXPECT_EQ(csp.HasHashAlgorithm(Bstr(name).Get(), 0), 0);
  hooks.UnlimitBlocks();
  EXPECT_EQ(Utf8Of(csp.ProviderName()), kBaseProvider);
  EXPECT_EQ(Utf8Of(csp.KeyContainerName()), user_);
  EXPECT_EQ(Utf8Of(csp.HashAlgorithm()), "MD4");
}

TEST_F(ClsCSPTest, ALogTooLargeToRenderGivesNoTextAndStaysWhole) {
  // Three missing providers of a 1,000-character name: their records fit
  // the memory at hand one by one, the rendering does not.
  ClsCSP csp;
  const std::string name(1000, 'p');
  // The digit at the end makes the three names distinct, so each record can be looked for later.
  // Setting a provider by name adds to the log and does not clear it. The names alone are 3003
  // characters, or 6006 bytes as UTF-16, well over the 4096 set below.
  for (int i = 0; i < 3; ++i) SetProvider(csp, name + std::to_string(i));
  HooksScope hooks;
  hooks.LimitBlocks(4096);
  EXPECT_EQ(csp.LastErrorText(), nullptr);
  EXPECT_EQ(csp.LastErrorXml(), nullptr);
  EXPECT_EQ(csp.LastErrorHtml(), nullptr);
  hooks.UnlimitBlocks();
  // The same log renders once the limit is gone, so the failed attempts neither emptied nor
  // shortened it.
  const std::string text = Utf8Of(csp.LastErrorText());
  for (int i = 0; i < 3; ++i) EXPECT_NE(text.find(name + std::to_string(i)), std::string::npos) << i;
}

TEST_F(ClsCSPTest, TheEnhancedShortcutClearsTheLogAndRecordsItsContext) {
  ClsCSP csp;
  SetProvider(csp, kGemplusProvider);  // something to clear
  // The log is compared whole below, so any line left from the failed provider above would show. A
  // lookup by name, in contrast, leaves earlier records standing.
  csp.SetProviderMicrosoftEnhanced();
  EXPECT_EQ(Utf8Of(csp.ProviderName()), kEnhancedProvider);
  EXPECT_EQ(Utf8Of(csp.KeyContainerName()), user_);
  EXPECT_EQ(csp.NumEncryptAlgorithms(), 5);
  EXPECT_EQ(Utf8Of(csp.EncryptAlgorithm()), "RC2");
  EXPECT_EQ(csp.EncryptNumBits(), 128) << "pass 3: RC2 of any length";
  EXPECT_EQ(Utf8Of(csp.HashAlgorithm()), "SHA-1");
  // The trial, the message and the switch (default container, then the
  // container of the old name, which exists).
  EXPECT_EQ(Utf8Of(csp.LastErrorText()),
            "Creating CSP for default key container\r\n"
            "Found requested provider\r\n"
            "provider: " + std::string(kEnhancedProvider) + "\r\n"
            "Creating CSP for default key container\r\n"
            "KeyContainer: " + user_ + "\r\n");
  const std::string xml = Utf8Of(csp.LastErrorXml());
  // The shortcut's context is the outer element, and the switch by name that it performs is nested
  // in it, hence the indented ProviderName looked for next.
  EXPECT_EQ(xml.find("<QuorvelLog>\r\n<SetProviderMicrosoftEnhanced>\r\n"), 0u) << xml;
  EXPECT_NE(xml.find("    <ProviderName>\r\n"), std::string::npos) << xml;

  csp.SetProviderMicrosoftBase();
  EXPECT_EQ(Utf8Of(csp.ProviderName()), kBaseProvider);
  EXPECT_EQ(Utf8Of(csp.EncryptAlgorithm()), "RC2");
  EXPECT_EQ(csp.EncryptNumBits(), 40) << "RC2/128 is not on Base: the defaults choose again";
  csp.SetProviderMicrosoftStrong();
  EXPECT_EQ(Utf8Of(csp.ProviderName()), kStrongProvider);
}

// Providers whose own type is not 1 open by name, but OpenContainer's type
// 1 fails on them, so the object stays on their default container.
TEST_F(ClsCSPTest, ProvidersOfOtherTypesCannotTakeTheContainerAlong) {
  // Each row gives the name to ask for and then what the object must report. The two DSS rows
  // expect empty names and zero counts, although the provider itself did open and its type is
  // known.
  const struct {
    const char* name;
    int32_t type;
    std::string reportedName;  // the DSS family reads no parameter
    std::string container;
    int32_t encrypt, hash;
  } cases[] = {
      {kAesPrototypeProvider, 24, kAesPrototypeProvider, user_, 8, 10},
      {kSchannelProvider, 12, kSchannelProvider, user_, 12, 6},
      {kBaseDssProvider, 3, "", "", 0, 0},
      {kEnhancedDssDhProvider, 13, "", "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClsCSP csp;
    // This row goes through the shortcut and the others by name. The shortcut may log more at the
    // start, which is one reason to compare only the end of the log.
    if (c.type == 24) {
      csp.SetProviderMicrosoftRsaAes();
    } else {
      SetProvider(csp, c.name);
    }
    EXPECT_EQ(csp.ProviderType(), c.type);
    EXPECT_EQ(Utf8Of(csp.ProviderName()), c.reportedName);
    EXPECT_EQ(Utf8Of(csp.KeyContainerName()), c.container);
    EXPECT_EQ(csp.NumEncryptAlgorithms(), c.encrypt);
    EXPECT_EQ(csp.NumHashAlgorithms(), c.hash);
    const std::string text = Utf8Of(csp.LastErrorText());
    // The log ends with the attempt to open the old container on the new provider: its two names,
    // then the failed steps 17 to 20. The container reported above therefore comes from the
    // earlier default open, not from this attempt.
    const std::string tail = std::string("KeyContainer: ") + user_ + "\r\nProviderName: " + c.name +
                             "\r\nKeyContainerName: " + user_ + "\r\n" + Ladder(17);
    // A log shorter than the tail would make the subtraction below wrap around and substr throw,
    // so the test stops here with the text printed.
    ASSERT_GE(text.size(), tail.size()) << text;
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    const char* keys = c.encrypt != 0 ? ",1,1" : ",0,0";  // RSA_KEYX and RSA_SIGN, or nothing
    // For a DSS row the empty names and zero counts make this ",,0,0,0,0".
    EXPECT_EQ(Utf8Of(csp.Serialize()), c.reportedName + "," + c.container + "," + std::to_string(c.encrypt) +
                                           "," + std::to_string(c.hash) + keys);
  }
}

TEST_F(ClsCSPTest, KeyContainerNamesAreOpenedOrCreatedAndListed) {
  ClsCSP csp;
  // The name must not exist yet: the log expected below holds the failed step 17, which a
  // container that is already there would not leave. A later step then succeeds by creating it, so
  // no further line follows.
  const std::string name = FreshContainerName("object");
  csp.SetKeyContainerName(Bstr(name).Get());
  EXPECT_EQ(Utf8Of(csp.KeyContainerName()), name);
  EXPECT_EQ(Utf8Of(csp.LastErrorText()), std::string("ProviderName: ") + kBaseProvider +
                                             "\r\nKeyContainerName: " + name + "\r\nAcquiring crypt context (17)\r\n");
  const std::vector<std::string> listed = ContainerNames(csp);
  // The names are searched for rather than compared as a list, since the platform may hold other
  // containers as well.
  EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), user_), listed.end());

  csp.SetKeyContainerName(Bstr("").Get());
  EXPECT_EQ(Utf8Of(csp.KeyContainerName()), name) << "an empty name changes nothing";

  // The container goes along to another RSA provider.
  csp.SetProviderMicrosoftStrong();
  EXPECT_EQ(Utf8Of(csp.ProviderName()), kStrongProvider);
  EXPECT_EQ(Utf8Of(csp.KeyContainerName()), name);
  // Only EXPECT checks stand above, so the container is removed even when one of them fails.
  DeleteContainer(name);
}

TEST_F(ClsCSPTest, ASelectedCipherSurvivesASwitchWhenItsBitLengthMatches) {
  ClsCSP csp;
  csp.SetProviderMicrosoftEnhanced();
  // RC4 and MD4 are chosen because neither is a default: after a switch, a kept selection can be
  // told from one the defaults made again.
  EXPECT_EQ(csp.SetEncryptAlgorithm(Bstr("RC4").Get()), 128);
  EXPECT_EQ(csp.SetHashAlgorithm(Bstr("MD4").Get()), 128);
  csp.SetProviderMicrosoftStrong();
  EXPECT_EQ(Utf8Of(csp.EncryptAlgorithm()), "RC4") << "Strong has RC4 of 128 bits too";
  EXPECT_EQ(csp.EncryptNumBits(), 128);
  EXPECT_EQ(Utf8Of(csp.HashAlgorithm()), "MD4");
  // The cipher is looked up by name and length together. RC4 with 128 bits has no match among
  // Base's records, so the choice falls back to RC2 with 40 bits.
  csp.SetProviderMicrosoftBase();
  EXPECT_EQ(Utf8Of(csp.EncryptAlgorithm()), "RC2") << "Base's RC4 has 40 bits: the defaults choose";
  EXPECT_EQ(csp.EncryptNumBits(), 40);
  EXPECT_EQ(Utf8Of(csp.HashAlgorithm()), "MD4") << "a hash is kept by its name alone";
}

}  // namespace
