/*
 * Checks that LogNull, called through its LogBase interface, reports success for whatever is
 * logged, never records an error and leaves a caller's output buffer untouched when asked for a
 * rendering.
 */
#include <gtest/gtest.h>

#include "core/StringBuffer.h"
#include "log/LogNull.h"

namespace {

TEST(LogNull, AcceptsEverythingAndKeepsNothing) {
  LogNull log;
  LogBase& base = log;
  EXPECT_TRUE(base.ClearLog());
  EXPECT_TRUE(base.EnterContext("A", true));
  EXPECT_TRUE(base.LogError("bad"));
  EXPECT_TRUE(base.LogError(""));
  EXPECT_TRUE(base.LogInfo(""));
  EXPECT_TRUE(base.LogDebug("d"));
  EXPECT_TRUE(base.LogXml("<x/>"));
  // A blank keyword is accepted here, although Logger refuses one.
  EXPECT_TRUE(base.LogData("   ", "v"));
  EXPECT_TRUE(base.LogDataLong("k", 1));
  base.LogTickCount("t");
  EXPECT_TRUE(base.LeaveContext());
  EXPECT_TRUE(base.ClearEntries());
  EXPECT_FALSE(base.HadError());
  for (auto render :
       {&LogBase::GetLastErrorText, &LogBase::GetLastErrorHtml, &LogBase::GetLastErrorXml}) {
    StringBuffer out("kept");
    (base.*render)(out);
    EXPECT_STREQ(out.GetText(), "kept");
  }
}

}  // namespace
