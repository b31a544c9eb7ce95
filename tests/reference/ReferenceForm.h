// ReferenceForm: the form-data rules of FormParser written the plain way,
// straight from their description, into std::strings: the text ends at the
// first 0 byte; the next "=" ends a name, the next "&" (or the end) its
// value; "+" is a space, "%" with two characters after it in its piece is
// the byte 16 * v(c1) + v(c2) (v(c) = c - 0x30 below 0x41, else
// (c AND 0x4F) - 55), anything else is itself.
//
// It is the oracle of the parser's differential test (tests/objects) and
// the baseline of the form benchmark (bench/).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class ReferenceForm {
 public:
  using Fields = std::vector<std::pair<std::string, std::string>>;

  static Fields Parse(const std::string& body);
  static std::string Decode(const char* text, size_t length);
};
