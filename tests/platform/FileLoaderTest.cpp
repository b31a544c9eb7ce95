/*
 * Checks how whole files become text or bytes in memory, and what is left in the target and the
 * log when that fails. Text passes through byte order mark handling and file URL parsing; bytes
 * arrive unchanged. The two kinds of target also differ in their rules: loading into a
 * StringBuffer appends and leaves it alone on a failed read, while loading into a DataBuffer
 * replaces what was there even if the load fails. Hooks make reads fail or stop short, so that
 * each route's own records can be compared exactly.
 */
#include "platform/FileLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FileTestSupport.h"
#include "platform/SystemDirectories.h"
#include "support/HooksScope.h"
#include "support/ScratchDir.h"
#include "support/TestSupport.h"

namespace {

using qvtest::Hex;
using qvtest::Lines;
using qvtest::Name;
using qvtest::OpenFailure;
using qvtest::RenderText;
using qvtest::SystemText;
using Bytes = std::vector<uint8_t>;

// Copies by length and not up to a terminator, because some expected texts contain 0 bytes.
Bytes BytesOf(const StringBuffer& text) {
  const auto* begin = reinterpret_cast<const uint8_t*>(text.GetText());
  return Bytes(begin, begin + text.Length());
}

Bytes BytesOf(const DataBuffer& data) { return Bytes(data.Data(), data.Data() + data.Size()); }

class FileLoaderTest : public ::testing::Test {
 protected:
  // The text reader's result for the name (empty, with a failed check, when
  // it gives nothing).
  Bytes ReadText(const std::string& name) {
    Name xname(name);
    const std::unique_ptr<StringBuffer> text(FileLoader::ReadTextFile(xname, &log_));
    // The log text is part of the message, so an unexpected failure explains itself.
    EXPECT_NE(text, nullptr) << name << "\n" << RenderText(log_);
    return text ? BytesOf(*text) : Bytes{};
  }

  qvtest::HooksScope hooks_;
  qvtest::ScratchDir dir_;
  Logger log_;
};

TEST_F(FileLoaderTest, TheTextReaderHandlesByteOrderMarks) {
  struct Case {
    const char* why;
    Bytes file;
    Bytes text;
  };
  // In the second row the units 0041 and 03B1 are read high byte first; U+03B1 becomes the two
  // UTF-8 bytes CE B1. In the fourth row there is no text after the mark, and its three bytes are
  // kept.
  const Case cases[] = {
      {"UTF-16LE becomes UTF-8", {0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00}, {0x41, 0x42}},
      {"UTF-16BE too", {0xFE, 0xFF, 0x00, 0x41, 0x03, 0xB1}, {0x41, 0xCE, 0xB1}},
      {"UTF-8 loses its mark", {0xEF, 0xBB, 0xBF, 0x41}, {0x41}},
      {"a mark and nothing else stays", {0xEF, 0xBB, 0xBF}, {0xEF, 0xBB, 0xBF}},
      {"other bytes arrive as they are, 0 bytes too", {0x61, 0x00, 0xFE, 0xFF}, {0x61, 0x00, 0xFE, 0xFF}},
      {"an empty file is an empty text", {}, {}},
  };
  // The same file is rewritten for each row, so the empty last row also depends on the earlier
  // content being gone.
  for (const Case& c : cases) {
    dir_.Write("t.txt", c.file);
    EXPECT_EQ(Hex(ReadText(dir_.Name("t.txt"))), Hex(c.text)) << c.why;
  }
  EXPECT_EQ(RenderText(log_), "");
}

TEST_F(FileLoaderTest, TheTextReaderTakesFileUrls) {
  dir_.Write("u.txt", "url");
  const std::string path = dir_.Name("u.txt");
  std::vector<std::string> names;
  if (qv::os::PathsHaveDriveLetters()) {
    // C:\dir\u.txt as file:///C|/dir/u.txt, in any letter case.
    std::string slashed = path;
    for (char& c : slashed) c = c == '\\' ? '/' : c;
    // For "C:/dir/u.txt", substr(0, 1) is "C" and substr(2) is "/dir/u.txt"; the bar takes the
    // place of the colon between them.
    names = {"file:///" + slashed, "FILE:///" + slashed.substr(0, 1) + "|" + slashed.substr(2),
             "File:///" + slashed.substr(0, 1) + "|" + slashed.substr(2)};
  } else {
    // /dir/u.txt as file:///dir/u.txt: the path keeps its leading "/".
    names = {"file://" + path, "FILE://" + path, "fIlE://" + path};
  }
  for (const std::string& name : names) EXPECT_EQ(ReadText(name), (Bytes{'u', 'r', 'l'})) << name;
}

TEST_F(FileLoaderTest, OnPosixABarIsAnOrdinaryCharacterOfAName) {
  if (qv::os::PathsHaveDriveLetters()) GTEST_SKIP() << "Windows names cannot hold \"|\"";
  dir_.Write("a|b.txt", "bar");
  EXPECT_EQ(ReadText(dir_.Name("a|b.txt")), (Bytes{'b', 'a', 'r'}));
  // The URL form must not turn the bar into a colon here, as it does for a drive letter on
  // Windows.
  EXPECT_EQ(ReadText("file://" + dir_.Name("a|b.txt")), (Bytes{'b', 'a', 'r'}));
}

TEST_F(FileLoaderTest, NamesLongerThan999BytesFailInsteadOfBeingCut) {
  // The first 999 bytes of the long name name a file that exists; cutting
  // the name would read it.
  std::string prefix = dir_.Name("");
  // Directories of 200 characters keep each path component under the usual limit of 255. With a
  // prefix of 60 bytes the loop stops at 4 * 201 = 804, leaving 999 - 864 = 135 for the file name.
  std::string nested;
  while (prefix.size() + nested.size() + 201 < 999) nested += std::string(200, 'd') + "/";
  std::filesystem::create_directories(dir_.Path(nested));
  const std::string cut = nested + std::string(999 - prefix.size() - nested.size(), 'f');
  dir_.Write(cut, "cut");
  // Confirms the arithmetic above, since the test means nothing if the name is not exactly at the
  // limit.
  ASSERT_EQ(dir_.Name(cut).size(), 999u);
  // The control case: 999 bytes still work, so the failure below comes from the one added byte.
  ASSERT_EQ(ReadText(dir_.Name(cut)), (Bytes{'c', 'u', 't'}));

  Name longName(dir_.Name(cut) + "g");
  EXPECT_EQ(FileLoader::ReadTextFile(longName, &log_), nullptr);
  EXPECT_EQ(RenderText(log_), OpenFailure("3", "filename", dir_.Name(cut) + "g", qv::os::kErrorFilenameTooLong));
}

TEST_F(FileLoaderTest, FailedTextReadsRecordWhatArrived) {
  dir_.Write("r.txt", "12345");
  Name name(dir_.Name("r.txt"));
  // The open and the size query succeed; only the read itself fails.
  hooks_->forcedReadFaults = 1;
  EXPECT_EQ(FileLoader::ReadTextFile(name, &log_), nullptr);
  EXPECT_EQ(RenderText(log_), Lines({SystemText(qv::os::kErrorReadFault), "filename: " + dir_.Name("r.txt"),
                                     "Failed to read data from file"}));

  Logger shortLog;
  hooks_->limitReads = true;
  // The read reports success but delivers 2 of the 5 bytes, which is a different failure with its
  // own records.
  hooks_->readLimit = 2;
  EXPECT_EQ(FileLoader::ReadTextFile(name, &shortLog), nullptr);
  EXPECT_EQ(RenderText(shortLog), Lines({"filesize: 5", "bytes_received: 2", "filename: " + dir_.Name("r.txt"),
                                         "Failed to read the entire file"}));
}

TEST_F(FileLoaderTest, LoadingTextAppendsAndAFailedReadKeepsTheOldContent) {
  dir_.Write("r.txt", "12345");
  Name name(dir_.Name("r.txt"));
  StringBuffer target("old:");
  EXPECT_TRUE(FileLoader::LoadFile(target, name, &log_));
  EXPECT_STREQ(target.GetText(), "old:12345");
  hooks_->limitReads = true;
  hooks_->readLimit = 3;
  // Three bytes do arrive, but they must not be appended to the target.
  EXPECT_FALSE(FileLoader::LoadFile(target, name, nullptr));
  EXPECT_STREQ(target.GetText(), "old:12345");
  // 4 + 5 = 9. The string comparison stops at the first NUL, so only the length would reveal extra
  // bytes behind it.
  EXPECT_EQ(target.Length(), 9u);
}

TEST_F(FileLoaderTest, TextFilesWhoseUtf8FormCouldNotBeHeldAreRefusedUpFront) {
  // 1.5 GB, sparse: within 32 bits, but as UTF-16 its UTF-8 form would
  // exceed the largest block. Nothing is allocated or read.
  dir_.Write("big.txt", "");
  // As UTF-16 this is 750 million units, and at up to three UTF-8 bytes each they could need 2.25
  // billion bytes.
  std::filesystem::resize_file(dir_.Path("big.txt"), 1500000000);
  Name name(dir_.Name("big.txt"));
  EXPECT_EQ(FileLoader::ReadTextFile(name, &log_), nullptr);
  EXPECT_EQ(RenderText(log_), Lines({SystemText(qv::os::kErrorFileTooLarge), "filename: " + dir_.Name("big.txt"),
                                     "Failed to get file size"}));
}

TEST_F(FileLoaderTest, BytesLoadWholeAndEmptyFilesGiveAnEmptyContent) {
  // 70000 bytes are more than 65536, so a length kept in 16 bits would show.
  const Bytes bytes = qvtest::RandomBytes(7, 70000);
  dir_.Write("b.bin", bytes);
  dir_.Write("empty.bin", Bytes{});
  DataBuffer content;
  Name name(dir_.Name("b.bin")), empty(dir_.Name("empty.bin"));
  EXPECT_TRUE(FileLoader::LoadFile(content, name, &log_));
  EXPECT_EQ(BytesOf(content), bytes);
  // The buffer still holds the 70000 bytes from the first load, so size 0 shows that loading
  // replaces them.
  EXPECT_TRUE(FileLoader::LoadFile(content, empty, &log_));
  EXPECT_EQ(content.Size(), 0u);
  EXPECT_EQ(RenderText(log_), "");
}

TEST_F(FileLoaderTest, FailedByteReadsRecordTheirPathsOwnDetails) {
  hooks_.SetAnsiCodePage(1252);
  dir_.Write("b.bin", "12345");
  dir_.Write("αβγ.bin", "12345");
  Name name(dir_.Name("b.bin")), greek(dir_.Name("αβγ.bin"));
  XString current;
  // Taken from the system because the byte loader logs the current directory, which differs from
  // one run to the next.
  SystemDirectories::GetCurrentDir(current);
  DataBuffer content;

  hooks_->forcedReadFaults = 1;
  EXPECT_FALSE(FileLoader::LoadFile(content, name, &log_));
  EXPECT_EQ(RenderText(log_), Lines({SystemText(qv::os::kErrorReadFault), "filename: " + dir_.Name("b.bin"),
                                     std::string("current_dir: ") + current.GetAnsi()}));
  Logger wideLog;
  // The first fault was used up by the load before, so it is requested again.
  hooks_->forcedReadFaults = 1;
  EXPECT_FALSE(FileLoader::LoadFile(content, greek, &wideLog));
  // For a name outside the code page only the system's message is recorded, without name or
  // directory.
  EXPECT_EQ(RenderText(wideLog), Lines({SystemText(qv::os::kErrorReadFault)}));

  // Two bytes arrive: the content keeps the file's size, zeros behind them.
  Logger shortLog;
  hooks_->limitReads = true;
  hooks_->readLimit = 2;
  EXPECT_FALSE(FileLoader::LoadFile(content, name, &shortLog));
  // Unlike the text reader, the byte loader does not record the expected and received sizes.
  EXPECT_EQ(RenderText(shortLog), Lines({"Failed to read the entire file"}));
  EXPECT_EQ(BytesOf(content), (Bytes{'1', '2', 0, 0, 0}));
}

TEST_F(FileLoaderTest, AFailedOpenEmptiesTheBytesFirst) {
  DataBuffer content;
  // Gives the buffer something to lose; an empty one would pass the size check whatever the loader
  // did.
  content.Append("keep", 4);
  Name missing(dir_.Name("missing.bin"));
  EXPECT_FALSE(FileLoader::LoadFile(content, missing, &log_));
  EXPECT_EQ(content.Size(), 0u);
  EXPECT_EQ(RenderText(log_), OpenFailure("3", "filename", dir_.Name("missing.bin"), qv::os::kErrorFileNotFound));
}

}  // namespace
