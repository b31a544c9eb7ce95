/*
 * Checks that ClsBase's three renderings replace what the output buffer held and use the line ends
 * asked for. One object with a fixed log is rendered through a table of member function pointers,
 * which works because rendering leaves the log as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "log/ClsBase.h"

namespace {

class Recording : public ClsBase {
 public:
  Recording() {
    // The context is left open on purpose of the expected XML, which shows it closed by the
    // rendering.
    Log().EnterContext("Ctx", false);
    Log().LogError("one\ntwo");
    Log().LogData("k", "a\r\nb");
  }
};

struct Case {
  const char* name;
  void (ClsBase::*render)(StringBuffer&, bool);
  bool crlf;
  const char* expected;
};

TEST(ClsBase, ReplacesTheOutputWithTheRenderingAndItsLineEnds) {
  // With crlf set, a lone "\n" becomes "\r\n", but the "\r\n" inside the value is not doubled. The
  // text form ends its lines with "\r\n" either way.
  const Case cases[] = {
      {"xml", &ClsBase::LastErrorXml, false,
       "<QuorvelLog>\n<Ctx>\n    <error><![CDATA[one\n  two]]></error>\n"
       "    <k><![CDATA[a\r\nb]]></k>\n</Ctx>\n</QuorvelLog>\n"},
      {"xml crlf", &ClsBase::LastErrorXml, true,
       "<QuorvelLog>\r\n<Ctx>\r\n    <error><![CDATA[one\r\n  two]]></error>\r\n"
       "    <k><![CDATA[a\r\nb]]></k>\r\n</Ctx>\r\n</QuorvelLog>\r\n"},
      {"text", &ClsBase::LastErrorText, false, "one\r\n  two\r\nk: a\r\nb\r\n"},
      {"text crlf", &ClsBase::LastErrorText, true, "one\r\n  two\r\nk: a\r\nb\r\n"},
      {"html", &ClsBase::LastErrorHtml, false, "one<br>  two<br>k: a\r\nb<br>"},
  };
  Recording object;
  for (const Case& c : cases) {
    StringBuffer out("previous content");
    (object.*c.render)(out, c.crlf);
    EXPECT_EQ(std::string(out.GetText()), c.expected) << c.name;
  }
}

TEST(ClsBase, AnEmptyLogGivesAnEmptyOutput) {
  ClsBase object;
  StringBuffer out("previous content");
  object.LastErrorXml(out, true);
  EXPECT_STREQ(out.GetText(), "");
}

}  // namespace
