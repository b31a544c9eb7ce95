/*
 * Runs FileAccess against real files in a scratch directory and compares both its answers and the
 * exact text it leaves in the log. Hooks stand in for what a healthy disk will not produce on
 * demand: sharing violations, a full disk, a chosen ANSI code page, Windows 98. The numbers in
 * parentheses in the expected messages differ by route, so they show which branch handled a name
 * as well as that it failed. A second fixture adds a child process that really holds a file, with
 * marker files in the scratch directory as the signals between the two processes.
 */
#include "platform/FileAccess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <filesystem>
#include <string>
#include <thread>

#include "FileTestSupport.h"
#include "platform/FileLoader.h"
#include "platform/SystemPath.h"
#include "support/ChildProcess.h"
#include "support/HooksScope.h"
#include "support/ScratchDir.h"

namespace {

using qvtest::Lines;
using qvtest::Name;
using qvtest::OpenFailure;
using qvtest::RenderText;
using qvtest::SystemText;
using Clock = std::chrono::steady_clock;

// Code page 1252 cannot represent these letters exactly, so under it this name takes the route
// that logs "utf8Filename" instead of "filename".
constexpr char kGreek[] = "αβγ_ΔΩ.txt";

// GoogleTest builds a new fixture object for each test, so every test starts with its own log and
// scratch directory.
class FileAccessTest : public ::testing::Test {
 protected:
  // Declared first, so it is constructed before the directory and the log and destroyed after
  // them.
  qvtest::HooksScope hooks_;
  qvtest::ScratchDir dir_;
  // Where one test provokes several failures, it often uses local logs instead, so that each text
  // can be compared whole.
  Logger log_;
};

TEST_F(FileAccessTest, EmptyNamesOpenNothingAndOnlyTheReaderSaysWhy) {
  Name empty("");
  EXPECT_EQ(FileAccess::OpenForRead(empty, &log_), qv::os::kInvalidFile);
  EXPECT_EQ(RenderText(log_), Lines({"Cannot open file, filename is empty."}));
  // A second log is needed because log_ already holds the reader's message; only an untouched one
  // can show that the writer says nothing.
  Logger writeLog;
  EXPECT_EQ(FileAccess::CreateForWrite(empty, &writeLog), qv::os::kInvalidFile);
  EXPECT_EQ(RenderText(writeLog), "");
  // An empty name returns before the closing "Failed to write complete file" record that other
  // failed writes leave.
  EXPECT_FALSE(FileAccess::WriteWholeFile(empty, "x", 1, &writeLog));
  EXPECT_FALSE(FileAccess::FileExists(empty, &writeLog));
  EXPECT_EQ(RenderText(writeLog), "");
}

TEST_F(FileAccessTest, FailedOpensRecordThePathTheNameAndTheSystemText) {
  // Set for the Greek row: with a code page that could hold the name, the expected keyword would
  // be different.
  hooks_.SetAnsiCodePage(1252);
  struct Case {
    const char* why;
    std::string leaf;
    bool windows98;
    // The number in "Failed to open file (N)": 3 in the wide-path rows, 2 when the 8-bit calls are
    // used.
    const char* path;
    // The label in front of the name in the log. It changes with the name's representability, not
    // with the error.
    const char* keyword;
    uint32_t code;
  };
  const Case cases[] = {
      {"missing file, wide path", "missing.txt", false, "3", "filename", qv::os::kErrorFileNotFound},
      {"missing directory", "no-dir/missing.txt", false, "3", "filename", qvtest::MissingDirectoryError()},
      {"name outside the ANSI code page", kGreek, false, "3", "utf8Filename", qv::os::kErrorFileNotFound},
      {"the 8-bit calls of Windows 98", "missing.txt", true, "2", "filename", qv::os::kErrorFileNotFound},
  };
  for (const Case& c : cases) {
    // Lives inside the loop body, so it is destroyed at the end of each row and before the next
    // row's settings are made.
    qvtest::HooksScope scope;
    if (c.windows98) scope.PretendWindows98();
    Logger log;
    Name name(dir_.Name(c.leaf));
    EXPECT_EQ(FileAccess::OpenForRead(name, &log), qv::os::kInvalidFile) << c.why;
    // For the first row this is three lines: "Failed to open file (3)", "filename: " with the full
    // name, and "osErrorInfo: " with the platform's text for a missing file.
    EXPECT_EQ(RenderText(log), OpenFailure(c.path, c.keyword, dir_.Name(c.leaf), c.code)) << c.why;
    EXPECT_FALSE(FileAccess::FileExists(name, nullptr)) << c.why;
  }
}

TEST_F(FileAccessTest, NameWithANulCharacterIsRefusedNotCutShort) {
  // "held" exists; "held<NUL>.txt" must not open it.
  dir_.Write("held", "data");
  // The NUL is appended as a single character. Written inside a string literal it would end the
  // literal's text, and ".txt" would be lost.
  const std::u16string units = std::filesystem::path(dir_.Path("held")).u16string() + u'\0' + u".txt";
  // The length is passed explicitly, so the units behind the NUL are copied too; SysAllocString
  // would stop at it.
  BSTR text = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(units.data()), static_cast<UINT>(units.size()));
  XString name;
  name.SetBstr(text);
  SysFreeString(text);
  EXPECT_EQ(FileAccess::OpenForRead(name, &log_), qv::os::kInvalidFile);
  // The logged name ends at the NUL and reads as the existing file "held", so it is the
  // invalid-name error that tells this apart from a failed open of that file.
  EXPECT_EQ(RenderText(log_), OpenFailure("3", "filename", dir_.Name("held"), qv::os::kErrorInvalidName));
  EXPECT_FALSE(FileAccess::WriteWholeFile(name, "x", 1, nullptr));
  // "data" is 4 bytes. A write through the shortened name would have left the 1 byte "x".
  EXPECT_EQ(dir_.Read("held").size(), 4u);
}

TEST_F(FileAccessTest, SharingViolationsAreRetriedThreeTimesFiftyMillisecondsApart) {
  dir_.Write("f.txt", "abc");
  Name name(dir_.Name("f.txt"));
  // Three violations: the fourth and last attempt gets the file.
  hooks_->forcedSharingViolations = 3;
  // A steady clock cannot jump when the system time is adjusted, so the measured wait is reliable.
  const auto start = Clock::now();
  const qv::os::FileHandle file = FileAccess::OpenForRead(name, &log_);
  const auto waited = Clock::now() - start;
  EXPECT_NE(file, qv::os::kInvalidFile);
  FileAccess::CloseFile(file);
  // Three waits of 50 ms make 150 ms; the bound of 140 leaves room for timer granularity.
  EXPECT_GE(waited, std::chrono::milliseconds(140));
  // Violations that a later attempt overcomes leave no record.
  EXPECT_EQ(RenderText(log_), "");

  // Five: after the fourth attempt the open gives up, leaving the fifth.
  hooks_->forcedSharingViolations = 5;
  // This half counts attempts instead of measuring time, so the waits are removed.
  hooks_->openRetryDelayMs = 0;
  EXPECT_EQ(FileAccess::OpenForRead(name, &log_), qv::os::kInvalidFile);
  // Each attempt uses up one forced violation: 5 - 4 = 1. A remainder of 0 would mean a fifth
  // attempt, and 2 would mean only three.
  EXPECT_EQ(hooks_->forcedSharingViolations, 1u);
  EXPECT_EQ(RenderText(log_),
            OpenFailure("3", "filename", dir_.Name("f.txt"), qv::os::kErrorSharingViolation));
}

TEST_F(FileAccessTest, OtherErrorsAreNotRetried) {
  // The delay is made long so that a single wrong retry shows: one wait of 1000 ms already breaks
  // the 500 ms limit below.
  hooks_->openRetryDelayMs = 1000;
  Name name(dir_.Name("missing.txt"));
  const auto start = Clock::now();
  EXPECT_FALSE(FileAccess::FileExists(name, nullptr));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

// A second process holds the file for writing and shares it with nobody
// (file_holder: share mode 0 on Windows, an exclusive flock natively).
class HeldFileTest : public FileAccessTest {
 protected:
  // Returns only when the child has announced its hold through "held.txt.ready". Without that
  // handshake a test could open the file before the child does and succeed by accident.
  void SetUp() override {
    dir_.Write("held.txt", "original");
    holder_ = std::make_unique<qvtest::ChildProcess>("file_holder", dir_.Name("held.txt"));
    ASSERT_TRUE(holder_->Started());
    // The deadline turns a child that never gets the file into a failed assertion instead of a
    // test run that hangs.
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (!dir_.Exists("held.txt.ready") && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(dir_.Exists("held.txt.ready")) << "the holder never got the file";
  }
  // GoogleTest calls this even after a failed assertion in SetUp or in the test body, so the child
  // is told to let go in those cases as well.
  void TearDown() override { Release(); }
  // Asks the child to finish by creating "held.txt.release", waits for it and returns its exit
  // code. Without a child it returns -1, so a test may call it early and TearDown may call it
  // again.
  int Release() {
    if (!holder_) return -1;
    dir_.Write("held.txt.release", "");
    const int code = holder_->Wait();
    // Clearing the pointer is what makes the second call from TearDown do nothing.
    holder_.reset();
    return code;
  }

  // Null before SetUp and again after Release, which uses it to tell whether there is still a
  // child to stop.
  std::unique_ptr<qvtest::ChildProcess> holder_;
};

TEST_F(HeldFileTest, LoadingWaitsAbout150MillisecondsThenFailsWithTheSharingViolation) {
  Name name(dir_.Name("held.txt"));
  DataBuffer content;
  const auto start = Clock::now();
  // The loader opens the file through the same retrying open, so the wait comes from three delays
  // of 50 ms.
  EXPECT_FALSE(FileLoader::LoadFile(content, name, &log_));
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(140));
  // The upper bound shows that the loader gives up after its few attempts and does not wait for
  // the holder to leave.
  EXPECT_LT(waited, std::chrono::milliseconds(2000));
  EXPECT_EQ(RenderText(log_),
            OpenFailure("3", "filename", dir_.Name("held.txt"), qv::os::kErrorSharingViolation));

  // Release waits for the child's exit, so the file is free before the second load starts.
  EXPECT_EQ(Release(), 0);
  EXPECT_TRUE(FileLoader::LoadFile(content, name, nullptr));
  // "original" has 8 characters.
  EXPECT_EQ(content.Size(), 8u);
}

TEST_F(HeldFileTest, AWriterThatMeetsTheHolderLeavesItsFileUntouched) {
  // Natively the writer opens without truncating and truncates only once it
  // holds its lock; on Windows the open itself fails first.
  Name name(dir_.Name("held.txt"));
  // The outcome does not depend on the waits here, so they are skipped.
  hooks_->openRetryDelayMs = 0;
  EXPECT_FALSE(FileAccess::WriteWholeFile(name, "new", 3, &log_));
  // Two layers report in turn: the open writes its three lines, then the writer adds the name and
  // its own closing message.
  EXPECT_EQ(RenderText(log_),
            OpenFailure("3", "filename", dir_.Name("held.txt"), qv::os::kErrorSharingViolation) +
                Lines({"filename: " + dir_.Name("held.txt"), "Failed to write complete file (7)"}));
  // The holder must be gone before the content is read back, because on Windows its share mode
  // would refuse the test's own read too.
  EXPECT_EQ(Release(), 0);
  const std::vector<uint8_t> kept = dir_.Read("held.txt");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "original");
}

TEST_F(FileAccessTest, WriteWholeFileCreatesTruncatesAndWritesEmptyFiles) {
  Name name(dir_.Name("out.bin"));
  EXPECT_TRUE(FileAccess::WriteWholeFile(name, "hello", 5, &log_));
  EXPECT_EQ(dir_.Read("out.bin").size(), 5u);
  // The second text is shorter on purpose: without truncation the file would hold "hillo".
  EXPECT_TRUE(FileAccess::WriteWholeFile(name, "hi", 2, &log_));
  EXPECT_EQ(dir_.Read("out.bin"), (std::vector<uint8_t>{'h', 'i'}));
  // A null pointer is accepted together with length 0, and the earlier two bytes must still be
  // removed.
  EXPECT_TRUE(FileAccess::WriteWholeFile(name, nullptr, 0, &log_));
  EXPECT_TRUE(dir_.Exists("out.bin"));
  EXPECT_EQ(dir_.Read("out.bin").size(), 0u);
  EXPECT_EQ(RenderText(log_), "");
}

// The closing number depends on both the name and the step: a failed open gives 7 for a name the
// code page holds and 6 for the Greek one, a failed write gives 1 and 3.
TEST_F(FileAccessTest, FailedWritesRecordThePathsOwnSteps) {
  hooks_.SetAnsiCodePage(1252);
  const std::string ascii = dir_.Name("no-dir/out.txt");
  const std::string greek = dir_.Name(std::string("no-dir/") + kGreek);
  {
    Logger log;
    Name name(ascii);
    EXPECT_FALSE(FileAccess::WriteWholeFile(name, "x", 1, &log));
    EXPECT_EQ(RenderText(log), OpenFailure("3", "filename", ascii, qvtest::MissingDirectoryError()) +
                                   Lines({"filename: " + ascii, "Failed to write complete file (7)"}));
  }
  {
    Logger log;
    Name name(greek);
    EXPECT_FALSE(FileAccess::WriteWholeFile(name, "x", 1, &log));
    EXPECT_EQ(RenderText(log), OpenFailure("3", "utf8Filename", greek, qvtest::MissingDirectoryError()) +
                                   Lines({"utf8Filename: " + greek, "Failed to write complete file (6)"}));
  }
  // The disk fills up during the write: the file stays as far as it got.
  {
    Logger log;
    Name name(dir_.Name("full.txt"));
    // One fault is enough: the open succeeds, and the write that follows it reports a full disk.
    hooks_->forcedWriteFaults = 1;
    EXPECT_FALSE(FileAccess::WriteWholeFile(name, "x", 1, &log));
    EXPECT_EQ(RenderText(log), Lines({"filename: " + dir_.Name("full.txt"), SystemText(qv::os::kErrorDiskFull),
                                      "Failed to write complete file (1)"}));
    // The file was created before the write failed, and the writer does not delete it.
    EXPECT_TRUE(dir_.Exists("full.txt"));
  }
  {
    Logger log;
    Name name(dir_.Name(kGreek));
    hooks_->forcedWriteFaults = 1;
    EXPECT_FALSE(FileAccess::WriteWholeFile(name, "x", 1, &log));
    // On this route a failed write is recorded without the name, unlike the block above.
    EXPECT_EQ(RenderText(log), Lines({SystemText(qv::os::kErrorDiskFull), "Failed to write complete file (3)"}));
  }
}

TEST_F(FileAccessTest, NamesReachTheSystemExactlyWhateverTheAnsiCodePageMakesOfThem) {
  // Greek is lost in 1252; U+00A5 may become "\" in 932; an emoji needs a
  // surrogate pair. Each file must appear under exactly its own name.
  struct Case {
    uint32_t codePage;
    const char* leaf;
  };
  const Case cases[] = {{1252, kGreek}, {932, "yen¥sign.txt"}, {1252, "smile😀.txt"}};
  for (const Case& c : cases) {
    qvtest::HooksScope scope;
    scope.SetAnsiCodePage(c.codePage);
    Name name(dir_.Name(c.leaf));
    // Stops here on failure, since the checks below need the file; the log text is added to
    // explain the failure.
    ASSERT_TRUE(FileAccess::WriteWholeFile(name, "abc", 3, &log_)) << c.leaf << RenderText(log_);
    EXPECT_TRUE(dir_.Exists(c.leaf)) << c.leaf;
    bool sized = false;
    // Looks the file up again through the same name, so writing and reading must agree on the
    // conversion.
    EXPECT_EQ(FileAccess::GetFileSizeByName(name, &log_, sized), 3u) << c.leaf;
    EXPECT_TRUE(sized);
  }
  // Three names must give exactly three directory entries. Two names merged into one would give
  // fewer, and a stray file under a mangled name would give more.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Root()), {}), 3);
  EXPECT_EQ(RenderText(log_), "");
}

// Regression: once the representability check had left the lossy ANSI
// form of a name behind (empty for a name made only of characters the code
// page lacks), every operation took that form's length for the name's and
// answered as for an empty name.
TEST_F(FileAccessTest, EveryOperationOnANameWithNoAnsiCharacterSeesTheWholeName) {
  hooks_.SetAnsiCodePage(1252);
  const std::filesystem::path saved = std::filesystem::current_path();
  // The names below are relative because a full path would bring in characters that the code page
  // has, and the ANSI form would no longer be empty.
  std::filesystem::current_path(dir_.Root());
  dir_.Write("日本", "abc");
  // Each entry returns true only if the operation reached the three-byte file, or wrote it in the
  // case of WriteWholeFile.
  const struct {
    const char* name;
    std::function<bool(XString&)> run;
  } operations[] = {
      {"FileExists", [&](XString& n) { return FileAccess::FileExists(n, &log_); }},
      {"GetFileSizeByName",
       [&](XString& n) {
         bool sized = false;
         return FileAccess::GetFileSizeByName(n, &log_, sized) == 3 && sized;
       }},
      {"OpenForRead",
       [&](XString& n) {
         const qv::os::FileHandle file = FileAccess::OpenForRead(n, &log_);
         FileAccess::CloseFile(file);
         return file != qv::os::kInvalidFile;
       }},
      {"DataBuffer LoadFile",
       [&](XString& n) {
         DataBuffer bytes;
         return FileLoader::LoadFile(bytes, n, &log_) && bytes.Size() == 3;
       }},
      {"StringBuffer LoadFile",
       [&](XString& n) {
         StringBuffer text;
         return FileLoader::LoadFile(text, n, &log_) && text.Length() == 3;
       }},
      {"ReadTextFile",
       [&](XString& n) {
         std::unique_ptr<StringBuffer> text(FileLoader::ReadTextFile(n, &log_));
         return text && text->Length() == 3;
       }},
      {"WriteWholeFile", [&](XString& n) { return FileAccess::WriteWholeFile(n, "abc", 3, &log_); }},
  };
  for (const auto& operation : operations) {
    // A new name for each operation, so that none inherits what an earlier one left in the
    // XString.
    Name name("日本");
    // More than a precondition: this call runs the representability check, whose leftovers the
    // operation must then ignore.
    ASSERT_FALSE(FileAccess::TakesEightBitPath(name));
    EXPECT_TRUE(operation.run(name)) << operation.name;
  }
  // Windows does not remove a directory that is a process's current one, so the scratch directory
  // has to be left before it is cleaned up.
  std::filesystem::current_path(saved);
  EXPECT_EQ(RenderText(log_), "");
}

TEST_F(FileAccessTest, NewFilesAreNeverOpenedUnderATakenName) {
  dir_.Write("taken.txt", "keep");
  Name name(dir_.Name("taken.txt"));
  // With false as the last argument a taken name is an ordinary answer and leaves no record; with
  // true, as below, it is logged like any failed open for writing.
  EXPECT_EQ(FileAccess::WriteNewFile(name, "new", 3, &log_, false), FileAccess::NewFileResult::kNameTaken);
  EXPECT_EQ(RenderText(log_), "");
  EXPECT_EQ(FileAccess::WriteNewFile(name, "new", 3, &log_, true), FileAccess::NewFileResult::kNameTaken);
  EXPECT_EQ(RenderText(log_), OpenFailure("3", "filename", dir_.Name("taken.txt"), qv::os::kErrorFileExists) +
                                  Lines({"filename: " + dir_.Name("taken.txt"), "Failed to write complete file (7)"}));
  // Neither call may have opened the file for writing, so the four old bytes remain.
  EXPECT_EQ(dir_.Read("taken.txt"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));

  Name fresh(dir_.Name("fresh.txt"));
  EXPECT_EQ(FileAccess::WriteNewFile(fresh, "new", 3, nullptr, false), FileAccess::NewFileResult::kWritten);
  EXPECT_EQ(dir_.Read("fresh.txt").size(), 3u);
}

TEST_F(FileAccessTest, NewFilesNeverFollowAPlantedSymbolicLink) {
  if (qv::os::PathsHaveDriveLetters()) GTEST_SKIP() << "symbolic links are planted on POSIX only";
  dir_.Write("victim.txt", "precious");
  std::filesystem::create_symlink(dir_.Path("victim.txt"), dir_.Path("link-to-file.txt"));
  // The link's target does not exist, so an ordinary create would follow the link and make the
  // file there. The name must count as taken although nothing can be read through it.
  std::filesystem::create_symlink(dir_.Path("would-be-created.txt"), dir_.Path("dangling.txt"));
  for (const char* leaf : {"link-to-file.txt", "dangling.txt"}) {
    Name name(dir_.Name(leaf));
    EXPECT_EQ(FileAccess::WriteNewFile(name, "evil", 4, nullptr, false), FileAccess::NewFileResult::kNameTaken)
        << leaf;
  }
  const std::vector<uint8_t> victim = dir_.Read("victim.txt");
  EXPECT_EQ(std::string(victim.begin(), victim.end()), "precious");
  // Shows that the dangling link was not followed, which the result code alone would not prove.
  EXPECT_FALSE(dir_.Exists("would-be-created.txt"));

  // A created file is its owner's alone.
  Name fresh(dir_.Name("private.txt"));
  ASSERT_EQ(FileAccess::WriteNewFile(fresh, "x", 1, nullptr, false), FileAccess::NewFileResult::kWritten);
  const auto permissions = std::filesystem::status(dir_.Path("private.txt")).permissions();
  // The mask drops special bits such as set-user-ID, leaving mode 0600. A file made with 0666
  // under the common umask 022 would be 0644 and fail here.
  EXPECT_EQ(permissions & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(FileAccessTest, FileExistsOnlyForFilesThatCanBeRead) {
  dir_.Write("here.txt", "1");
  std::filesystem::create_directory(dir_.Path("sub"));
  Name here(dir_.Name("here.txt")), sub(dir_.Name("sub")), missing(dir_.Name("gone.txt"));
  EXPECT_TRUE(FileAccess::FileExists(here, nullptr));
  EXPECT_FALSE(FileAccess::FileExists(sub, nullptr));
  EXPECT_FALSE(FileAccess::FileExists(missing, nullptr));
  // A directory is refused as Windows refuses it, natively too (where the
  // text still says why).
  qv::os::NativeName native;
  // The directory is also opened one layer down, because FileExists returns only a bool and the
  // error has to be seen itself.
  SystemPath::ForSystem(sub, false, native);
  qv::os::FileError error;
  EXPECT_EQ(qv::os::OpenFile(native, qv::os::Access::kRead, qv::os::Sharing::kRead, qv::os::Creation::kOpenExisting,
                             error),
            qv::os::kInvalidFile);
  EXPECT_EQ(error.code, qv::os::kErrorAccessDenied);
  EXPECT_FALSE(FileAccess::FileExists(sub, &log_));
  StringBuffer text;
  // Uses the system code of the real failure. SystemText(kErrorAccessDenied) would translate the
  // Win32 number back and could give another message than the one logged.
  text.AppendErrorText(error.systemCode);
  EXPECT_EQ(RenderText(log_), Lines({"Failed to open file (3)", "filename: " + dir_.Name("sub"),
                                     std::string("osErrorInfo: ") + text.GetText()}));
}

TEST_F(FileAccessTest, SizesBeyondWhatTheLibraryCanHoldFailInsteadOfWrapping) {
  // 4 GiB + 3 bytes, sparse: its low 32 bits would claim 3 bytes.
  dir_.Write("huge.bin", "");
  std::filesystem::resize_file(dir_.Path("huge.bin"), (uint64_t{1} << 32) + 3);
  Name name(dir_.Name("huge.bin"));
  // Starts as true so that the check below proves the failure clears it.
  bool sized = true;
  EXPECT_EQ(FileAccess::GetFileSizeByName(name, &log_, sized), 0u);
  EXPECT_FALSE(sized);
  EXPECT_EQ(RenderText(log_), Lines({SystemText(qv::os::kErrorFileTooLarge), "filename: " + dir_.Name("huge.bin"),
                                     "Failed to get file size"}));

  // Below the limit the size is the size; the limit itself may be lowered.
  dir_.Write("small.bin", "12345");
  Name small(dir_.Name("small.bin"));
  // sized is still false from the huge file, so this call must set it again.
  EXPECT_EQ(FileAccess::GetFileSizeByName(small, nullptr, sized), 5u);
  EXPECT_TRUE(sized);
  // The last argument is the largest size accepted: 5 bytes against a limit of 4 fail just as the
  // huge file did, with size 0 and sized false.
  EXPECT_EQ(FileAccess::GetFileSizeByName(small, nullptr, sized, 4), 0u);
  EXPECT_FALSE(sized);
}

}  // namespace
