// ClsCSP on providers that a definitions file describes (the POSIX
// backend): the default selection passes, providers without algorithms or
// whose enumeration fails, and a machine with no provider at all.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <string>

#include "objects/ClsCSP.h"
#include "objects/TextSupport.h"
#include "support/CryptoTestSupport.h"

namespace {

using namespace qvtest;

// The chosen algorithms in one value, so a single comparison covers both choices; the defaulted
// operator compares the three members.
struct Selection {
  std::string hash;
  std::string encrypt;
  int32_t encryptBits;
  bool operator==(const Selection&) const = default;
};

// GoogleTest finds this by its name and argument type and uses it to show a Selection when a
// comparison fails.
void PrintTo(const Selection& s, std::ostream* os) { *os << s.hash << " + " << s.encrypt << "/" << s.encryptBits; }

Selection SelectionOf(const ClsCSP& csp) {
  return {Utf8Of(csp.HashAlgorithm()), Utf8Of(csp.EncryptAlgorithm()), csp.EncryptNumBits()};
}

int32_t ContainerCount(const ClsCSP& csp) { return csp.GetKeyContainerNames()->Count(); }

class ClsCSPDefinitionsTest : public ::testing::Test {
 protected:
  // A definitions file whose Base provider has these algorithm lines.
  void DefineBase(const std::string& algorithms) {
    // The algorithm lines belong to the provider line before them. Each gives the algorithm's
    // identifier in hexadecimal, its size in bits and its name.
    sandbox_.Define(std::string("provider 1 ") + kBaseProvider + "\n" + algorithms);
  }

  ProviderSandbox sandbox_;
};

TEST_F(ClsCSPDefinitionsTest, TheDefaultPassesChooseInTheirOrder) {
  // Preference counts before listing order: DES is chosen although 3DES is listed first, and MD2
  // although it is listed last. A name must also sit in the right class, so an "RC2" numbered
  // 8009, a hash identifier, is not taken as a cipher. Where no pass finds a match, the name stays
  // empty and the size 0.
  const struct {
    const char* why;
    const char* algorithms;
    Selection selected;
  } cases[] = {
      {"pass 3 takes RC2/128 before pass 4 takes MD5",
       "algorithm 6602 128 RC2\nalgorithm 6801 128 RC4\nalgorithm 8003 128 MD5\n", {"MD5", "RC2", 128}},
      {"pass 2 wants RC2 of 40 bits wherever it is listed",
       "algorithm 6602 128 RC2\nalgorithm 8004 160 SHA-1\nalgorithm 6602 40 RC2\n", {"SHA-1", "RC2", 40}},
      {"MD2 comes before MD5 and MD4", "algorithm 8002 128 MD4\nalgorithm 8003 128 MD5\nalgorithm 8001 128 MD2\n",
       {"MD2", "", 0}},
      {"the last passes", "algorithm 6603 168 3DES\nalgorithm 6601 56 DES\nalgorithm 8002 128 MD4\n",
       {"MD4", "DES", 56}},
      {"3DES alone", "algorithm 6603 168 3DES\nalgorithm 8005 0 MAC\n", {"", "3DES", 168}},
      {"names compare ignoring case", "algorithm 6801 40 rc4\nalgorithm 8004 160 sha-1\n", {"sha-1", "rc4", 40}},
      {"a name alone is not enough: the group must match",
       "algorithm 8009 0 RC2\nalgorithm 6609 112 SHA-1\n", {"", "", 0}},
      {"no algorithms", "", {"", "", 0}},
  };
  for (const auto& c : cases) {
    // The definitions must be in place before the object is made, because its selection is read
    // without any further call.
    DefineBase(c.algorithms);
    ClsCSP csp;
    EXPECT_EQ(SelectionOf(csp), c.selected) << c.why;
  }
}

// The class is the top three bits of the identifier. 6602 gives 3 and 4c04 gives 2, and both count
// as encryption; 8004 gives 4, a hash. Classes 0 and 7 count nowhere.
TEST_F(ClsCSPDefinitionsTest, CountsFollowTheClassBitsOnly) {
  DefineBase(
      "algorithm 2400 512 RSA_SIGN\nalgorithm a400 512 RSA_KEYX\nalgorithm a400 512 RSA_KEYX\n"
      "algorithm 4c04 128 PCT1 MASTER\nalgorithm 6602 40 RC2\nalgorithm 8004 160 SHA-1\n"
      "algorithm 0001 0 NO CLASS\nalgorithm e000 0 CLASS E\n");
  ClsCSP csp;
  EXPECT_EQ(csp.NumEncryptAlgorithms(), 2);
  EXPECT_EQ(csp.NumHashAlgorithms(), 1);
  // The four numbers are encryption, hash, key exchange and signature algorithms. The RSA_KEYX
  // line appears twice and is counted twice.
  EXPECT_EQ(Utf8Of(csp.Serialize()), std::string(kBaseProvider) + ",Alice,2,1,2,1");
  EXPECT_EQ(Utf8Of(csp.GetEncryptionAlgorithm(0)), "PCT1 MASTER");
  EXPECT_EQ(Utf8Of(csp.GetEncryptionAlgorithm(1)), "RC2");
}

TEST_F(ClsCSPDefinitionsTest, AProviderWithoutAlgorithmsOrWhoseEnumerationFails) {
  // Both settings leave the object with an open provider and container but no algorithms, even
  // though the second one lists two.
  for (const char* settings : {"", "algorithm 6602 40 RC2\nalgorithm 8004 160 SHA-1\nenumeration fails\n"}) {
    DefineBase(settings);
    ClsCSP csp;
    EXPECT_EQ(Utf8Of(csp.ProviderName()), kBaseProvider);
    EXPECT_EQ(Utf8Of(csp.KeyContainerName()), "Alice");
    EXPECT_EQ(csp.ProviderType(), 1);
    EXPECT_EQ(SelectionOf(csp), (Selection{"", "", 0}));
    EXPECT_EQ(csp.HashAlgorithmID(), 0);
    EXPECT_EQ(csp.SetHashAlgorithm(Bstr("SHA-1").Get()), 0);
    EXPECT_EQ(Utf8Of(csp.GetHashAlgorithm(0)), "");
    EXPECT_EQ(Utf8Of(csp.Serialize()), std::string(kBaseProvider) + ",Alice,0,0,0,0");
    // An empty string's first character is zero, so the provider without algorithms expects one
    // container. Failing enumeration hides the container names as well, hence 0.
    EXPECT_EQ(ContainerCount(csp), *settings ? 0 : 1) << settings;
  }
}

TEST_F(ClsCSPDefinitionsTest, WithNoProviderAtAllEverythingIsEmpty) {
  sandbox_.Define("# no providers on this machine\n");
  ClsCSP csp;
  EXPECT_EQ(csp.NumEncryptAlgorithms(), 0);
  EXPECT_EQ(csp.NumHashAlgorithms(), 0);
  EXPECT_EQ(Utf8Of(csp.ProviderName()), "");
  EXPECT_EQ(Utf8Of(csp.KeyContainerName()), "");
  EXPECT_EQ(csp.ProviderType(), 0);
  EXPECT_EQ(ContainerCount(csp), 0);
  // Provider and container names are both empty, which leaves two commas before the four zero
  // counts.
  EXPECT_EQ(Utf8Of(csp.Serialize()), ",,0,0,0,0");
  EXPECT_EQ(Utf8Of(csp.GetEncryptionAlgorithm(0)), "");
  EXPECT_EQ(csp.HasHashAlgorithm(Bstr("SHA-1").Get(), 160), 0);
  EXPECT_EQ(csp.SetEncryptAlgorithm(Bstr("RC2").Get()), 0);
  // None of the calls so far left anything in the error log, not even the refused selection.
  EXPECT_EQ(Utf8Of(csp.LastErrorText()), "");

  csp.SetKeyContainerName(Bstr("Box").Get());
  EXPECT_EQ(Utf8Of(csp.KeyContainerName()), "") << "no provider: the name is not stored";
  csp.SetProviderMicrosoftBase();
  EXPECT_EQ(csp.ProviderType(), 0);
  csp.SetProviderMicrosoftEnhanced();
  // The text holds the steps of this call alone, without those of the SetProviderMicrosoftBase
  // call before it. Four attempts to acquire a context are listed before it gives up.
  EXPECT_EQ(Utf8Of(csp.LastErrorText()),
            std::string("Creating CSP for default key container\r\nProviderName: ") + kEnhancedProvider +
                "\r\nAcquiring crypt context (9)\r\nAcquiring crypt context (10)\r\n"
                "Acquiring crypt context (11)\r\nAcquiring crypt context (12)\r\n"
                "Failed to find requested provider\r\n");
  // Finding the text at position 0 means the XML begins with it: CRLF line ends, and a context
  // named after the method.
  EXPECT_EQ(Utf8Of(csp.LastErrorXml()).find("<QuorvelLog>\r\n<SetProviderMicrosoftEnhanced>\r\n"), 0u);
}

TEST_F(ClsCSPDefinitionsTest, AProviderCanBeOpenedWhenThereWasNone) {
  sandbox_.Define("provider 1 Other\nalgorithm 6801 40 RC4\n");
  ClsCSP csp;
  // The rest only means something if the object starts without a provider, so the test stops here
  // otherwise. A provider named "Other" is not picked up by default.
  ASSERT_EQ(csp.ProviderType(), 0);
  csp.SetProviderName(Bstr("Other").Get());
  EXPECT_EQ(Utf8Of(csp.ProviderName()), "Other");
  EXPECT_EQ(Utf8Of(csp.KeyContainerName()), "Alice");
  // Opening a provider later also runs the default selection, as nothing here chose RC4.
  EXPECT_EQ(Utf8Of(csp.EncryptAlgorithm()), "RC4");
  // The new default container is made at the second step; the empty
  // container name of the object then opens it again.
  EXPECT_EQ(Utf8Of(csp.LastErrorText()),
            "Creating CSP for default key container\r\nProviderName: Other\r\n"
            "Acquiring crypt context (9)\r\nKeyContainer: \r\n");
}

}  // namespace

#endif
