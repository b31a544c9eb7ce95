/*
 * Checks which ANSI code page is in force and that conversions follow it. Where a test needs a
 * certain page, a HooksScope sets it for a block, and the next conversion must already use it.
 * Warnings given once and an environment variable read once depend on state that lasts as long as
 * the process, so those tests run in a fresh one and hand back a single bool.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "charset/CharsetTestSupport.h"
#include "charset/EncodingConvert.h"
#include "os/Os.h"
#include "support/HooksScope.h"
#include "support/TestSupport.h"

namespace {

using qvtest::AnsiCodePage;
using qvtest::HooksScope;
using qvtest::Bytes;

// The result of the conversion is not looked at, so a lost character shows as missing bytes.
Bytes ToAnsi(const std::u16string& text) {
  DataBuffer out;
  const Bytes units = qvtest::Utf16(text);
  EncodingConvert().ConvertToAnsi(1200, units.data(), static_cast<uint32_t>(units.size()), out);
  return qvtest::BytesOf(out);
}

TEST(AnsiCodePageTest, ConversionsAskAtEveryCall) {
  {
    HooksScope greek(AnsiCodePage{1253});
    EXPECT_EQ(EncodingConvert::AnsiCodePage(), 1253u);
    EXPECT_EQ(ToAnsi(u"\u03B1"), Bytes{0xE1});
  }
  {
    HooksScope western(AnsiCodePage{1252});
    // Code page 1252 has no Greek alpha, and the character is dropped without a substitute.
    EXPECT_EQ(ToAnsi(u"\u03B1"), Bytes{});
    const uint8_t e9 = 0xE9;
    DataBuffer out;
    EXPECT_TRUE(EncodingConvert().ConvertFromAnsi(65001, &e9, 1, out));
    EXPECT_EQ(qvtest::Hex(qvtest::BytesOf(out)), "C3 A9");
  }
  // With UTF-8 as the ANSI code page, the same alpha takes two bytes.
  HooksScope utf8(AnsiCodePage{65001});
  EXPECT_EQ(ToAnsi(u"\u03B1"), (Bytes{0xCE, 0xB1}));
}

TEST(AnsiCodePageTest, AnUnsupportedNumberFallsBackTo1252WithOneWarning) {
  qvtest::ExpectInFreshProcess([] {
    HooksScope unsupported(AnsiCodePage{1200});
    testing::internal::CaptureStderr();
    const uint32_t first = EncodingConvert::AnsiCodePage();
    const uint32_t second = EncodingConvert::AnsiCodePage();
    const std::string warnings = testing::internal::GetCapturedStderr();
    const size_t line = warnings.find('\n');
    // The first line end must also be the last character, which allows exactly one warning line
    // for the two calls.
    return first == 1252 && second == 1252 && line != std::string::npos && line + 1 == warnings.size() &&
           warnings.find("1200") != std::string::npos;
  });
}

#ifndef _WIN32
// The POSIX backend reads QUORVEL_ACP once, on first use.
TEST(AnsiCodePageTest, PosixReadsQuorvelAcpOnce) {
  qvtest::ExpectInFreshProcess([] {
    setenv("QUORVEL_ACP", "932", 1);
    const uint32_t configured = qv::os::AnsiCodePage();
    // The first call has fixed the value, so this change must go unseen.
    setenv("QUORVEL_ACP", "1253", 1);
    return configured == 932 && qv::os::AnsiCodePage() == 932 && EncodingConvert::AnsiCodePage() == 932;
  });
}

TEST(AnsiCodePageTest, PosixDefaultsTo1252) {
  qvtest::ExpectInFreshProcess([] {
    unsetenv("QUORVEL_ACP");
    return qv::os::AnsiCodePage() == 1252;
  });
}

TEST(AnsiCodePageTest, PosixWarnsOnceAboutATextThatIsNotANumber) {
  qvtest::ExpectInFreshProcess([] {
    setenv("QUORVEL_ACP", "cp1253", 1);
    testing::internal::CaptureStderr();
    const uint32_t first = qv::os::AnsiCodePage();
    const uint32_t second = qv::os::AnsiCodePage();
    const std::string warnings = testing::internal::GetCapturedStderr();
    // Without a line end, `npos + 1` wraps to 0, which cannot equal the size of a text that
    // contains "cp1253".
    return first == 1252 && second == 1252 && warnings.find("cp1253") != std::string::npos &&
           warnings.find('\n') + 1 == warnings.size();
  });
}
#endif

}  // namespace
