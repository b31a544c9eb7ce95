// Utf7Tables: the two character classes of UTF-7 (RFC 2152), 128 entries
// each, built once for the whole process on the first use of either UTF-7
// direction (a function-local static: C++ guarantees that concurrent first
// callers wait for one construction) and never changed afterwards.
//
//   Value(c)     the 6-bit value of c in the Base64 alphabet
//                "A-Z a-z 0-9 + /", -1 for every other character
//   MustShift(c) true except for the 71 characters of Set D
//                (A-Z a-z 0-9 ' ( ) , - . / : ?) and space, tab, CR, LF,
//                which UTF-7 writes as themselves; so the optional direct
//                characters of Set O are base64-encoded too
#pragma once

#include <cstdint>

class Utf7Tables {
 public:
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

  static const Utf7Tables& Get();

  // `c` below 128.
  int8_t Value(uint8_t c) const { return value_[c]; }
  bool MustShift(uint8_t c) const { return mustShift_[c] != 0; }

 private:
  Utf7Tables();

  int8_t value_[128];
  uint8_t mustShift_[128];
};
