// Logger: the log that keeps its records, for objects whose clients read
// their errors afterwards.
//
// Keywords are normalized before they are recorded: leading and trailing
// spaces, tabs, CRs and LFs are removed and every inner space becomes "_";
// a keyword that normalizes to nothing is rejected. Context names and
// values are recorded as given, or as the intake (LogIntake.h) set by an
// IntakeScope makes them.
//
// The store is a member rather than a separately allocated object: the
// library's allocations never fail (running out of memory stops the
// process), so a Logger without a store cannot exist.
#pragma once

#include "log/ActivityLog.h"
#include "log/LogBase.h"
#include "log/LogIntake.h"

class Logger : public LogBase {
 public:
  Logger() = default;

  void GetLastErrorXml(StringBuffer& out) override;
  void GetLastErrorHtml(StringBuffer& out) override;
  void GetLastErrorText(StringBuffer& out) override;

  // Marks the log as having had an error even when it rejects the text.
  bool LogError(const char* text) override;
  bool LogInfo(const char* text) override;
  bool LogDebug(const char* text) override;
  // Records any text, an empty one too.
  bool LogXml(const char* xml) override;
  bool ClearLog() override;
  bool EnterContext(const char* name, bool capture) override;
  bool LeaveContext() override;
  bool LogData(const char* keyword, const char* value) override;
  bool LogDataLong(const char* keyword, int32_t value) override;
  void LogTickCount(const char* keyword) override;
  bool ClearEntries() override;
  bool HadError() const override;

  // While the scope lives, every text the log is given goes through
  // `intake` first; the intake it found is put back at its end.
  class IntakeScope {
   public:
    IntakeScope(Logger& log, const LogIntake& intake) : log_(log), previous_(log.intake_) { log.intake_ = &intake; }
    ~IntakeScope() { log_.intake_ = previous_; }
    IntakeScope(const IntakeScope&) = delete;
    IntakeScope& operator=(const IntakeScope&) = delete;

   private:
    Logger& log_;
    const LogIntake* previous_;
  };

 private:
  // A text as the log keeps it: through the intake when one is set, null
  // staying null; `room` holds a converted text.
  const char* Taken(const char* text, StringBuffer& room, bool utf8Value = false) const;
  static bool IsUtf8Keyword(const char* keyword);
  bool RecordMessage(char level, const char* text);
  // Records the value under the normalized keyword; false when the keyword
  // normalizes to nothing.
  bool RecordNormalizedData(const char* keyword, const char* value);

  ActivityLog store_;
  bool hadError_ = false;
  const LogIntake* intake_ = nullptr;
};
