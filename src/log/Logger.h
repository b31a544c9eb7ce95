// Logger: the log that keeps its records, for objects whose clients read
// their errors afterwards.
//
// Keywords are normalized before they are recorded: leading and trailing
// spaces, tabs, CRs and LFs are removed and every inner space becomes "_";
// a keyword that normalizes to nothing is rejected. Context names and
// values are recorded as given.
//
// The store is a member rather than a separately allocated object: the
// library's allocations never fail (running out of memory stops the
// process), so a Logger without a store cannot exist.
#pragma once

#include "log/ActivityLog.h"
#include "log/LogBase.h"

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

 private:
  bool RecordMessage(char level, const char* text);
  // Records the value under the normalized keyword; false when the keyword
  // normalizes to nothing.
  bool RecordNormalizedData(const char* keyword, const char* value);

  ActivityLog store_;
  bool hadError_ = false;
};
