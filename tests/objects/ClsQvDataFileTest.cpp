// QvData's file members, its file-name field and its error log.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "TextSupport.h"
#include "core/StringBuffer.h"
#include "objects/ClsQvData.h"
#include "os/Os.h"
#include "platform/SystemDirectories.h"
#include "support/HooksScope.h"
#include "support/ScratchDir.h"

namespace {

using qvtest::Bstr;
using qvtest::Utf8Of;

std::string SystemText(uint32_t code) {
  StringBuffer text;
  text.AppendErrorText(qv::os::FileErrorFor(code).systemCode);
  return text.GetText();
}

class ClsQvDataFileTest : public ::testing::Test {
 protected:
  ClsQvDataFileTest() { hooks_.SetAnsiCodePage(1252); }

  int32_t LoadFile(const std::string& name) { return data_.LoadFile(Bstr(name).Get()); }
  int32_t SaveToFile(const std::string& name) { return data_.SaveToFile(Bstr(name).Get()); }

  qvtest::HooksScope hooks_;
  qvtest::ScratchDir dir_;
  ClsQvData data_;
};

TEST_F(ClsQvDataFileTest, AMissingFileGivesZeroAndTheThreeRenderingsOfItsRecords) {
  const std::string name = dir_.Name("missing.txt");
  EXPECT_EQ(LoadFile(name), 0);
  const std::string osText = SystemText(qv::os::kErrorFileNotFound);
  EXPECT_EQ(Utf8Of(data_.LastErrorText()),
            "Failed to open file (3)\r\nfilename: " + name + "\r\nosErrorInfo: " + osText + "\r\n");
  EXPECT_EQ(Utf8Of(data_.LastErrorHtml()),
            "Failed to open file (3)<br>filename: " + name + "<br>osErrorInfo: " + osText + "<br>");
  EXPECT_EQ(Utf8Of(data_.LastErrorXml()), "<QuorvelLog>\n<error>Failed to open file (3)</error>\n<filename>" + name +
                                              "</filename>\n<osErrorInfo>" + osText +
                                              "</osErrorInfo>\n</QuorvelLog>\n");
  // Reading leaves the log alone; a second failure adds to it.
  EXPECT_EQ(LoadFile(name), 0);
  const std::string twice = Utf8Of(data_.LastErrorText());
  EXPECT_EQ(twice.size(), 2 * ("Failed to open file (3)\r\nfilename: " + name + "\r\nosErrorInfo: " + osText + "\r\n").size());
}

TEST_F(ClsQvDataFileTest, FileNamesInTheLogReadBackIntactWhateverTheirCodePage) {
  // The log holds ANSI "filename" values and UTF-8 "utf8Filename" values;
  // both must come out as the characters they stand for.
  struct Case {
    uint32_t codePage;
    const char* leaf;
    const char* keyword;
  };
  const Case cases[] = {{1252, "café.txt", "filename"},
                        {1252, "αβγ_ΔΩ.txt", "utf8Filename"},
                        {1253, "αβγ_ΔΩ.txt", "filename"},
                        {1252, "smile😀.txt", "utf8Filename"}};
  for (const Case& c : cases) {
    qvtest::HooksScope scope;
    scope.SetAnsiCodePage(c.codePage);
    ClsQvData data;
    const std::string name = dir_.Name(c.leaf);
    EXPECT_EQ(data.LoadFile(Bstr(name).Get()), 0);
    const std::string text = Utf8Of(data.LastErrorText());
    EXPECT_NE(text.find(std::string(c.keyword) + ": " + name + "\r\n"), std::string::npos) << text;
  }
}

TEST_F(ClsQvDataFileTest, SavedFilesLoadBackAndTheFileNameReadsBackAsGiven) {
  for (const char* leaf : {"plain.bin", "αβγ_ΔΩ.bin", "smile😀.bin"}) {
    ClsQvData saver, loader;
    saver.LoadString(Bstr("line\nend").Get());
    const std::string name = dir_.Name(leaf);
    EXPECT_EQ(saver.SaveToFile(Bstr(name).Get()), 1) << leaf << Utf8Of(saver.LastErrorText());
    EXPECT_TRUE(dir_.Exists(leaf)) << leaf;
    EXPECT_EQ(loader.LoadFile(Bstr(name).Get()), 1) << leaf;
    EXPECT_EQ(loader.NumBytes(), 9);
    EXPECT_EQ(Utf8Of(loader.Filename()), name);
    EXPECT_EQ(Utf8Of(saver.Filename()), name);
  }
  // An empty content makes an empty file.
  EXPECT_EQ(SaveToFile(dir_.Name("empty.bin")), 1);
  EXPECT_EQ(dir_.Read("empty.bin").size(), 0u);
  // The name is kept when the load fails too; a put then replaces it.
  EXPECT_EQ(LoadFile(dir_.Name("gone/αβγ")), 0);
  EXPECT_EQ(Utf8Of(data_.Filename()), dir_.Name("gone/αβγ"));
  data_.SetFilename(Bstr("αβγ").Get());
  EXPECT_EQ(Utf8Of(data_.Filename()), "");  // a put goes through the ANSI code page
}

// The current directory for the life of the scope.
class CurrentDirScope {
 public:
  explicit CurrentDirScope(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDirScope() { std::filesystem::current_path(saved_); }
  CurrentDirScope(const CurrentDirScope&) = delete;
  CurrentDirScope& operator=(const CurrentDirScope&) = delete;

 private:
  std::filesystem::path saved_;
};

// Regression: a name made only of characters the ANSI code page lacks left
// an empty lossy ANSI form behind the representability check, and the
// loader took its length for the name's: the file was saved, but loading
// it logged "Cannot open file, filename is empty.".
TEST_F(ClsQvDataFileTest, ANameWithNoCharacterOfTheAnsiCodePageLoadsBack) {
  const struct {
    uint32_t codePage;
    const char* leaf;
  } cases[] = {{1252, "日本"}, {1252, "αβγ"}, {1252, "한국"}, {932, "한국"}};
  const CurrentDirScope inScratch(dir_.Root());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " " + c.leaf);
    qvtest::HooksScope scope;
    scope.SetAnsiCodePage(c.codePage);
    ClsQvData saver, loader;
    saver.LoadString(Bstr("saved").Get());
    EXPECT_EQ(saver.SaveToFile(Bstr(c.leaf).Get()), 1) << Utf8Of(saver.LastErrorText());
    EXPECT_TRUE(dir_.Exists(c.leaf));
    EXPECT_EQ(loader.LoadFile(Bstr(c.leaf).Get()), 1) << Utf8Of(loader.LastErrorText());
    EXPECT_EQ(loader.NumBytes(), 5);
    EXPECT_EQ(Utf8Of(loader.Filename()), c.leaf);
    // A file the client made itself, too.
    const std::string own = std::string(c.leaf) + c.leaf;
    dir_.Write(own, "own");
    EXPECT_EQ(loader.LoadFile(Bstr(own).Get()), 1) << Utf8Of(loader.LastErrorText());
    EXPECT_EQ(loader.NumBytes(), 3);
  }
}

// Regression: the file name went to UTF-8 through the reader that honours
// byte-order marks, so after SaveToFile of U+FFFE "note.txt" (which wrote
// the right file) `filename` read back the name byte-swapped.
TEST_F(ClsQvDataFileTest, ANameBeginningWithAByteOrderCharacterReadsBackAsGiven) {
  const CurrentDirScope inScratch(dir_.Root());
  for (const char* leaf : {"\xEF\xBF\xBEnote.txt", "\xEF\xBB\xBFnote.txt"}) {
    SCOPED_TRACE(leaf);
    ClsQvData data;
    data.LoadString(Bstr("n").Get());
    EXPECT_EQ(data.SaveToFile(Bstr(leaf).Get()), 1);
    EXPECT_TRUE(dir_.Exists(leaf));
    EXPECT_EQ(Utf8Of(data.Filename()), leaf);
    EXPECT_EQ(data.LoadFile(Bstr(leaf).Get()), 1);
    EXPECT_EQ(Utf8Of(data.Filename()), leaf);
    // A failure logs the name as it is, too.
    EXPECT_EQ(data.LoadFile(Bstr(std::string(leaf) + ".gone").Get()), 0);
    const std::string log = Utf8Of(data.LastErrorText());
    EXPECT_NE(log.find(std::string("utf8Filename: ") + leaf + ".gone\r\n"), std::string::npos) << log;
  }
}

// Regression: the file members kept the name's UTF-8 form, which ends at a
// U+0000, so `filename` lost what followed it. The name is still refused.
TEST_F(ClsQvDataFileTest, ANameWithANulIsRefusedButKeptWhole) {
  const std::string name = dir_.Name(std::string("ab\0cd", 5));
  EXPECT_EQ(LoadFile(name), 0);
  EXPECT_EQ(Bstr::Taken(data_.Filename()).Units(), Bstr(name).Units());
  EXPECT_EQ(SaveToFile(name), 0);
  EXPECT_EQ(Bstr::Taken(data_.Filename()).Units(), Bstr(name).Units());
  EXPECT_FALSE(dir_.Exists("ab"));
}

TEST_F(ClsQvDataFileTest, AFailedSaveLeavesItsRecordsAndZero) {
  data_.LoadString(Bstr("x").Get());
  const std::string name = dir_.Name("gone/out.txt");
  EXPECT_EQ(SaveToFile(name), 0);
  const std::string text = Utf8Of(data_.LastErrorText());
  EXPECT_TRUE(text.starts_with("Failed to open file (3)\r\nfilename: " + name + "\r\nosErrorInfo: ")) << text;
  EXPECT_TRUE(text.ends_with("filename: " + name + "\r\nFailed to write complete file (7)\r\n")) << text;
}

TEST_F(ClsQvDataFileTest, SaveToTempFileWritesANewFileNamedAfterTheTemplate) {
  data_.LoadString(Bstr("temp").Get());
  XString directory;
  SystemDirectories::GetTempDir(directory);
  std::vector<std::filesystem::path> written;
  for (int i = 0; i < 2; ++i) {
    const Bstr name = Bstr::Taken(data_.SaveToTempFile(Bstr("report.txt").Get()));
    ASSERT_FALSE(name.IsNull());
    EXPECT_TRUE(name.Utf8().starts_with(directory.GetUtf8())) << name.Utf8();
    EXPECT_TRUE(std::regex_match(name.Utf8().substr(std::string(directory.GetUtf8()).size()),
                                 std::regex("report_[A-Z0-9]{4}\\.txt")))
        << name.Utf8();
    EXPECT_EQ(Utf8Of(data_.Filename()), name.Utf8());
    written.push_back(qvtest::Utf8Path(name.Utf8()));
    EXPECT_EQ(std::filesystem::file_size(written.back()), 4u);
  }
  EXPECT_NE(written[0], written[1]);
  for (const auto& path : written) std::filesystem::remove(path);
  EXPECT_EQ(Utf8Of(data_.LastErrorText()), "");
}

TEST_F(ClsQvDataFileTest, ALoadReplacesTheContentAndAFailedOneEmptiesIt) {
  dir_.Write("five.bin", "12345");
  data_.LoadString(Bstr("old content").Get());
  EXPECT_EQ(LoadFile(dir_.Name("five.bin")), 1);
  EXPECT_EQ(data_.NumBytes(), 5);
  EXPECT_EQ(LoadFile(dir_.Name("missing.bin")), 0);
  EXPECT_EQ(data_.NumBytes(), 0);
}

}  // namespace
