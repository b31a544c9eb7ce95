// The registry seam, natively on the SQLite store and under Wine on the real
// registry: the same cases must give the same answers on both, which is
// what lets the store stand in for the registry.

#include "os/Registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RegistryScope.h"
#include "support/TestSupport.h"

namespace {

using qv::os::RegistryKey;
using qv::os::ScopedRegistryKey;
using qvtest::RegistryScope;
using Bytes = std::vector<uint8_t>;
namespace os = qv::os;

// The helpers return the seam's error codes, where 0 is success, and work below the local machine
// root. Tests build their paths with scope_.Path(), which names a key that does not exist until a
// test creates it.
class RegistryTest : public ::testing::Test {
 protected:
  static RegistryKey Machine() { return RegistryScope::LocalMachine(); }

  // The path is relative to the local machine root. Missing levels are made on the way, and
  // created, when given, tells a new key from one that was already there.
  uint32_t Create(const std::string& path, ScopedRegistryKey& key, bool* created = nullptr,
                  uint32_t access = os::kKeyAllAccess) {
    return os::CreateRegistryKey(Machine(), path.c_str(), access, *key.Receive(), created);
  }
  uint32_t Open(const std::string& path, ScopedRegistryKey& key, uint32_t access = os::kKeyAllAccess) {
    return os::OpenRegistryKey(Machine(), path.c_str(), access, *key.Receive());
  }
  // Hands over exactly the bytes given, adding no terminator. An empty vector therefore stores a
  // value of size 0.
  static uint32_t Set(RegistryKey key, const char* name, uint32_t type, const Bytes& bytes) {
    return os::SetRegistryValue(key, name, type, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  // Registry strings count their terminating 0 as data, so "hello" becomes 6 bytes. Expected
  // values are built with the same helper, which makes the terminator part of each comparison.
  static Bytes Text(const std::string& text, bool terminated = true) {
    Bytes bytes(text.begin(), text.end());
    if (terminated) bytes.push_back(0);
    return bytes;
  }

  RegistryScope scope_;
};

TEST_F(RegistryTest, OpenFindsOnlyWhatCreateMade) {
  ScopedRegistryKey key;
  EXPECT_EQ(Open(scope_.Path(), key), os::kErrorFileNotFound);
  EXPECT_FALSE(key.IsValid()) << "a failed open hands out no key";
  bool created = false;
  ASSERT_EQ(Create(scope_.Path(), key, &created), 0u);
  EXPECT_TRUE(created);
  // The handle is given up before each reopening, so the key must exist by itself and not merely
  // through an open handle.
  key.Reset();
  // The flag is still true from the first call, so reading false afterwards shows that this call
  // set it.
  ASSERT_EQ(Create(scope_.Path(), key, &created), 0u);
  EXPECT_FALSE(created) << "the second create opens the key";
  key.Reset();
  EXPECT_EQ(Open(scope_.Path(), key), 0u);
}

TEST_F(RegistryTest, SoftwareIsPresentAndTheRootsOpen) {
  // Covers the stored spelling, another letter case and a trailing backslash, without any of the
  // tests having created the key.
  for (const char* path : {"Software", "SOFTWARE", "software\\"}) {
    ScopedRegistryKey key;
    EXPECT_EQ(Open(path, key, os::kKeyRead), 0u) << path;
  }
  ScopedRegistryKey user;
  EXPECT_EQ(os::OpenRegistryKey(os::RegistryRootKey(os::RegistryRoot::kCurrentUser), "Software", os::kKeyRead,
                                *user.Receive()),
            0u);
}

// A "\" descends as on Windows: one create makes every level, and names
// match in any ASCII case while keeping the case they were made with.
TEST_F(RegistryTest, BackslashesDescendAndNamesIgnoreCase) {
  ScopedRegistryKey deep;
  ASSERT_EQ(Create(scope_.Path("Alpha\\Beta\\Gamma"), deep), 0u);
  ASSERT_EQ(Set(deep.Get(), "Mixed", os::kRegSz, Text("deep")), 0u);
  deep.Reset();

  ScopedRegistryKey alpha;
  ASSERT_EQ(Open(scope_.Path("ALPHA"), alpha), 0u);
  ScopedRegistryKey gamma;
  // Opens two levels relative to a handle instead of a root, with mixed case and a trailing
  // backslash together.
  ASSERT_EQ(os::OpenRegistryKey(alpha.Get(), "bEtA\\gamma\\", os::kKeyRead, *gamma.Receive()), 0u);
  EXPECT_EQ(RegistryScope::Read(scope_.Path("alpha\\beta\\GAMMA"), "MIXED").bytes, Text("deep"));

  std::string name;
  ScopedRegistryKey beta;
  ASSERT_EQ(Open(scope_.Path("alpha\\beta"), beta, os::kKeyRead), 0u);
  // Gamma is the only child, so it sits at index 0. Every lookup above that spelled it did so in
  // another case, yet the name comes back as it was given to Create.
  ASSERT_EQ(os::EnumRegistryKey(beta.Get(), 0, name), 0u);
  EXPECT_EQ(name, "Gamma");
}

TEST_F(RegistryTest, BadPathNames) {
  ScopedRegistryKey base;
  ASSERT_EQ(Create(scope_.Path(), base), 0u);
  struct Case {
    const char* subkey;
    uint32_t error;
  };
  // The order of the rows matters. Creating Missing in the second row leaves it in place for the
  // third, where opening Missing\Deeper still fails because only the last level is absent.
  const Case cases[] = {
      {"\\Leading", os::kErrorBadPathname},
      {"Missing", os::kErrorFileNotFound},
      {"Missing\\Deeper", os::kErrorFileNotFound},
  };
  for (const Case& c : cases) {
    ScopedRegistryKey key;
    // The open comes before the create, which would otherwise make the very key whose absence is
    // being tested.
    EXPECT_EQ(os::OpenRegistryKey(base.Get(), c.subkey, os::kKeyRead, *key.Receive()), c.error) << c.subkey;
    // A path that merely does not exist is no error for a create, so file-not-found turns into 0.
    // A malformed path is refused by both calls with the same code.
    EXPECT_EQ(os::CreateRegistryKey(base.Get(), c.subkey, os::kKeyRead, *key.Receive()),
              c.error == os::kErrorFileNotFound ? 0u : c.error)
        << c.subkey;
  }
}

// An empty or null subkey name opens the parent key itself, so values
// written through it land on the parent.
TEST_F(RegistryTest, EmptySubkeyNameIsTheParentItself) {
  ScopedRegistryKey base;
  ASSERT_EQ(Create(scope_.Path(), base), 0u);
  // The cast gives both list elements the type const char*; a bare nullptr beside "" would leave
  // the list without a common type.
  for (const char* subkey : {"", static_cast<const char*>(nullptr)}) {
    ScopedRegistryKey same;
    ASSERT_EQ(os::OpenRegistryKey(base.Get(), subkey, os::kKeyAllAccess, *same.Receive()), 0u);
    EXPECT_EQ(Set(same.Get(), "Here", os::kRegSz, Text(subkey ? "empty" : "null")), 0u);
    // (Wine reports such a create as a new key; the disposition is not
    // something to rely on here.)
    ScopedRegistryKey created;
    EXPECT_EQ(os::CreateRegistryKey(base.Get(), subkey, os::kKeyRead, *created.Receive()), 0u);
  }
  // The loop writes "empty" and then "null" to the same value name. Reading "null" through the
  // parent's own path shows that the second write replaced the first there and did not go to some
  // other key.
  EXPECT_EQ(RegistryScope::Read(scope_.Path(), "Here").bytes, Text("null"));
}

// Every type keeps its bytes exactly, 0 bytes and missing terminators
// included, and reads back with its type.
TEST_F(RegistryTest, TypedValuesKeepTheirBytes) {
  struct Case {
    const char* name;
    uint32_t type;
    Bytes bytes;
  };
  // The byte E9 is not valid UTF-8 where it stands, so any text conversion would change it. The
  // dword bytes 04 03 02 01 are 0x01020304 in little-endian order. An empty string holds one 0
  // byte, whereas "no bytes" holds none, and the two must stay distinct.
  const Case cases[] = {
      {"sz", os::kRegSz, Text("caf\xE9 au lait")},
      {"empty sz", os::kRegSz, Text("")},
      {"dword", os::kRegDword, {0x04, 0x03, 0x02, 0x01}},
      {"dword with zeros", os::kRegDword, {0x07, 0x00, 0x00, 0x00}},
      {"binary", os::kRegBinary, {0x00, 0xFF, 0x00, 0x80, 0x7F}},
      {"no bytes", os::kRegBinary, {}},
      {"expand", os::kRegExpandSz, Text("%TEMP%\\x")},
      {"multi", os::kRegMultiSz, {'a', 0, 'b', 'c', 0, 0}},
      {"qword", os::kRegQword, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"", os::kRegSz, Text("the default value")},
  };
  ScopedRegistryKey key;
  ASSERT_EQ(Create(scope_.Path(), key), 0u);
  // All values are written before the first is read, so one that overwrote another would be
  // noticed.
  for (const Case& c : cases) ASSERT_EQ(Set(key.Get(), c.name, c.type, c.bytes), 0u) << c.name;
  for (const Case& c : cases) {
    const RegistryScope::Value value = RegistryScope::Read(scope_.Path(), c.name);
    EXPECT_EQ(value.error, 0u) << c.name;
    EXPECT_EQ(value.type, c.type) << c.name;
    // Compared as hex so that a failure prints readable bytes, including zeros.
    EXPECT_EQ(qvtest::Hex(value.bytes), qvtest::Hex(c.bytes)) << c.name;
  }
  EXPECT_EQ(RegistryScope::Read(scope_.Path(), nullptr).bytes, Text("the default value"))
      << "a null name is the default value too";
}

TEST_F(RegistryTest, SizeQueriesAndBuffersTooSmall) {
  ScopedRegistryKey key;
  ASSERT_EQ(Create(scope_.Path(), key), 0u);
  ASSERT_EQ(Set(key.Get(), "Greeting", os::kRegSz, Text("hello")), 0u);
  uint32_t type = 0, size = 0;
  // A null buffer asks for the size alone. The answer is 6 for "hello", terminator included, and
  // the lookup ignores the letter case of the name.
  EXPECT_EQ(os::QueryRegistryValue(key.Get(), "greeting", &type, nullptr, &size), 0u);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(type, os::kRegSz);
  uint8_t buffer[8] = {};
  // Three bytes cannot hold six, so the call reports more data and replaces the 3 with the size
  // required.
  size = 3;
  EXPECT_EQ(os::QueryRegistryValue(key.Get(), "Greeting", nullptr, buffer, &size), os::kErrorMoreData);
  EXPECT_EQ(size, 6u) << "the size needed";
  // The size is both input and output, so it has to be set again before every call: the capacity
  // of 8 goes in and the 6 bytes delivered come out.
  size = sizeof buffer;
  EXPECT_EQ(os::QueryRegistryValue(key.Get(), "Greeting", nullptr, buffer, &size), 0u);
  EXPECT_EQ(size, 6u) << "the bytes delivered";
  EXPECT_EQ(os::QueryRegistryValue(key.Get(), "Greeting", &type, nullptr, nullptr), 0u) << "the type alone";
  EXPECT_EQ(os::QueryRegistryValue(key.Get(), "Absent", &type, nullptr, &size), os::kErrorFileNotFound);
}

// What a handle may do is what it was opened for: a key opened to read
// cannot be written, nor one opened to write read.
TEST_F(RegistryTest, AccessMaskIsHonoured) {
  ScopedRegistryKey setup;
  ASSERT_EQ(Create(scope_.Path("Sub"), setup), 0u);
  ASSERT_EQ(Set(setup.Get(), "v", os::kRegSz, Text("x")), 0u);

  ScopedRegistryKey query;
  ASSERT_EQ(Open(scope_.Path(), query, os::kKeyQueryValue), 0u);
  EXPECT_EQ(Set(query.Get(), "v", os::kRegSz, Text("y")), os::kErrorAccessDenied);
  // The parent key has no value v, yet the answer is access denied and not file not found, so the
  // handle's rights are checked before the name is looked up.
  EXPECT_EQ(os::DeleteRegistryValue(query.Get(), "v"), os::kErrorAccessDenied);
  std::string name;
  // Listing subkeys is a right apart from reading values. Sub does exist below this key, so the
  // refusal is not just the end of an empty list.
  EXPECT_EQ(os::EnumRegistryKey(query.Get(), 0, name), os::kErrorAccessDenied);

  ScopedRegistryKey write;
  ASSERT_EQ(Open(scope_.Path("Sub"), write, os::kKeySetValue), 0u);
  uint32_t size = 0;
  EXPECT_EQ(os::QueryRegistryValue(write.Get(), "v", nullptr, nullptr, &size), os::kErrorAccessDenied);
  EXPECT_EQ(Set(write.Get(), "v", os::kRegSz, Text("z")), 0u);
  // The handle can write but not read, so the result is checked by reading through the path
  // instead.
  EXPECT_EQ(RegistryScope::Read(scope_.Path("Sub"), "v").bytes, Text("z"));

  // Opening below a handle needs none of the handle's rights.
  ScopedRegistryKey opened, created;
  EXPECT_EQ(os::OpenRegistryKey(query.Get(), "Sub", os::kKeyRead, *opened.Receive()), 0u);
  EXPECT_EQ(os::CreateRegistryKey(query.Get(), "Made", os::kKeyRead, *created.Receive()), 0u);
}

TEST_F(RegistryTest, EnumerationOrderAndEnd) {
  ScopedRegistryKey key;
  ASSERT_EQ(Create(scope_.Path(), key), 0u);
  // Created out of order, so the sorted list expected below cannot simply be the order of
  // creation.
  for (const char* name : {"beta", "Alpha", "gamma"}) {
    ScopedRegistryKey sub;
    ASSERT_EQ(os::CreateRegistryKey(key.Get(), name, os::kKeyRead, *sub.Receive()), 0u);
  }
  for (const char* name : {"z", "a", "m"}) ASSERT_EQ(Set(key.Get(), name, os::kRegDword, {1, 0, 0, 0}), 0u);
  std::vector<std::string> keys, values;
  std::string name;
  for (uint32_t i = 0; os::EnumRegistryKey(key.Get(), i, name) == 0; ++i) keys.push_back(name);
  EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  uint32_t type = 0;
  Bytes data;
  uint32_t error = 0;
  // The error is kept outside the loop so that its end can be examined: only "no more items" is a
  // proper end, and any other code would mean the enumeration broke off.
  for (uint32_t i = 0; (error = os::EnumRegistryValue(key.Get(), i, name, type, data)) == 0; ++i) {
    values.push_back(name);
    EXPECT_EQ(type, os::kRegDword);
    EXPECT_EQ(data, (Bytes{1, 0, 0, 0}));
  }
  EXPECT_EQ(error, os::kErrorNoMoreItems);
  // Only the number of values is checked, so the test fixes no order for them, unlike for keys.
  EXPECT_EQ(values.size(), 3u);
  EXPECT_EQ(os::EnumRegistryKey(key.Get(), 3, name), os::kErrorNoMoreItems);
}

TEST_F(RegistryTest, DeletingValuesAndTrees) {
  ScopedRegistryKey key;
  ASSERT_EQ(Create(scope_.Path("Tree\\Leaf"), key), 0u);
  ASSERT_EQ(Set(key.Get(), "v", os::kRegSz, Text("x")), 0u);
  // Set as v and deleted as V; the second delete, under the original spelling, then has nothing
  // left to find.
  EXPECT_EQ(os::DeleteRegistryValue(key.Get(), "V"), 0u);
  EXPECT_EQ(os::DeleteRegistryValue(key.Get(), "v"), os::kErrorFileNotFound);
  // Stored again so that the tree holds a value when it is deleted. The last check of the test
  // needs it, to show that the value does not return with a new key of the same name.
  ASSERT_EQ(Set(key.Get(), "v", os::kRegSz, Text("x")), 0u);

  ScopedRegistryKey base;
  ASSERT_EQ(Open(scope_.Path(), base), 0u);
  // The handle to Leaf stays open across this call, so an open handle does not prevent the
  // deletion, and the later calls can show what such a handle answers.
  EXPECT_EQ(os::DeleteRegistryTree(base.Get(), "TREE"), 0u);
  EXPECT_FALSE(scope_.KeyExists(scope_.Path("Tree\\Leaf")));
  EXPECT_FALSE(scope_.KeyExists(scope_.Path("Tree")));
  EXPECT_TRUE(scope_.KeyExists(scope_.Path()));
  EXPECT_EQ(os::DeleteRegistryTree(base.Get(), "Tree"), os::kErrorFileNotFound);

  // The handle of a deleted key is still a handle, of nothing.
  uint32_t size = 0;
  EXPECT_EQ(os::QueryRegistryValue(key.Get(), "v", nullptr, nullptr, &size), os::kErrorKeyDeleted);
  EXPECT_EQ(Set(key.Get(), "v", os::kRegSz, Text("lost")), os::kErrorKeyDeleted);
  ScopedRegistryKey again;
  EXPECT_EQ(os::CreateRegistryKey(key.Get(), "Child", os::kKeyRead, *again.Receive()), os::kErrorKeyDeleted);
  ASSERT_EQ(Create(scope_.Path("Tree\\Leaf"), again), 0u);
  EXPECT_EQ(RegistryScope::Read(scope_.Path("Tree\\Leaf"), "v").error, os::kErrorFileNotFound)
      << "a key made anew under the old name starts empty";
}

TEST_F(RegistryTest, NoHandleIsAnInvalidHandle) {
  ScopedRegistryKey key;
  uint32_t size = 0;
  EXPECT_EQ(os::OpenRegistryKey(os::kNoRegistryKey, "Software", os::kKeyRead, *key.Receive()), os::kErrorInvalidHandle);
  EXPECT_EQ(os::QueryRegistryValue(os::kNoRegistryKey, "v", nullptr, nullptr, &size), os::kErrorInvalidHandle);
}

// Records name the failure in the system's words: the registry's numbers
// read as the same texts that the file layer gives for them.
TEST_F(RegistryTest, MessageTextsAreTheFileLayersTexts) {
  // The same number takes two routes to a text: through RegistryMessageCode, and through the
  // systemCode that FileErrorFor gives for it. Both lookups must succeed, as two empty texts would
  // be equal as well.
  for (uint32_t error : {os::kErrorFileNotFound, os::kErrorAccessDenied}) {
    std::string registryText, fileText;
    EXPECT_TRUE(os::SystemMessageText(os::RegistryMessageCode(error), registryText)) << error;
    EXPECT_TRUE(os::SystemMessageText(os::FileErrorFor(error).systemCode, fileText)) << error;
    EXPECT_EQ(registryText, fileText) << error;
  }
}

// Names are data, never SQL: quotes and keywords are just bytes.
TEST_F(RegistryTest, NamesWithQuotesAndKeywordsAreJustNames) {
  // The single quote would end an SQL string literal, the semicolon would start a new statement
  // and the dashes would comment out the rest. There is no backslash in it, so it names one key
  // and not a path.
  const std::string odd = "it's\"; DROP TABLE keys; --";
  ScopedRegistryKey key;
  ASSERT_EQ(Create(scope_.Path(odd), key), 0u);
  ASSERT_EQ(Set(key.Get(), odd.c_str(), os::kRegSz, Text(odd)), 0u);
  EXPECT_EQ(RegistryScope::Read(scope_.Path(odd), odd.c_str()).bytes, Text(odd));
  // Had the embedded statement run, the keys table would be gone and even Software could not be
  // found.
  EXPECT_TRUE(scope_.KeyExists("Software"));
}

// Value names are limited to 16,383 characters, as the registry limits them:
// a longer name is refused when written (invalid parameter), so a query or
// a delete of it finds nothing.
TEST_F(RegistryTest, ValueNamesAboveTheLimitAreRefused) {
  ScopedRegistryKey key;
  ASSERT_EQ(Create(scope_.Path(), key), 0u);
  // The two lengths lie on either side of the limit, the terminating 0 not counted: 16,383 must be
  // stored and read back, and 16,384 must be refused.
  const std::string longest(16383, 'n');
  const std::string tooLong(16384, 'n');
  EXPECT_EQ(Set(key.Get(), longest.c_str(), os::kRegSz, Text("fits")), 0u);
  EXPECT_EQ(RegistryScope::Read(scope_.Path(), longest.c_str()).bytes, Text("fits"));
  uint32_t size = 0;
  EXPECT_EQ(Set(key.Get(), tooLong.c_str(), os::kRegSz, Text("too long")), os::kErrorInvalidParameter);
  EXPECT_EQ(os::QueryRegistryValue(key.Get(), tooLong.c_str(), nullptr, nullptr, &size), os::kErrorFileNotFound);
  EXPECT_EQ(os::DeleteRegistryValue(key.Get(), tooLong.c_str()), os::kErrorFileNotFound);
}

}  // namespace
