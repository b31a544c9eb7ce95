/*
 * Checks that SystemPath::HoldsNul notices a NUL inside a string but not the terminator behind it,
 * and that SystemDirectories::GetCurrentDir returns a long path whole. Test strings enter as
 * BSTRs, which carry their own length and so can hold a NUL in the middle.
 */
#include "platform/SystemPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/SystemDirectories.h"
#include "support/ScratchDir.h"
#include "support/TestSupport.h"

namespace {

TEST(SystemPathTest, OnlyAU0000UnitCountsAsNul) {
  const OLECHAR withNul[] = {u'a', 0, u'b'};
  // The explicit count of 3 keeps the text beyond its NUL; SysAllocString below stops at the first
  // one.
  BSTR text = SysAllocStringLen(withNul, 3);
  XString name;
  name.SetBstr(text);
  EXPECT_TRUE(SystemPath::HoldsNul(name));
  SysFreeString(text);
  const OLECHAR withoutNul[] = {u'a', u'b', 0};
  text = SysAllocString(withoutNul);
  name.SetBstr(text);
  EXPECT_FALSE(SystemPath::HoldsNul(name));
  SysFreeString(text);
  name.Clear();
  EXPECT_FALSE(SystemPath::HoldsNul(name));
}

TEST(SystemDirectoriesTest, TheCurrentDirectoryIsReadWhateverItsLength) {
  // Deeper than the 260 units a first call makes room for.
  qvtest::ScratchDir dir;
  const std::filesystem::path saved = std::filesystem::current_path();
  const std::filesystem::path deep = dir.Path(std::string(100, 'a') + "/" + std::string(100, 'b') + "/" +
                                              std::string(100, 'c'));
  std::filesystem::create_directories(deep);
  std::error_code failed;
  std::filesystem::current_path(deep, failed);
  if (failed) GTEST_SKIP() << "this system cannot enter a directory that deep: " << failed.message();
  XString current;
  SystemDirectories::GetCurrentDir(current);
  const std::string text = current.GetUtf8();
  // Goes back before the checks, so later tests do not start inside the scratch directory.
  std::filesystem::current_path(saved);
  EXPECT_GT(text.size(), 300u);
  EXPECT_TRUE(std::filesystem::equivalent(qvtest::Utf8Path(text), deep)) << text;
}

}  // namespace
