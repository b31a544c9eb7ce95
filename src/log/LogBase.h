// LogBase: the error-log interface that every fallible operation below the
// objects records into; Logger keeps what it is given. Code that has no log
// to record into passes a null LogBase*.
//
// Recording operations answer false when they reject their input (an empty
// message, context name or keyword); they never fail otherwise. The three
// renderings append to their output.
#pragma once

#include <cstdint>

class StringBuffer;

class LogBase {
 public:
  LogBase() = default;
  LogBase(const LogBase&) = delete;
  LogBase& operator=(const LogBase&) = delete;
  virtual ~LogBase() = default;

  virtual void GetLastErrorXml(StringBuffer& out) = 0;
  virtual void GetLastErrorHtml(StringBuffer& out) = 0;
  virtual void GetLastErrorText(StringBuffer& out) = 0;

  virtual bool LogError(const char* text) = 0;
  virtual bool LogInfo(const char* text) = 0;
  virtual bool LogDebug(const char* text) = 0;
  // A piece of XML, put into the XML rendering as it is.
  virtual bool LogXml(const char* xml) = 0;
  // Removes every record and forgets that an error was logged.
  virtual bool ClearLog() = 0;
  virtual bool EnterContext(const char* name, bool capture) = 0;
  virtual bool LeaveContext() = 0;
  virtual bool LogData(const char* keyword, const char* value) = 0;
  virtual bool LogDataLong(const char* keyword, int32_t value) = 0;
  // Records the millisecond tick count, in hexadecimal, under the keyword.
  virtual void LogTickCount(const char* keyword) = 0;
  // Removes every record; whether an error was logged is kept.
  virtual bool ClearEntries() = 0;
  // Whether LogError was called since construction or the last ClearLog.
  virtual bool HadError() const = 0;

  // Records that a call could not make room for `bytes` bytes (a content,
  // a file or a result beyond the library's 32-bit lengths or the memory at
  // hand): the data "bytes" and the error "Not enough memory".
  void LogNoMemory(uint64_t bytes);
};
