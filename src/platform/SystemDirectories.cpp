/*
 * Asks the platform for the current or the temporary directory and returns the name as an XString.
 */
#include "platform/SystemDirectories.h"

#include "platform/FileAccess.h"
#include "platform/SystemPath.h"

namespace {

using DirectoryQuery = bool (*)(bool eightBit, qv::os::NativeName& out);

void AskPlatform(DirectoryQuery query, XString& out) {
  qv::os::NativeName name;
  const bool wideFirst = !FileAccess::IsWindows95Family();
  if ((wideFirst && query(false, name)) || query(true, name)) {
    // Whichever query succeeded has filled name, and its form tells ToXString how to decode it.
    SystemPath::ToXString(name, out);
  } else {
    out.Clear();
  }
}

}  // namespace

void SystemDirectories::GetCurrentDir(XString& out) { AskPlatform(qv::os::CurrentDirectory, out); }

void SystemDirectories::GetTempDir(XString& out) { AskPlatform(qv::os::TempDirectory, out); }
