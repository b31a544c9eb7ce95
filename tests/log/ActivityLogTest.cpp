/*
 * Feeds messages, data values and contexts to fresh ActivityLog objects and compares what comes
 * back with exact expected text. Two helpers reduce a log to short strings, one for the order of
 * record kinds and one for the message lines, while others render it as XML and read the element
 * body back. The reading step checks that the text survives, apart from the expected byte-for-byte
 * output. The size tests cap the block size through HooksScope while recording and lift the cap
 * before they look at the log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "log/ActivityLog.h"
#include "support/HooksScope.h"

namespace {

// The 'M' records as "level:text", with a "+" before continuation lines.
std::vector<std::string> MessageLines(const ActivityLog& log) {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < log.Count(); ++i) {
    const LogEntry* entry = log.EntryAt(i);
    // Skipped records leave no gap, so a position in the result is not a log index.
    if (entry->Kind() != 'M') continue;
    // Starting from a std::string makes every + append text; two bare literals would be pointers.
    // The two spaces in "+E:  b" come from the stored text, not from here.
    lines.push_back(std::string(entry->IsContinuation() ? "+" : "") + entry->Level() + ":" +
                    entry->Text());
  }
  return lines;
}

// One character per record in index order: C starts a context, E ends one, D is data and M a
// message. An E here is not the error level.
std::string Kinds(const ActivityLog& log) {
  std::string kinds;
  for (int32_t i = 0; i < log.Count(); ++i) kinds += log.EntryAt(i)->Kind();
  return kinds;
}

// The last index is inclusive. The default lies far past any log built here and relies on
// RenderXml clamping it to the final record.
std::string Xml(const ActivityLog& log, int32_t first = 0, int32_t last = 1 << 30) {
  StringBuffer out;
  log.RenderXml(out, false, first, last);
  return out.GetText();
}

std::string Wrapped(const std::string& body) { return "<QuorvelLog>\n" + body + "</QuorvelLog>\n"; }

TEST(ActivityLogRecordMessage, CutsAtLineBreaksAndDropsEmptyPieces) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // Empty pieces vanish before the first line is chosen, so "\n\nlead and trail\r\n" yields a
  // plain first line, not a continuation. Later pieces are stored with two leading spaces, while
  // spaces already in the text stay.
  const Case cases[] = {
      {"one line", {"E:one line"}},
      {"a\r\n\r\nb", {"E:a", "+E:  b"}},
      {"a\rb\nc", {"E:a", "+E:  b", "+E:  c"}},
      {"\n\nlead and trail\r\n", {"E:lead and trail"}},
      {"  keeps spaces  ", {"E:  keeps spaces  "}},
      {"\r\n\n\r", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    ActivityLog log;
    log.RecordMessage('E', c.text);
    EXPECT_EQ(MessageLines(log), c.lines) << c.text;
  }
}

TEST(ActivityLogRecordContextEnd, RemovesContextsThatReceivedNothing) {
  ActivityLog log;
  log.RecordContextEnd();
  EXPECT_EQ(Kinds(log), "") << "an empty log stays empty";

  // Ending B takes its start record away again, which leaves A as the last record. A has then
  // received nothing either, so its end removes it too and the log is empty.
  log.RecordContextStart("A", false);
  log.RecordContextStart("B", false);
  log.RecordContextEnd();
  EXPECT_EQ(Kinds(log), "C");
  log.RecordContextEnd();
  EXPECT_EQ(Kinds(log), "");

  log.RecordContextStart("A", false);
  log.RecordData("k", "v");
  log.RecordContextEnd();
  log.RecordContextEnd();  // no context is open: recorded all the same
  EXPECT_EQ(Kinds(log), "CDEE");
}

TEST(ActivityLogFormatLine, ExpandsEveryPlaceholderOnce) {
  ActivityLog log;
  // The record never enters the log, so the unique_ptr must own it. Its text contains the
  // placeholder itself, which would be expanded again if the inserted text were rescanned.
  std::unique_ptr<LogEntry> record(LogEntry::Message('I', "_MESSAGE_ & <b>\"", false));
  struct Case {
    const char* lineTemplate;
    bool html;
    const char* expected;
  };
  // Escaping applies to the inserted message, not to the template: the template's own <br> comes
  // out unchanged.
  const Case cases[] = {
      {"[_MESSAGE_|_MESSAGE_]", false, "[_MESSAGE_ & <b>\"|_MESSAGE_ & <b>\"]"},
      {"_MESSAGE_<br>", true, "_MESSAGE_ &amp; &lt;b&gt;&quot;<br>"},
      {"no placeholder", true, "no placeholder"},
  };
  for (const Case& c : cases) {
    log.SetLineTemplate(c.lineTemplate);
    log.SetHtmlEscaping(c.html);
    // The text already in the buffer shows that FormatLine appends and does not overwrite.
    StringBuffer out("kept:");
    log.FormatLine(out, *record);
    EXPECT_EQ(std::string(out.GetText()), std::string("kept:") + c.expected) << c.lineTemplate;
  }
}

TEST(ActivityLogFormatLine, EscapesAnAmpersandBeforeWhatItBringsIn) {
  ActivityLog log;
  std::unique_ptr<LogEntry> record(LogEntry::Message('I', "&lt;", false));
  log.SetLineTemplate("_MESSAGE_");
  log.SetHtmlEscaping(true);
  StringBuffer out;
  log.FormatLine(out, *record);
  // The message's own ampersand becomes "&amp;" and "lt;" follows as it is, so a reader sees the
  // four characters "&lt;" and not a "<".
  EXPECT_STREQ(out.GetText(), "&amp;lt;");
}

// The text an element body stands for, read as an XML parser reads it;
// false when markup ("<" or an unknown entity) appears outside the CDATA
// sections.
bool ReadElementBody(const std::string& body, std::string& text) {
  static const std::string kOpen = "<![CDATA[";
  static const std::pair<std::string, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
  text.clear();
  size_t at = 0;
  while (at < body.size()) {
    // This test must come before the one for "<", since a section also starts with that character.
    if (body.compare(at, kOpen.size(), kOpen) == 0) {
      // The first "]]>" after the opener ends the section. For "<![CDATA[a]]]]><![CDATA[>b]]>" the
      // first section gives "a]]" and the second ">b", together "a]]>b".
      const size_t end = body.find("]]>", at + kOpen.size());
      if (end == std::string::npos) return false;
      text += body.substr(at + kOpen.size(), end - at - kOpen.size());
      at = end + 3;
    } else if (body[at] == '&') {
      const auto* entity = std::find_if(
          std::begin(kEntities), std::end(kEntities),
          [&](const auto& e) { return body.compare(at, e.first.size(), e.first) == 0; });
      // Entities outside the table, "&quot;" among them, make the reading fail.
      if (entity == std::end(kEntities)) return false;
      text += entity->second;
      at += entity->first.size();
    } else if (body[at] == '<') {
      return false;
    } else {
      text += body[at++];
    }
  }
  return true;
}

// The body of the one element that a single data or message record renders as.
std::string ElementBody(const std::string& xml, const std::string& name) {
  const std::string start = "<" + name + ">";
  const std::string end = "</" + name + ">\n</QuorvelLog>\n";
  const size_t from = xml.find(start);
  // The size check keeps the unsigned subtraction from wrapping when the XML is shorter than the
  // expected ending. The fallback text contains no markup, so it reads without error and the later
  // comparison of texts fails.
  if (from == std::string::npos || xml.size() < end.size() ||
      xml.compare(xml.size() - end.size(), end.size(), end) != 0) {
    return "(not one element)";
  }
  return xml.substr(from + start.size(), xml.size() - end.size() - from - start.size());
}

// What an XML reader gets back from a rendered element: the text, with the
// continuation prefix in front of a message's later lines.
std::string ExpectedReading(char kind, const std::string& text) {
  // Valid for messages without empty lines or carriage returns, which recording would drop or cut
  // at. Data values keep their line breaks unchanged.
  std::string reading;
  for (char c : text)
    reading += (kind == 'M' && c == '\n') ? std::string("\n  ") : std::string(1, c);
  return reading;
}

TEST(ActivityLogRenderXml, CdataSectionsAndEscaping) {
  struct Case {
    char kind;  // 'D' a value under the keyword k, 'M' an information message
    const char* text;
    const char* body;
  };
  // A "]]>" is split after its brackets, so that neither section contains it whole. In "]]]>>" it
  // starts at index 1: the first section holds "]]]" and the second ">>". A line feed or tab is
  // enough to call for a section, but a lone carriage return is not.
  const Case cases[] = {
      {'D', "plain", "plain"},
      {'D', "", ""},
      {'D', "x & y", "<![CDATA[x & y]]>"},
      {'D', "line\nbreak", "<![CDATA[line\nbreak]]>"},
      {'D', "tab\there", "<![CDATA[tab\there]]>"},
      {'D', "cr\ronly", "cr\ronly"},
      // Both markers: the value is escaped rather than put into a section.
      {'D', "a]]>b<![CDATA[c", "a]]&gt;b&lt;![CDATA[c"},
      // "]]>" must not end a section the log opened.
      {'D', "a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
      {'D', "]]>", "<![CDATA[]]]]><![CDATA[>]]>"},
      {'D', "x]]>]]></k><evil/>", "<![CDATA[x]]]]><![CDATA[>]]]]><![CDATA[></k><evil/>]]>"},
      {'D', "]]]>>", "<![CDATA[]]]]]><![CDATA[>>]]>"},
      {'M', "plain", "plain"},
      {'M', "x & y", "<![CDATA[x & y]]>"},
      {'M', "a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
      {'M', "two\nlines", "<![CDATA[two\n  lines]]>"},
      {'M', "two\n]]>lines", "<![CDATA[two\n  ]]]]><![CDATA[>lines]]>"},
      {'M', "ends in ]]\nx]]", "<![CDATA[ends in ]]\n  x]]]]>"},
  };
  for (const Case& c : cases) {
    ActivityLog log;
    const std::string element = c.kind == 'D' ? "k" : "info";
    if (c.kind == 'D') {
      log.RecordData("k", c.text);
    } else {
      log.RecordMessage('I', c.text);
    }
    const std::string xml = Xml(log);
    EXPECT_EQ(xml, Wrapped("<" + element + ">" + c.body + "</" + element + ">\n")) << c.text;
    std::string reading;
    EXPECT_TRUE(ReadElementBody(ElementBody(xml, element), reading)) << c.text;
    EXPECT_EQ(reading, ExpectedReading(c.kind, c.text));
  }
}

TEST(ActivityLogRenderXml, AOneLineMessageWithBothMarkersGoesInUnchanged) {
  ActivityLog log;
  // A data value with both markers is escaped, but this message keeps its own section and gets no
  // second one around it.
  log.RecordMessage('I', "<![CDATA[<own>]]>");
  EXPECT_EQ(Xml(log), Wrapped("<info><![CDATA[<own>]]></info>\n"));
}

TEST(ActivityLogRenderXml, RendersTheRequestedRangeOnly) {
  ActivityLog log;
  log.RecordContextStart("A", false);         // 0
  log.RecordMessage('E', "one\ntwo\nthree");  // 1, 2, 3
  log.RecordContextEnd();                     // 4
  log.RecordData("k", "v");                   // 5

  // Index 1 holds "one" and index 2 "two", so "three" at index 3 is left out.
  EXPECT_EQ(Xml(log, 1, 2), Wrapped("<error><![CDATA[one\n  two]]></error>\n"))
      << "a message's lines end at the last index";
  // A range that starts on a continuation opens an element of its own, and the stored two-space
  // prefix shows.
  EXPECT_EQ(Xml(log, 3, 5), Wrapped("<error>  three</error>\n<k>v</k>\n"))
      << "an end whose context lies before the range shows nothing";
  // The context is closed in the output although its end record lies outside the range.
  EXPECT_EQ(Xml(log, 0, 1), Wrapped("<A>\n    <error>one</error>\n</A>\n"));
  EXPECT_EQ(Xml(log, -5, 99), Xml(log, 0, 5)) << "indexes are clamped to the log";
  EXPECT_EQ(Xml(log, 3, 2), "");
  EXPECT_EQ(Xml(ActivityLog()), "") << "an empty log has no root element";
}

TEST(ActivityLogRenderXml, DatesEachMessageWithItsCreationTime) {
  ActivityLog log;
  log.RecordContextStart("A", false);
  log.RecordMessage('D', "first\nsecond");
  log.RecordData("k", "v");
  // Both message lines share one element, so the date comes from the first line's record at index
  // 1. The data element carries no date.
  const qv::os::LocalTime& t = log.EntryAt(1)->Time();
  char date[64];
  std::snprintf(date, sizeof date, "%02d/%02d/%04d %02d:%02d:%02d", t.month, t.day, t.year, t.hour,
                t.minute, t.second);
  StringBuffer out;
  log.RenderXml(out, true, 0, log.Count() - 1);
  EXPECT_EQ(std::string(out.GetText()),
            Wrapped("<A>\n    <debug date=\"" + std::string(date) +
                    "\"><![CDATA[first\n  second]]></debug>\n    <k>v</k>\n</A>\n"));
}

// Names and values come from clients: one too large to copy is recorded
// by a fixed text, and a record that finds no slot is dropped; recording
// never stops the process.
TEST(ActivityLogSizes, ATextTooLargeToCopyIsRecordedByAFixedText) {
  qvtest::HooksScope hooks;
  const std::string large(5000, 'x');
  ActivityLog log;
  hooks.LimitBlocks(4096);
  // Lines are copied one by one, so just the middle one exceeds the limit and its neighbours
  // survive.
  log.RecordMessage('E', ("short\n" + large + "\nafter").c_str());
  log.RecordContextStart(large.c_str(), false);
  log.RecordData("name", large.c_str());
  log.RecordData(large.c_str(), "value");
  hooks.UnlimitBlocks();
  const std::string tooLarge = LogEntry::kTooLargeText;
  // The fixed text stands without the two-space prefix that "after" gets as a continuation.
  EXPECT_EQ(MessageLines(log), (std::vector<std::string>{"E:short", "+E:" + tooLarge, "+E:  after"}));
  ASSERT_EQ(Kinds(log), "MMMCDD");
  EXPECT_EQ(log.EntryAt(3)->Text(), tooLarge);
  EXPECT_EQ(log.EntryAt(4)->Text(), tooLarge);
  // Keyword and value are replaced independently: here the keyword was too large and "value" is
  // kept.
  EXPECT_EQ(log.EntryAt(5)->Keyword(), tooLarge);
  EXPECT_STREQ(log.EntryAt(5)->Text(), "value");
}

TEST(ActivityLogSizes, ARecordWithoutASlotIsDropped) {
  qvtest::HooksScope hooks;
  ActivityLog log;
  // 80 records fill their block (capacities 5, 10, 20, 40, 80), and the
  // memory at hand holds no larger one (but every small text).
  for (int i = 0; i < 80; ++i) log.RecordData("k", "v");
  // Exactly 80 pointers fit, 640 bytes where a pointer has 8. Doubling to 160 slots would need
  // 1280, so the next record cannot get one.
  hooks.LimitBlocks(80 * sizeof(void*));
  log.RecordMessage('E', "dropped");
  log.RecordContextStart("dropped", false);
  hooks.UnlimitBlocks();
  EXPECT_EQ(Kinds(log), std::string(80, 'D'));
  // The failed growth leaves the log usable: once memory is available again, the same log takes a
  // new record after the 80 old ones.
  log.RecordMessage('E', "kept");
  EXPECT_EQ(Kinds(log), std::string(80, 'D') + "M");
}

}  // namespace
