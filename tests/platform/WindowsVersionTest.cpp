/*
 * Checks that WindowsVersion tells Windows 95, 98 and Me apart by platform id, major and minor
 * version, and that IsWin9x holds exactly when one of the three does. The first test takes the
 * host as it is; the second supplies version records through HooksScope.
 */
#include "platform/WindowsVersion.h"

#include <gtest/gtest.h>

#include "support/HooksScope.h"

namespace {

TEST(WindowsVersionTest, TheHostIsNoWindows95FamilySystem) {
  // Natively there is no version query; Wine reports Windows 7 (6.1, NT).
  const WindowsVersion version;
  EXPECT_FALSE(version.IsWin95());
  EXPECT_FALSE(version.IsWin98());
  EXPECT_FALSE(version.IsWinMe());
  EXPECT_FALSE(version.IsWin9x());
}

struct VersionCase {
  uint32_t platformId, major, minor;
  bool win95, win98, winMe;
};

TEST(WindowsVersionTest, ClassifiesVersionRecords) {
  // The minor version decides only under platform 1: 90 means Me there, while the same numbers
  // under platform 2 match nothing.
  const VersionCase cases[] = {
      {1, 4, 0, true, false, false},
      {1, 4, 10, false, true, false},
      {1, 4, 90, false, false, true},
      {1, 4, 3, false, false, false},   // a minor version of no known release
      {2, 4, 0, false, false, false},   // NT 4.0 has 95's numbers but is NT
      {2, 4, 10, false, false, false},
      {2, 4, 90, false, false, false},
      {2, 6, 1, false, false, false},
      {0, 3, 10, false, false, false},  // Win32s
  };
  for (const VersionCase& c : cases) {
    qvtest::HooksScope hooks;
    // The record must be in place before the WindowsVersion below is constructed.
    hooks.SetVersion(c.platformId, c.major, c.minor);
    const WindowsVersion version;
    SCOPED_TRACE(testing::Message() << "platform " << c.platformId << ", " << c.major << "."
                                    << c.minor);
    EXPECT_EQ(version.IsWin95(), c.win95);
    EXPECT_EQ(version.IsWin98(), c.win98);
    EXPECT_EQ(version.IsWinMe(), c.winMe);
    EXPECT_EQ(version.IsWin9x(), c.win95 || c.win98 || c.winMe);
  }
}

}  // namespace
