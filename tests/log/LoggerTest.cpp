/*
 * Checks Logger as its callers see it: what it accepts or refuses, and how the same records look
 * as text, HTML and XML. The helpers render into a fresh buffer because the renderings append. Two
 * things are tracked separately, the records and an error flag, and several tests show where they
 * part ways.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "log/Logger.h"
#include "os/Os.h"

namespace {

std::string Text(Logger& log) {
  StringBuffer out;
  log.GetLastErrorText(out);
  return out.GetText();
}

std::string Html(Logger& log) {
  StringBuffer out;
  log.GetLastErrorHtml(out);
  return out.GetText();
}

std::string Xml(Logger& log) {
  StringBuffer out;
  log.GetLastErrorXml(out);
  return out.GetText();
}

std::string Wrapped(const std::string& body) { return "<QuorvelLog>\n" + body + "</QuorvelLog>\n"; }

// An empty log gives nothing in any form; the XML lacks even its root element.
void ExpectEmpty(Logger& log) {
  EXPECT_EQ(Text(log), "");
  EXPECT_EQ(Html(log), "");
  EXPECT_EQ(Xml(log), "");
}

TEST(Logger, RendersAProviderFailureInAllThreeForms) {
  Logger log;
  log.ClearLog();
  EXPECT_TRUE(log.EnterContext("ProviderName", true));
  EXPECT_TRUE(log.LogInfo("first\r\nsecond"));
  EXPECT_TRUE(log.LogData("KeyContainer", "a & b"));
  EXPECT_TRUE(log.LogError("Failed to find requested provider"));
  EXPECT_TRUE(log.LeaveContext());

  EXPECT_EQ(Text(log),
            "first\r\n  second\r\nKeyContainer: a & b\r\nFailed to find requested provider\r\n");
  EXPECT_EQ(
      Html(log),
      "first<br>  second<br>KeyContainer: a &amp; b<br>Failed to find requested provider<br>");
  EXPECT_EQ(Xml(log), Wrapped("<ProviderName>\n"
                              "    <info><![CDATA[first\n"
                              "  second]]></info>\n"
                              "    <KeyContainer><![CDATA[a & b]]></KeyContainer>\n"
                              "    <error>Failed to find requested provider</error>\n"
                              "</ProviderName>\n"));
  EXPECT_TRUE(log.HadError());
}

TEST(Logger, ANewLogAndEmptyContextsRenderAsNothing) {
  Logger log;
  ExpectEmpty(log);
  log.EnterContext("A", false);
  log.LeaveContext();
  ExpectEmpty(log);
  // Leaving B removes its start, which makes A an empty context in turn, so leaving A removes that
  // too.
  log.EnterContext("A", false);
  log.EnterContext("B", true);
  log.LeaveContext();
  log.LeaveContext();
  ExpectEmpty(log);
}

// A refused call returns false. A message of line breaks alone passes that check, yet it is cut
// into empty pieces that are all dropped, so it succeeds and still leaves no record.
TEST(Logger, RejectsEmptyTextsButLineBreaksOnlyAreAccepted) {
  Logger log;
  EXPECT_FALSE(log.LogInfo(""));
  EXPECT_FALSE(log.LogDebug(nullptr));
  EXPECT_FALSE(log.EnterContext("", false));
  EXPECT_TRUE(log.LogInfo("\r\n\r\n"));
  ExpectEmpty(log);
  EXPECT_FALSE(log.HadError());
  EXPECT_FALSE(log.LogError(""));
  EXPECT_TRUE(log.HadError()) << "an error was reported, even without a text";
}

TEST(Logger, ContinuationLinesOfAMessage) {
  Logger log;
  log.LogError("a\r\n\r\nb");
  EXPECT_EQ(Text(log), "a\r\n  b\r\n");
  // The last record of the log: no line end inside the section.
  EXPECT_EQ(Xml(log), Wrapped("<error><![CDATA[a\n  b]]></error>\n"));
}

// Blanks, tabs and line breaks around a keyword are trimmed, and each space inside becomes one
// underscore, so "a  b" gives "a__b". A keyword that trims to nothing is refused, whereas an empty
// value is fine.
TEST(Logger, NormalizesKeywords) {
  Logger log;
  EXPECT_TRUE(log.LogData(" \t my key \r\n", ""));
  EXPECT_FALSE(log.LogData(" \t\r\n ", "dropped"));
  EXPECT_FALSE(log.LogData(nullptr, "dropped"));
  EXPECT_FALSE(log.LogDataLong("   ", 1));
  // The smallest 32-bit integer is written as a subtraction because 2147483648 does not fit an
  // int, so its negation would have a wider type.
  EXPECT_TRUE(log.LogDataLong("a  b", -2147483647 - 1));
  EXPECT_EQ(Text(log), "my_key: \r\na__b: -2147483648\r\n");
  EXPECT_EQ(Xml(log), Wrapped("<my_key></my_key>\n<a__b>-2147483648</a__b>\n"));
}

TEST(Logger, ContextNamesAndValuesAreKeptAsGiven) {
  Logger log;
  log.EnterContext(" Ctx ", false);
  log.LogData("k", "  v\r\n");
  EXPECT_EQ(Xml(log), Wrapped("< Ctx >\n    <k><![CDATA[  v\r\n]]></k>\n</ Ctx >\n"));
}

TEST(Logger, DebugMessagesAppearOnlyInXml) {
  Logger log;
  log.LogDebug("trace <1>");
  log.LogInfo("shown");
  EXPECT_EQ(Text(log), "shown\r\n");
  EXPECT_EQ(Html(log), "shown<br>");
  EXPECT_EQ(Xml(log), Wrapped("<debug><![CDATA[trace <1>]]></debug>\n<info>shown</info>\n"));
}

// The XML form writes the raw text on a line of its own, without indentation or escaping, and an
// empty one leaves an empty line. The text and HTML forms show the record as data under the
// keyword __xml__, and HTML escapes it.
TEST(Logger, RawXmlRecords) {
  Logger log;
  log.EnterContext("A", false);
  EXPECT_TRUE(log.LogXml("<raw a=\"1\">&</raw>"));
  EXPECT_TRUE(log.LogXml(""));
  EXPECT_EQ(Xml(log), Wrapped("<A>\n<raw a=\"1\">&</raw>\n\n</A>\n"));
  EXPECT_EQ(Text(log), "__xml__: <raw a=\"1\">&</raw>\r\n__xml__: \r\n");
  EXPECT_EQ(Html(log), "__xml__: &lt;raw a=&quot;1&quot;&gt;&amp;&lt;/raw&gt;<br>__xml__: <br>");
}

TEST(Logger, ClosesOpenContextsAtTheEndAndIgnoresStrayEnds) {
  Logger log;
  log.LogInfo("before");
  log.LeaveContext();  // nothing is open
  log.EnterContext("Outer", false);
  log.LogInfo("x");
  log.EnterContext("Inner", false);
  log.LogInfo("y");
  // The stray end leaves no trace. Both open contexts are closed innermost first, and their end
  // tags are not indented.
  EXPECT_EQ(Xml(log), Wrapped("<info>before</info>\n"
                              "<Outer>\n"
                              "    <info>x</info>\n"
                              "    <Inner>\n"
                              "        <info>y</info>\n"
                              "</Inner>\n"
                              "</Outer>\n"));
  EXPECT_EQ(Text(log), "before\r\nx\r\ny\r\n");
}

TEST(Logger, ClearEntriesKeepsTheErrorFlagClearLogResetsIt) {
  Logger log;
  log.LogError("bad");
  EXPECT_TRUE(log.ClearEntries());
  ExpectEmpty(log);
  EXPECT_TRUE(log.HadError());
  // Gives ClearLog a record to remove, so that it is tested on more than the flag.
  log.LogInfo("again");
  EXPECT_TRUE(log.ClearLog());
  ExpectEmpty(log);
  EXPECT_FALSE(log.HadError());
}

// HTML needs escaping and another line template. Text is rendered before and after it to show that
// neither setting carries over.
TEST(Logger, RenderingsAppendAndLeaveEachOtherAlone) {
  Logger log;
  log.LogError("a<b");
  StringBuffer out;
  log.GetLastErrorText(out);
  log.GetLastErrorText(out);
  EXPECT_STREQ(out.GetText(), "a<b\r\na<b\r\n");
  EXPECT_EQ(Html(log), "a&lt;b<br>");
  EXPECT_EQ(Text(log), "a<b\r\n") << "the HTML rendering's settings must not stay";
  EXPECT_EQ(Xml(log), Wrapped("<error><![CDATA[a<b]]></error>\n"));
  EXPECT_EQ(Html(log), "a&lt;b<br>");
}

TEST(Logger, LogTickCountRecordsLowercaseHex) {
  Logger log;
  const uint32_t before = qv::os::TickCountMs();
  log.LogTickCount(" tick count ");
  const uint32_t after = qv::os::TickCountMs();
  // A blank keyword adds no record; a second line would end up in the digits examined below.
  log.LogTickCount("  ");
  const std::string text = Text(log);
  const std::string prefix = "tick_count: ";
  ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
  // The final 2 is the "\r\n" that ends the line.
  const std::string hex = text.substr(prefix.size(), text.size() - prefix.size() - 2);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
  // No leading zeros, except that a count of zero is the single digit "0".
  EXPECT_TRUE(hex == "0" || hex[0] != '0') << hex;
  const uint32_t ticks = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
  // Unsigned subtraction stays right when the counter wraps. With before 0xFFFFFFF0, ticks 5 and
  // after 8, the differences are 21 and 24.
  EXPECT_LE(ticks - before, after - before) << "wrapping difference from the tick before";
}

}  // namespace
