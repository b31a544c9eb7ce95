// LogEntry: one record of an error log.
//
// A record is a message line ('M'), the start of a named context ('C'),
// the end of the innermost open context ('E'), or a keyword/value pair
// ('D'). Each carries the local date and time of its creation. Its texts
// are private copies, made on creation and freed with the record; a text
// too large to copy (memory runs out) is kept as kTooLargeText instead, so
// that recording never stops the process.
//
// Records carry the validity tag 220 from construction until destruction;
// every reading operation checks it, so a record that was destroyed or
// overwritten stops the process instead of being rendered.
#pragma once

#include <cstdint>

#include "core/QuorvelObject.h"
#include "os/Os.h"

class LogEntry : public QuorvelObject {
 public:
  // Kinds.
  static constexpr char kMessage = 'M';
  static constexpr char kContextStart = 'C';
  static constexpr char kContextEnd = 'E';
  static constexpr char kData = 'D';
  // Levels of a message; every other kind has kNoLevel.
  static constexpr char kError = 'E';
  static constexpr char kInfo = 'I';
  static constexpr char kDebug = 'D';
  static constexpr char kNoLevel = '0';
  // What a record keeps in place of a text it could not copy.
  static constexpr char kTooLargeText[] = "(too large to record)";

  // A record of the given fields; a null text or keyword is absent. The
  // continuation flag belongs to 'M' records, the capture flag to 'C'.
  LogEntry(char kind, char level, const char* text, const char* keyword, bool continuation,
           bool capture);

  // New records, owned by the caller; null when even the record cannot be
  // had. A null text counts as empty.
  static LogEntry* Message(char level, const char* text, bool continuation);
  static LogEntry* ContextStart(const char* name, bool capture);
  static LogEntry* ContextEnd();
  static LogEntry* Data(const char* keyword, const char* value);

  ~LogEntry() override;

  char Kind() const;
  char Level() const;
  // The line ('M'), the context name ('C') or the value ('D'); null for 'E'.
  const char* Text() const;
  // The keyword of a 'D' record; null for the other kinds.
  const char* Keyword() const;
  // An 'M' record that continues the message of the 'M' record before it.
  bool IsContinuation() const;
  // The capture argument a 'C' record was entered with.
  bool Capture() const;
  const qv::os::LocalTime& Time() const;

 private:
  uint8_t tag_;
  qv::os::LocalTime time_;
  char kind_;
  char level_;
  char* text_;
  char* keyword_;
  bool continuation_;
  bool capture_;
};
