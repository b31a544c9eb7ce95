// IntText: the decimal text ("%d") of a signed 32-bit integer, held by
// value so that every caller has its own text (there is no shared static
// result area, so concurrent callers cannot overwrite each other's).
#pragma once

#include <cstdint>

class IntText {
 public:
  explicit IntText(int32_t value);
  const char* c_str() const { return text_; }
  operator const char*() const { return text_; }

 private:
  // "-2147483648" and its terminator.
  char text_[12];
};

IntText FormatInt(int32_t value);
