// LogIntake: a conversion that a Logger applies to every text on its way
// in (messages, context names, keywords and values), for an owner whose
// callers write texts in another form than the one its log keeps. The owner
// sets it for the length of a call with a Logger::IntakeScope.
#pragma once

class StringBuffer;

class LogIntake {
 public:
  virtual ~LogIntake() = default;

  // The text (never null) as the log is to keep it: `text` itself, or a
  // text the intake puts into `room`. `utf8Value` says that the text is
  // the value of a keyword beginning with "utf8", which callers write in
  // UTF-8 whatever form their other texts have.
  virtual const char* Take(const char* text, bool utf8Value, StringBuffer& room) const = 0;
};
