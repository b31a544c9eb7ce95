#include "os/Os.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(OsTest, LastErrorRoundTrips) {
  for (uint32_t code : {0u, 2u, 32u, 1234u}) {
    qv::os::SetLastError(code);
    EXPECT_EQ(qv::os::LastError(), code);
  }
}

TEST(OsTest, SystemMessageTextKnowsFileNotFound) {
  // The wording differs between systems (and Wine is not Windows), so only
  // its presence is checked.
  std::string text;
  EXPECT_TRUE(qv::os::SystemMessageText(2, text));
  EXPECT_FALSE(text.empty());
}

TEST(OsTest, SystemMessageTextRefusesCodesWithoutMessage) {
  for (uint32_t code : {12345u, 0xE0000001u}) {
    std::string text = "kept";
    EXPECT_FALSE(qv::os::SystemMessageText(code, text)) << code;
    EXPECT_EQ(text, "kept");
  }
}

TEST(OsTest, SystemMessageTextLeavesTheLastErrorAlone) {
  // FormatMessageA sets its own error when it has no text; the error being
  // described must survive asking for its text either way.
  std::string text;
  for (uint32_t asked : {2u, 12345u}) {
    qv::os::SetLastError(5);
    qv::os::SystemMessageText(asked, text);
    EXPECT_EQ(qv::os::LastError(), 5u) << "after asking for " << asked;
  }
}

// The hint runs inside the allocator, between a failing call and the
// reading of its error text; it must neither change the last error nor the
// block, also at unaligned starts and sizes.
TEST(OsTest, LargeBlockHintKeepsTheLastErrorAndTheBytes) {
  constexpr size_t kBytes = (40u << 20) + 3;
  std::vector<unsigned char> block(kBytes, 0x5A);
  qv::os::SetLastError(5);
  qv::os::AdviseLargeBlock(block.data() + 1, kBytes - 1);
  qv::os::AdviseLargeBlock(block.data(), 100);  // less than a page: nothing to advise
  EXPECT_EQ(qv::os::LastError(), 5u);
  EXPECT_EQ(block.front(), 0x5A);
  EXPECT_EQ(block.back(), 0x5A);
}

TEST(OsTest, CalendarTimeIsTheSystemClock) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const auto seconds = static_cast<long long>(qv::os::CalendarTimeSeconds());
  EXPECT_LE(std::abs(seconds - now), 2);
}

TEST(OsTest, TickCountAdvancesInMilliseconds) {
  const uint32_t before = qv::os::TickCountMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const uint32_t elapsed = qv::os::TickCountMs() - before;  // wraps like GetTickCount
  EXPECT_GE(elapsed, 150u);
  EXPECT_LT(elapsed, 5000u);
}

TEST(OsTest, LocalTimeNowIsTheLocalCalendarTime) {
  // Read back through the C library's own local-time conversion: mktime
  // must land on the clock's present second, and agree on the weekday.
  const std::time_t before = std::time(nullptr);
  const qv::os::LocalTime now = qv::os::LocalTimeNow();
  const std::time_t after = std::time(nullptr);
  std::tm local{};
  local.tm_year = now.year - 1900;
  local.tm_mon = now.month - 1;
  local.tm_mday = now.day;
  local.tm_hour = now.hour;
  local.tm_min = now.minute;
  local.tm_sec = now.second;
  local.tm_isdst = -1;
  const std::time_t back = std::mktime(&local);
  EXPECT_GE(back, before - 1);
  EXPECT_LE(back, after + 1);
  EXPECT_EQ(now.dayOfWeek, local.tm_wday);
  EXPECT_LT(now.millisecond, 1000);
}

TEST(OsTest, QueryVersionAnswersOnlyOnWindows) {
  qv::os::VersionRecord record{};
  record.structSize = sizeof record;
#ifdef _WIN32
  ASSERT_TRUE(qv::os::QueryVersion(record));
  EXPECT_EQ(record.structSize, sizeof record);
  EXPECT_EQ(record.platformId, 2u);  // every system Wine or we can run on is NT
  EXPECT_GE(record.majorVersion, 5u);
#else
  EXPECT_FALSE(qv::os::QueryVersion(record));
  EXPECT_EQ(record.platformId, 0u);
  EXPECT_EQ(record.majorVersion, 0u);
#endif
}

}  // namespace
