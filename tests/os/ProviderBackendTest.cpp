// The POSIX provider backend: its definitions file, and the seam's answers
// that the provider layer does not show (size queries, short buffers,
// refused handles and flags, deleting containers).
#ifndef _WIN32

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "os/CryptoProviders.h"
#include "os/Os.h"
#include "os/Registry.h"
#include "os/posix/ProviderDefinitions.h"
#include "support/CryptoTestSupport.h"
#include "support/TestSupport.h"

namespace {

using qv::os::posix::ParseProviderDefinitions;
using qv::os::posix::ProviderDefinition;
using qv::os::posix::ProviderSet;

// The text is deliberately untidy: a comment, a blank line, indents by spaces and by a tab,
// trailing blanks and a CRLF ending. The values expected below are what remains once the parser
// has dropped all that. A statement such as "algorithm" or "store" belongs to the latest
// "provider" line above it.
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
  // The first provider has no "store" line, so this is the default; the second names its own,
  // Cards2.
  EXPECT_EQ(first.store, "RSA");
  EXPECT_FALSE(first.enumerationFails);
  EXPECT_FALSE(first.parametersFail);
  ASSERT_EQ(first.algorithms.size(), 3u);
  // Identifiers are read as hexadecimal without a prefix, while bit lengths are decimal: "6602
  // 128" gives 0x6602 and 128.
  EXPECT_EQ(first.algorithms[0].id, 0x6602u);
  EXPECT_EQ(first.algorithms[0].bits, 128u);
  EXPECT_EQ(first.algorithms[0].name, "RC2");
  EXPECT_EQ(first.algorithms[2].id, 0xC00Au);
  // The name is the rest of the line, inner spaces included, not just the next word.
  EXPECT_EQ(first.algorithms[2].name, "SCH MASTER HASH");
  const ProviderDefinition& second = providers.Providers()[1];
  EXPECT_EQ(second.name, "Second (with spaces)");
  // 4000000000 lies above 2147483647, so a type read as a signed 32-bit number would fail here.
  EXPECT_EQ(second.type, 4000000000u);
  EXPECT_EQ(second.store, "Cards2");
  EXPECT_TRUE(second.enumerationFails);
  EXPECT_TRUE(second.parametersFail);
  EXPECT_TRUE(second.algorithms.empty());

  // The set still holds the two providers from above. Parsing must replace them, not add to them,
  // or the set would not be empty afterwards.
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
      {"provider 1 Ab\nprovider 1 B\nprovider 3 aB\n", "line 3: the provider \"aB\" is defined twice"},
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
  // The enumeration record has 32 bytes with the name starting at byte 12, which leaves 20: the 19
  // letters A to S and the NUL. The 20 letters A to T in the table above are one too many.
  ProviderSet providers;
  std::string error;
  EXPECT_TRUE(ParseProviderDefinitions("provider 1 P\nalgorithm 6602 40 ABCDEFGHIJKLMNOPQRS\n", providers, error))
      << "19 bytes fit the record with their NUL";
}

// GoogleTest builds a new fixture object for each test, so sandbox_ is never shared between two of
// them. Tests write files in its Dir() and select a definitions file with Use(); those that never
// call Use() run on the definitions the sandbox starts with.
class ProviderBackendTest : public ::testing::Test {
 protected:
  qvtest::ProviderSandbox sandbox_;
};

// The Base provider's default container, as every ClsCSP opens it first.
bool AcquireBase() {
  qv::os::ProviderHandle handle = 0;
  const bool opened = qv::os::AcquireProviderContext(handle, nullptr, qvtest::kBaseProvider, 1, qv::os::kNewKeyset);
  // Released on failure too, when the handle is 0. Callers read LastError() after this function
  // returns, so releasing 0 has to leave the last error as the acquisition set it.
  qv::os::ReleaseProviderContext(handle);
  return opened;
}

// The search resumes one byte after each hit, so overlapping matches count: "aa" is found twice in
// "aaa".
size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A valid definitions text of exactly `size` bytes: the Base provider and
// comment lines.
std::string DefinitionsOfSize(size_t size) {
  std::string text = std::string("provider 1 ") + qvtest::kBaseProvider + "\n";
  while (text.size() < size) {
    // Comment lines have at most 4096 bytes and the last one takes what is left. With 4097 bytes
    // to go, that is one line of 4096 and one of 1.
    const size_t line = std::min<size_t>(size - text.size(), 4096);
    // "#" and line - 1 letters make exactly `line` bytes; the newline then overwrites the last of
    // them rather than adding one. For a line of 1 byte it overwrites the "#" itself and leaves a
    // blank line, which the parser skips as well.
    text += "#" + std::string(line - 1, 'x');
    text.back() = '\n';
  }
  return text;
}

// Every case selects a path and acquires three times. Each attempt must fail with the same error,
// but the reason is printed once, so the backend has to remember which path it has already
// reported.
TEST_F(ProviderBackendTest, AFileThatCannotBeUsedDefinesNoProviderAndSaysSoOncePerPath) {
  const qvtest::ScratchDir& dir = sandbox_.Dir();
  dir.Write("unknown.txt", "provider 1 One\nfails\n");
  // The third line repeats the Base provider's name in other letter case and with another type,
  // and the message must quote it as spelled there, not as first defined.
  dir.Write("twice.txt", std::string("provider 1 ") + qvtest::kBaseProvider + "\nprovider 1 Other\nprovider 24 " +
                             "microsoft BASE Cryptographic Provider v1.0\n");
  // One byte over the limit; limit.txt at the end of the test has exactly the limit, so the two
  // pin the boundary from both sides.
  dir.Write("large.txt", DefinitionsOfSize(qv::os::posix::kMaxDefinitionsFileSize + 1));
  ASSERT_EQ(mkfifo(dir.Name("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.Path("directory"));
  // The link's target decides, not the link: a check that did not follow it would not see the
  // device behind it.
  std::filesystem::create_symlink("/dev/zero", dir.Path("zero-link"));
  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {dir.Name("missing.txt"), "the file cannot be read: No such file or directory"},
      {dir.Name("unknown.txt"), "line 2: unknown statement \"fails\""},
      {dir.Name("twice.txt"),
       "line 3: the provider \"microsoft BASE Cryptographic Provider v1.0\" is defined twice"},
      {dir.Name("large.txt"), "it is larger than 1 MiB (1048576 bytes)"},
      {dir.Name("directory"), "it is a directory, not a regular file"},
      // Opened as a file is, a FIFO without a writer would hang every
      // acquisition, and /dev/zero would be read without end.
      {dir.Name("fifo"), "it is not a regular file"},
      {"/dev/zero", "it is not a regular file"},
      {dir.Name("zero-link"), "it is not a regular file"},
  };
  alarm(60);  // a hang ends the program here rather than at the suite's time limit
  for (const auto& c : cases) {
    sandbox_.Use(c.path);
    // Capturing starts before the first attempt and ends after the third, so a message repeated by
    // a later attempt would show up in the count.
    testing::internal::CaptureStderr();
    for (int attempt = 0; attempt < 3; ++attempt) {
      EXPECT_FALSE(AcquireBase()) << c.path;
      EXPECT_EQ(qv::os::LastError(), qv::os::kNteKeysetNotDef) << c.path;
    }
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountOf(message, "\n"), 1u) << "one message per path: " << message;
    EXPECT_EQ(message, "quorvel: QUORVEL_CSP_DEFINITIONS=\"" + c.path + "\": " + c.why + "; no providers defined\n");
  }
  // Cancels the timer; left running, it would kill whatever test the program had reached when the
  // 60 seconds were up.
  alarm(0);

  dir.Write("limit.txt", DefinitionsOfSize(qv::os::posix::kMaxDefinitionsFileSize));
  sandbox_.Use(dir.Name("limit.txt"));
  EXPECT_TRUE(AcquireBase()) << "a file of exactly 1 MiB is read";
}

// Outside the tests' hooks the environment configures the backend: the
// definitions file that QUORVEL_CSP_DEFINITIONS names, and the user ($USER)
// whose name the default container takes.
TEST(ProviderEnvironmentTest, TheEnvironmentNamesTheDefinitionsAndTheUser) {
  // The body runs in a process of its own, so the variables it sets do not reach other tests. Any
  // false it returns, at whichever step, fails the test.
  qvtest::ExpectInFreshProcess([] {
    qvtest::RegistryScope registry;
    registry.Dir().Write("providers.txt", "provider 1 From The Environment\n");
    setenv("QUORVEL_CSP_DEFINITIONS", registry.Dir().Name("providers.txt").c_str(), 1);
    setenv("USER", "Zed", 1);
    qv::os::ProviderHandle handle = 0;
    if (AcquireBase()) return false;  // the file replaces the built-in providers
    if (!qv::os::AcquireProviderContext(handle, nullptr, "From The Environment", 1, qv::os::kNewKeyset)) return false;
    // The null container above stands for the default one, so reading the container's name back
    // shows which user name the backend took.
    uint8_t name[64] = {};
    uint32_t length = sizeof name;
    const bool read = qv::os::GetProviderParameter(handle, qv::os::kParamContainer, name, length, 0);
    qv::os::ReleaseProviderContext(handle);
    return read && std::string(reinterpret_cast<const char*>(name)) == "Zed";
  });
}

// The definitions are read once per version of the file: a change of its
// contents alone goes unseen (what the cache relies on), one of its
// modification time, size or inode is read.
TEST_F(ProviderBackendTest, AFileIsReadAgainOnlyWhenItsVersionChanges) {
  const qvtest::ScratchDir& dir = sandbox_.Dir();
  const std::string path = dir.Name("providers.txt");
  sandbox_.Use(path);
  // Alpha, Bravo and Delta have five letters each and so give files of 17 bytes; Charlie gives 19.
  // That is how the cases below change the contents, time or inode without touching the size.
  auto provider = [](const char* name) { return std::string("provider 1 ") + name + "\n"; };
  auto modified = [&] {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    return status.st_mtim;
  };
  auto setModified = [](const std::string& file, timespec when) {
    // utimensat takes the access time first and the modification time second; both get the same
    // value here.
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  };
  auto opens = [](const char* name) {
    qv::os::ProviderHandle handle = 0;
    // The default container may be left from an earlier case, and then kNewKeyset fails because it
    // exists; the second call opens it. A provider the definitions lack fails both calls, so the
    // result tells whether the provider is defined.
    const bool opened = qv::os::AcquireProviderContext(handle, nullptr, name, 1, qv::os::kNewKeyset) ||
                        qv::os::AcquireProviderContext(handle, nullptr, name, 1, 0);
    qv::os::ReleaseProviderContext(handle);
    return opened;
  };
  const struct {
    const char* change;
    const char* next;  // the provider the file defines afterwards
    bool reread;
  } cases[] = {
      {"contents", "Bravo", false},
      {"time", "Bravo", true},
      {"size", "Charlie", true},
      {"inode", "Delta", true},
  };
  for (const auto& c : cases) {
    // Every case starts again from Alpha at one fixed time, and opening it puts that version in
    // the cache. The "contents" case also needs this file to keep its inode when written again, or
    // the change would be noticed.
    dir.Write("providers.txt", provider("Alpha"));
    setModified(path, {1000000000, 0});
    ASSERT_TRUE(opens("Alpha")) << c.change;
    const timespec before = modified();
    if (std::string(c.change) == "inode") {
      // The replacement is written while the old file still exists, so the two cannot share an
      // inode. Its size matches already and its time is copied, which leaves the inode as the sole
      // difference once it is renamed into place.
      dir.Write("replacement.txt", provider(c.next));
      setModified(dir.Name("replacement.txt"), before);
      std::filesystem::rename(dir.Path("replacement.txt"), path);
    } else {
      dir.Write("providers.txt", provider(c.next));
      setModified(path, std::string(c.change) == "time" ? timespec{before.tv_sec + 1, 0} : before);
    }
    // An unseen change shows in both checks: the new provider is unknown and Alpha still opens.
    // After a reread it is the other way round.
    EXPECT_EQ(opens(c.next), c.reread) << c.change;
    EXPECT_EQ(opens("Alpha"), !c.reread) << c.change;
  }
}

TEST_F(ProviderBackendTest, AcquisitionFailsAsTheSystemsProvidersDo) {
  const std::string tooLong(256, 'c');
  // The error tells which check refused the call. A provider that is not defined gives
  // kNteKeysetNotDef, a defined one asked for under another type kNteProvTypeNoMatch, and a
  // container that does not exist kNteBadKeyset, whether it is to be opened or deleted. The name
  // of 256 bytes is refused even though kNewKeyset would create it.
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
    // Starts at a value other than 0, so the check below proves that a failed call clears the
    // handle.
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
  // Closing the store makes the next call find Box in what was saved, not in what this process
  // still holds in memory.
  qv::os::CloseRegistryStore();  // what a later process finds
  ASSERT_TRUE(AcquireProviderContext(handle, "Box", qvtest::kBaseProvider, 1, 0));
  qv::os::ReleaseProviderContext(handle);
  EXPECT_FALSE(AcquireProviderContext(handle, "box", qvtest::kEnhancedProvider, 1, qv::os::kNewKeyset));
  EXPECT_EQ(qv::os::LastError(), qv::os::kNteExists) << "names compare ignoring case; RSA providers share";
  EXPECT_FALSE(AcquireProviderContext(handle, "Box", qvtest::kBaseProvider, 1, qv::os::kMachineKeyset))
      << "the machine's containers are others";
  EXPECT_FALSE(AcquireProviderContext(handle, "Box", qvtest::kBaseDssProvider, 3, 0)) << "the DSS store is another";
  // Deletion is a flag of the acquiring call: it succeeds without giving a handle, so there is
  // nothing to release after it.
  ASSERT_TRUE(AcquireProviderContext(handle, "Box", qvtest::kBaseProvider, 1, qv::os::kDeleteKeyset));
  EXPECT_EQ(handle, 0u) << "deleting leaves no context open";
  EXPECT_FALSE(AcquireProviderContext(handle, "Box", qvtest::kBaseProvider, 1, 0));
  EXPECT_EQ(qv::os::LastError(), qv::os::kNteBadKeyset);
  // In a registry path a backslash separates keys, so the name must not be taken as a key "back"
  // with a key "slash" below it.
  ASSERT_TRUE(AcquireProviderContext(handle, "back\\slash", qvtest::kBaseProvider, 1, qv::os::kNewKeyset))
      << "a backslash is part of the name";
  qv::os::ReleaseProviderContext(handle);
}

// Apartments acquire at the same time while the file changes: each
// acquisition sees one whole version, and a context keeps the definitions
// it was opened from.
TEST_F(ProviderBackendTest, ThreadsShareTheDefinitionsWhileTheFileChanges) {
  const qvtest::ScratchDir& dir = sandbox_.Dir();
  const std::string path = dir.Name("providers.txt");
  const std::string text = std::string("provider 1 ") + qvtest::kBaseProvider + "\nalgorithm 6602 40 RC2\n";
  dir.Write("providers.txt", text);
  sandbox_.Use(path);
  // The threads pass no kNewKeyset and can only open a container that exists, so this has to come
  // before they start.
  ASSERT_TRUE(AcquireBase());  // makes the default container
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  // The threads count failures in an atomic and the test checks the total after joining. They use
  // stop, failures and the test's strings by reference, so none of them may outlive this function.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      while (!stop) {
        qv::os::ProviderHandle handle = 0;
        if (!qv::os::AcquireProviderContext(handle, nullptr, qvtest::kBaseProvider, 1, 0)) {
          ++failures;
          continue;
        }
        uint8_t record[32];
        uint32_t length = sizeof record;
        // All versions list RC2 first and differ only in a trailing comment, so whichever version
        // a context was opened from, another answer means a torn or lost set of definitions.
        if (!qv::os::GetProviderParameter(handle, qv::os::kParamEnumAlgorithms, record, length, qv::os::kFirstItem) ||
            std::strcmp(reinterpret_cast<char*>(record + 12), "RC2") != 0) {
          ++failures;
        }
        qv::os::ReleaseProviderContext(handle);
      }
    });
  }
  for (int version = 0; version < 50; ++version) {
    // A new version of the same definitions, put in place whole.
    dir.Write("next.txt", text + "# version " + std::to_string(version) + "\n");
    // rename replaces the file in one step, so a reader opens either the old file or the new one,
    // never one half written. The new inode marks it as a new version even when size and time are
    // equal.
    std::filesystem::rename(dir.Path("next.txt"), path);
  }
  // Nothing between starting and joining the threads may return early, as a failed ASSERT would:
  // destroying a thread that is still joinable ends the program.
  stop = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
}

// Container names come in the registry's order: ASCII letters without
// regard to case, and bytes from 0x80 on after every ASCII byte.
TEST_F(ProviderBackendTest, ContainersAreListedInTheRegistrysOrder) {
  // Made out of order, so that the list cannot come out right merely by keeping the order of
  // creation.
  const std::vector<std::string> made = {"rt2\xCE\xB1", "RT2CASE", "rt2_", "rt2b", "RT2A", "rt2\xC3\xA9t\xC3\xA9"};
  for (const std::string& name : made) {
    qv::os::ProviderHandle handle = 0;
    ASSERT_TRUE(qv::os::AcquireProviderContext(handle, name.c_str(), qvtest::kBaseProvider, 1, qv::os::kNewKeyset));
    qv::os::ReleaseProviderContext(handle);
  }
  qv::os::ProviderHandle handle = 0;
  ASSERT_TRUE(qv::os::AcquireProviderContext(handle, "RT2A", qvtest::kBaseProvider, 1, 0));
  std::vector<std::string> listed;
  uint8_t item[64];
  uint32_t length = sizeof item;
  // kFirstItem starts the enumeration and 0 continues it, so the flag is dropped after the first
  // round. The position is kept with the context, not by the caller.
  for (uint32_t flags = qv::os::kFirstItem;
       qv::os::GetProviderParameter(handle, qv::os::kParamEnumContainers, item, length, flags); flags = 0) {
    listed.emplace_back(reinterpret_cast<char*>(item));
    // The length is both input and output: it goes in as the buffer's size and can come back as
    // the item's, so it is set again before the next call.
    length = sizeof item;
  }
  // The loop stops at any failure; this check tells the end of the list from a real error. It
  // comes before the release so that no other call lies between.
  EXPECT_EQ(qv::os::LastError(), qv::os::kErrorNoMoreItems);
  qv::os::ReleaseProviderContext(handle);
  // "_" (0x5F) sorts after the upper-case letters it is compared with.
  EXPECT_EQ(listed, (std::vector<std::string>{"RT2A", "rt2b", "RT2CASE", "rt2_", "rt2\xC3\xA9t\xC3\xA9",
                                              "rt2\xCE\xB1"}));
}

TEST_F(ProviderBackendTest, ParameterReadsAnswerSizesAndRefuseShortBuffers) {
  qv::os::ProviderHandle handle = 0;
  ASSERT_TRUE(qv::os::AcquireProviderContext(handle, "Alice", qvtest::kBaseProvider, 1, qv::os::kNewKeyset));
  uint32_t length = 0;
  // With a null buffer the call succeeds and just reports the size needed, the NUL included; the 0
  // passed in is not taken as a buffer that is too short.
  ASSERT_TRUE(qv::os::GetProviderParameter(handle, qv::os::kParamName, nullptr, length, 0));
  EXPECT_EQ(length, std::strlen(qvtest::kBaseProvider) + 1);
  uint8_t small[5];  // one short of "Alice" with its NUL
  length = sizeof small;
  EXPECT_FALSE(qv::os::GetProviderParameter(handle, qv::os::kParamContainer, small, length, 0));
  EXPECT_EQ(qv::os::LastError(), qv::os::kErrorMoreData);
  EXPECT_EQ(length, 6u);

  // A record needs its 32 bytes; a failed item is not skipped.
  uint8_t record[32];
  // One byte short: the call fails but sets length to 32, which the next call passes on as it
  // stands. That call continues with flags 0 and still gets RC2, the first algorithm, so the
  // failure did not move the enumeration on.
  length = 31;
  EXPECT_FALSE(qv::os::GetProviderParameter(handle, qv::os::kParamEnumAlgorithms, record, length, qv::os::kFirstItem));
  EXPECT_EQ(length, 32u);
  ASSERT_TRUE(qv::os::GetProviderParameter(handle, qv::os::kParamEnumAlgorithms, record, length, 0));
  // The name follows three 4-byte fields, hence byte 12. The identifier comes first with its low
  // byte leading, so 0x6602 reads 02 66, and the name length at byte 8 is 4 for "RC2" and its NUL.
  EXPECT_STREQ(reinterpret_cast<char*>(record + 12), "RC2");
  EXPECT_EQ(record[0], 0x02);
  EXPECT_EQ(record[1], 0x66);
  EXPECT_EQ(record[8], 4) << "the name length counts its NUL";

  length = sizeof record;
  EXPECT_FALSE(qv::os::GetProviderParameter(handle, 3 /* PP_IMPTYPE */, record, length, 0));
  EXPECT_EQ(qv::os::LastError(), qv::os::kNteBadType);

  qv::os::ReleaseProviderContext(handle);
  // Buffer and parameter are valid here, so the released handle is the one thing left to refuse.
  length = sizeof record;
  EXPECT_FALSE(qv::os::GetProviderParameter(handle, qv::os::kParamName, record, length, 0))
      << "a released handle is refused, not followed";
  EXPECT_EQ(qv::os::LastError(), qv::os::kErrorInvalidHandle);
  qv::os::ReleaseProviderContext(handle);  // twice: ignored
}

}  // namespace

#endif
