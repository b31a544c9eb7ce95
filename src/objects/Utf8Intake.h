// Utf8Intake: the log intake (log/LogIntake.h) of an object that hands its
// rendered log to UTF-16 clients and keeps its log in UTF-8.
//
// The file layer records 8-bit text in the ANSI code page, except the
// values of keywords that begin with "utf8" ("utf8Filename"), which are
// UTF-8: a name that the ANSI code page cannot represent exists only in
// that form. Converting a whole rendering from the ANSI code page would
// garble such a name, so this intake converts the ANSI texts to UTF-8 on
// their way in, and the owner converts the rendering from UTF-8.
#pragma once

#include "log/LogIntake.h"

class Utf8Intake : public LogIntake {
 public:
  const char* Take(const char* text, bool utf8Value, StringBuffer& room) const override;
};
