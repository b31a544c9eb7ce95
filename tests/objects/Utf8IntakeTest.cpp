#include "objects/Utf8Intake.h"

#include <gtest/gtest.h>

#include <string>

#include "log/Logger.h"
#include "support/HooksScope.h"

namespace {

std::string Text(Logger& log) {
  StringBuffer out;
  log.GetLastErrorText(out);
  return out.GetText();
}

TEST(Utf8IntakeTest, AnsiTextsArriveAsUtf8AndUtf8ValuesAsTheyAre) {
  qvtest::HooksScope hooks;
  hooks.SetAnsiCodePage(1252);
  Logger log;
  const Utf8Intake intake;
  {
    const Logger::IntakeScope scope(log, intake);
    EXPECT_TRUE(log.LogError("caf\xE9"));
    EXPECT_TRUE(log.LogData("filename", "r\xE9sum\xE9"));
    EXPECT_TRUE(log.LogData("utf8Filename", "\xCE\xB1\xCE\xB2"));
    EXPECT_TRUE(log.LogData(" utf8 other ", "\xCE\xB1"));
    EXPECT_TRUE(log.LogDataLong("count", -5));
    EXPECT_TRUE(log.LogInfo("\xB5s"));
  }
  // Once the scope has ended, texts are kept as given.
  EXPECT_TRUE(log.LogInfo("\xE9"));
  EXPECT_EQ(Text(log), "caf\xC3\xA9\r\nfilename: r\xC3\xA9sum\xC3\xA9\r\nutf8Filename: \xCE\xB1\xCE\xB2\r\n"
                       "utf8_other: \xCE\xB1\r\ncount: -5\r\n\xC2\xB5s\r\n\xE9\r\n");
  // Renderings and the error flag are the log's.
  StringBuffer html;
  log.GetLastErrorHtml(html);
  EXPECT_EQ(std::string(html.GetText()).substr(0, 9), "caf\xC3\xA9<br>");
  EXPECT_TRUE(log.HadError());
  EXPECT_TRUE(log.ClearLog());
  EXPECT_FALSE(log.HadError());
  EXPECT_EQ(Text(log), "");
}

TEST(Utf8IntakeTest, RejectionsAreTheLogs) {
  Logger log;
  const Utf8Intake intake;
  const Logger::IntakeScope scope(log, intake);
  EXPECT_FALSE(log.LogError(nullptr));
  EXPECT_FALSE(log.LogData("  ", "x"));
  EXPECT_FALSE(log.EnterContext("", false));
  EXPECT_TRUE(log.HadError());
  EXPECT_EQ(Text(log), "");
}

}  // namespace
