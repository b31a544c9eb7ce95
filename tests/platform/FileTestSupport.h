// Helpers of the file-layer tests: names, the log's text rendering, and the
// records the file layer is expected to write.
#pragma once

#include <initializer_list>
#include <string>

#include "charset/SystemUtf8.h"
#include "charset/XString.h"
#include "core/StringBuffer.h"
#include "log/Logger.h"
#include "os/Os.h"

namespace qvtest {

// An XString holding a name given as real UTF-8 (as std::filesystem gives
// it), set as UTF-16 the way names arrive from scripts, where the file
// layer wants an XString&.
class Name {
 public:
  explicit Name(const std::string& utf8) {
    std::u16string units;
    SystemUtf8::ToUtf16(utf8, units);
    text_.SetWide(reinterpret_cast<const OLECHAR*>(units.c_str()));
  }
  operator XString&() { return text_; }

 private:
  XString text_;
};

inline std::string RenderText(Logger& log) {
  StringBuffer out;
  log.GetLastErrorText(out);
  return out.GetText();
}

// The text rendering of records, one "line" each. An empty line stands for
// a system message the platform has no text for (Wine has none for some
// codes): LogError records nothing then.
inline std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!line.empty()) text += line + "\r\n";
  }
  return text;
}

// The message text the log shows for a failure of the Win32 number `code`
// as this platform reports it.
inline std::string SystemText(uint32_t code) {
  StringBuffer text;
  text.AppendErrorText(qv::os::FileErrorFor(code).systemCode);
  return text.GetText();
}

// The records of a failed open.
inline std::string OpenFailure(const char* path, const char* keyword, const std::string& name, uint32_t code) {
  return Lines({std::string("Failed to open file (") + path + ")", std::string(keyword) + ": " + name,
                "osErrorInfo: " + SystemText(code)});
}

// What a missing directory in the name gives: Windows tells it apart from
// a missing file, POSIX does not.
inline uint32_t MissingDirectoryError() {
  return qv::os::PathsHaveDriveLetters() ? qv::os::kErrorPathNotFound : qv::os::kErrorFileNotFound;
}

}  // namespace qvtest
