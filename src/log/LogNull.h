// LogNull: a log that records nothing, for operations that demand a log
// whose records nobody will read. Every recording operation succeeds, the
// renderings leave their output alone, and no error is ever reported.
#pragma once

#include "log/LogBase.h"

class LogNull : public LogBase {
 public:
  LogNull() = default;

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
};
