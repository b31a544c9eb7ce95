/*
 * Checks how temporary file names are formed and how files are created under them. A name joins
 * the directory, the stem of the template's last component, an underscore, four random characters
 * and an extension. QuorvelRand objects on one thread share their state, so reseeding a local
 * object also steers the draws TempFile makes, and a test can occupy the very name that comes
 * next. The POSIX tests also redirect the temporary directory through TMPDIR.
 */
#include "platform/TempFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "FileTestSupport.h"
#include "platform/QuorvelRand.h"
#include "platform/SystemDirectories.h"
#include "support/HooksScope.h"
#include "support/ScratchDir.h"

namespace {

using qvtest::Lines;
using qvtest::Name;
using qvtest::OpenFailure;
using qvtest::RenderText;

constexpr uint32_t kSeed = 20240611;

// The four characters the generator gives after Reseed(kSeed), worked out
// from its draws: 0-25 are "A"-"Z", 26-35 "0"-"9".
std::string PredictedChars() {
  QuorvelRand random;
  random.Reseed(kSeed);
  std::string chars;
  for (int i = 0; i < 4; ++i) {
    const uint32_t value = random.RandomInRange(0, 35);
    // 25 gives "Z", 26 gives "0" and 35 gives "9".
    chars += static_cast<char>(value < 26 ? 'A' + value : '0' + (value - 26));
  }
  // Rewinds the generator, so the next four draws on this thread, made inside TempFile, are the
  // ones just predicted. Nothing else may draw between this call and the code under test.
  random.Reseed(kSeed);
  return chars;
}

std::string Escaped(const std::string& text) { return std::regex_replace(text, std::regex(R"([\\.^$|()\[\]{}*+?])"), R"(\$&)"); }

class TempFileTest : public ::testing::Test {
 protected:
  std::string MakeName(const std::string& nameTemplate, const std::string& directory) {
    Name tmpl(nameTemplate), dir(directory);
    XString out;
    EXPECT_TRUE(TempFile::MakeTempName(tmpl, dir, out));
    return out.GetUtf8();
  }

  qvtest::HooksScope hooks_;
  qvtest::ScratchDir dir_;
};

TEST_F(TempFileTest, AppendRandomCharsMapsDrawsToLettersAndDigits) {
  const std::string expected = PredictedChars();
  StringBuffer text("x");
  TempFile::AppendRandomChars(text);
  EXPECT_EQ(text.GetText(), "x" + expected);
  // With the first call this makes 201 calls of four characters each, hence the 804 after the "x".
  for (int i = 0; i < 200; ++i) TempFile::AppendRandomChars(text);
  EXPECT_TRUE(std::regex_match(text.GetText(), std::regex("x[A-Z0-9]{804}")));
}

TEST_F(TempFileTest, NamesFollowTheTemplate) {
  struct Case {
    const char* nameTemplate;
    const char* directory;
    const char* start;  // after the directory
    const char* end;
  };
  // The stem ends at the last dot, so "a.b.c" gives "a.b_" and ".c". A missing extension becomes
  // ".tmp" and a missing stem becomes "x". Both kinds of slash separate components, and a
  // directory that already ends in one gets no second.
  const Case cases[] = {
      {"report.txt", "/d", "/d/report_", ".txt"},
      {"data", "/d/", "/d/data_", ".tmp"},
      {"", "C:\\t\\", "C:\\t\\x_", ".tmp"},
      {"a.b.c", "/d", "/d/a.b_", ".c"},
      // Only the last component: a template cannot leave the directory.
      {"../../etc/passwd", "/d", "/d/passwd_", ".tmp"},
      {"sub\\r.txt", "/d", "/d/r_", ".txt"},
      {"..", "/d", "/d/x_", ".tmp"},
      {"dir/", "/d", "/d/x_", ".tmp"},
  };
  for (const Case& c : cases) {
    const std::string name = MakeName(c.nameTemplate, c.directory);
    const std::regex shape(Escaped(c.start) + "[A-Z0-9]{4}" + Escaped(c.end));
    EXPECT_TRUE(std::regex_match(name, shape)) << c.nameTemplate << " gave " << name;
  }
}

TEST_F(TempFileTest, ANameThatExistsIsPassedOver) {
  const std::string first = dir_.Name("report_" + PredictedChars() + ".txt");
  // This call to PredictedChars rewinds the generator once more, so the first name MakeName forms
  // is the one taken here.
  dir_.Write("report_" + PredictedChars() + ".txt", "taken");
  const std::string name = MakeName("report.txt", dir_.Name(""));
  EXPECT_NE(name, first);
  EXPECT_FALSE(std::filesystem::exists(qvtest::Utf8Path(name)));
}

TEST_F(TempFileTest, TheTempDirectoryEndsInASeparator) {
  XString directory;
  SystemDirectories::GetTempDir(directory);
  const std::string text = directory.GetUtf8();
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(text.back() == '/' || text.back() == '\\') << text;
  EXPECT_TRUE(std::filesystem::is_directory(qvtest::Utf8Path(text))) << text;
}

TEST_F(TempFileTest, WriteTempFileWritesANewFileInTheTempDirectory) {
  Name tmpl("report.txt");
  XString out;
  ASSERT_TRUE(TempFile::WriteTempFile(tmpl, "abc", 3, nullptr, out));
  const std::filesystem::path written = qvtest::Utf8Path(out.GetUtf8());
  XString directory;
  SystemDirectories::GetTempDir(directory);
  // The directory already ends in a separator, so the file name follows it directly.
  EXPECT_TRUE(std::regex_match(std::string(out.GetUtf8()),
                               std::regex(Escaped(directory.GetUtf8()) + "report_[A-Z0-9]{4}\\.txt")))
      << out.GetUtf8();
  EXPECT_EQ(std::filesystem::file_size(written), 3u);

  // A second file while the first still exists gets another name.
  XString second;
  ASSERT_TRUE(TempFile::WriteTempFile(tmpl, "", 0, nullptr, second));
  EXPECT_STRNE(second.GetUtf8(), out.GetUtf8());
  EXPECT_EQ(std::filesystem::file_size(qvtest::Utf8Path(second.GetUtf8())), 0u);
  // These files lie in the real temporary directory, which the scratch directory does not clean
  // up, so the test removes them itself.
  std::filesystem::remove(written);
  std::filesystem::remove(qvtest::Utf8Path(second.GetUtf8()));
}

#ifndef _WIN32
// $TMPDIR names the POSIX temporary directory; these tests point it at a
// directory of their own. (Windows asks GetTempPath.)
class PosixTempDirTest : public TempFileTest {
 protected:
  // The value is copied because a later setenv may invalidate the pointer from getenv. The flag is
  // kept apart from the text so that an unset variable is not restored as an empty one.
  void SetUp() override {
    const char* saved = std::getenv("TMPDIR");
    hadTmpDir_ = saved != nullptr;
    if (hadTmpDir_) savedTmpDir_ = saved;
  }
  // GoogleTest runs this even after a failed assertion, so the changed variable does not reach
  // later tests.
  void TearDown() override {
    if (hadTmpDir_) {
      SetTmpDir(savedTmpDir_);
    } else {
      unsetenv("TMPDIR");
    }
  }
  static void SetTmpDir(const std::string& value) { setenv("TMPDIR", value.c_str(), 1); }

  bool hadTmpDir_ = false;
  std::string savedTmpDir_;
};

TEST_F(PosixTempDirTest, TmpDirGetsATrailingSlashAndAnEmptyOneMeansTmp) {
  XString directory;
  SetTmpDir(qvtest::PathUtf8(dir_.Root()));
  SystemDirectories::GetTempDir(directory);
  EXPECT_EQ(std::string(directory.GetUtf8()), qvtest::PathUtf8(dir_.Root()) + "/");
  SetTmpDir("");
  SystemDirectories::GetTempDir(directory);
  EXPECT_STREQ(directory.GetUtf8(), "/tmp/");
}

TEST_F(PosixTempDirTest, ASymbolicLinkPlantedUnderTheNextNameIsNeverFollowed) {
  // Another user plants a link to a file of their choosing under the name
  // the generator gives next. The link dangles, so the name looks free when
  // it is formed; a plain create would make the target through it.
  SetTmpDir(qvtest::PathUtf8(dir_.Root()));
  // Computing the name also leaves the generator just before it, so WriteTempFile tries the
  // planted name first.
  const std::string planted = "report_" + PredictedChars() + ".txt";
  std::filesystem::create_symlink(dir_.Path("chosen-by-attacker"), dir_.Path(planted));
  Name tmpl("report.txt");
  XString out;
  Logger log;
  ASSERT_TRUE(TempFile::WriteTempFile(tmpl, "secret", 6, &log, out));
  EXPECT_NE(std::string(out.GetUtf8()), dir_.Name(planted));
  // The target must still be missing: had the link been followed, the file would have been created
  // there.
  EXPECT_FALSE(dir_.Exists("chosen-by-attacker"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.Path(planted)));
  EXPECT_EQ(std::filesystem::file_size(qvtest::Utf8Path(out.GetUtf8())), 6u);
  const auto permissions = std::filesystem::status(qvtest::Utf8Path(out.GetUtf8())).permissions();
  // Exactly 0600 is expected. A file created with 0666 under the common mask 022 would show 0644
  // and fail.
  EXPECT_EQ(permissions & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Passing over a taken name is not an error, so the log stays empty.
  EXPECT_EQ(RenderText(log), "");
}

TEST_F(PosixTempDirTest, AMissingTempDirectoryFailsWithTheCreationsRecords) {
  // Only the name is set; the directory is never made, so creating the file must fail.
  SetTmpDir(dir_.Name("gone"));
  Name tmpl("r.txt");
  XString out;
  Logger log;
  EXPECT_FALSE(TempFile::WriteTempFile(tmpl, "x", 1, &log, out));
  // The output holds the attempted name even though the call failed, and the log records below
  // repeat it.
  const std::string name = out.GetUtf8();
  EXPECT_TRUE(std::regex_match(name, std::regex(Escaped(dir_.Name("gone/r_")) + "[A-Z0-9]{4}\\.txt"))) << name;
  // The record of the failed creation comes first, followed by the two lines for the incomplete
  // write.
  EXPECT_EQ(RenderText(log), OpenFailure("3", "filename", name, qv::os::kErrorFileNotFound) +
                                 Lines({"filename: " + name, "Failed to write complete file (7)"}));
}

#endif  // _WIN32

}  // namespace
