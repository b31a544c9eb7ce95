// LogContext: a named context of a log for the length of a scope, so that
// every way out of an operation leaves the context it entered.
#pragma once

#include "log/LogBase.h"

class LogContext {
 public:
  LogContext(LogBase& log, const char* name, bool capture = true) : log_(log) {
    log_.EnterContext(name, capture);
  }
  LogContext(const LogContext&) = delete;
  LogContext& operator=(const LogContext&) = delete;
  ~LogContext() { log_.LeaveContext(); }

 private:
  LogBase& log_;
};
