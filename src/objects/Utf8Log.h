// Utf8Log: a LogBase in front of another log that receives every text in
// UTF-8, for an object that hands its rendered log to UTF-16 clients.
//
// The file layer records 8-bit text in the ANSI code page, except the
// values of keywords that begin with "utf8" ("utf8Filename"), which are
// UTF-8: a name that the ANSI code page cannot represent exists only in
// that form. Converting a whole rendering from the ANSI code page would
// garble such a name, so this log converts the ANSI texts to UTF-8 on
// their way in, and the owner converts the rendering from UTF-8.
// Renderings and the had-error flag are the target's.
#pragma once

#include <cstdint>

#include "core/StringBuffer.h"
#include "log/LogBase.h"

class Utf8Log : public LogBase {
 public:
  explicit Utf8Log(LogBase& target) : target_(target) {}

  void GetLastErrorXml(StringBuffer& out) override;
  void GetLastErrorHtml(StringBuffer& out) override;
  void GetLastErrorText(StringBuffer& out) override;
  bool LogError(const char* text) override;
  bool LogInfo(const char* text) override;
  bool LogDebug(const char* text) override;
  bool LogXml(const char* xml) override;
  bool ClearLog() override;
  bool EnterContext(const char* name, bool capture) override;
  bool LeaveContext() override;
  bool LogData(const char* keyword, const char* value) override;
  bool LogDataLong(const char* keyword, int32_t value) override;
  void LogTickCount(const char* keyword) override;
  bool ClearEntries() override;
  bool HadError() const override;

 private:
  // An ANSI text (null stays null) in UTF-8, held by the object.
  class Converted {
   public:
    explicit Converted(const char* ansi);
    const char* Get() const { return null_ ? nullptr : text_.GetText(); }

   private:
    bool null_;
    StringBuffer text_;
  };

  static bool IsUtf8Keyword(const char* keyword);

  LogBase& target_;
};
