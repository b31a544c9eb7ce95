// The lookup cases that the string list (Contains, Find, Remove) and the
// form reader (GetValue) share, natively and through the COM client: an
// argument, the strings held (as the list's strings and, in the same
// order, as the names of a form's fields, field i having the value "v<i>")
// and which of them the argument equals exactly.
//
// An argument that the ANSI code page cannot hold exactly equals nothing,
// whatever its lossy form would equal: a dropped character must not make
// "us☃er" find "user", nor a name of lost characters find an empty one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

struct LookupCase {
  uint32_t codePage;             // the ANSI code page of the case
  const char* argument;          // UTF-8
  std::vector<std::string> held;  // UTF-8, distinct, each held exactly by the code page
  int32_t found;                 // the index of the held string equal to the argument, or -1
};

inline const std::vector<LookupCase>& LookupCases() {
  static const std::vector<LookupCase> cases = {
      // Characters 1252 lacks would be dropped from the argument.
      {1252, "us\u2603er", {"user", "other"}, -1},
      {1252, "role\u03b1", {"role"}, -1},
      {1252, "\u03a9", {"", "a"}, -1},
      {1252, "\u540d\u524d", {"x", ""}, -1},
      // A leading U+FEFF is a character, not a mark to skip.
      {1252, "\ufeffa", {"a"}, -1},
      // No best-fit letter stands in for one the code page lacks.
      {1252, "\u0100", {"A", "a"}, -1},
      // What 1252 holds is found, the empty string and non-ASCII included.
      {1252, "user", {"x", "user"}, 1},
      {1252, "caf\u00e9", {"cafe", "caf\u00e9"}, 1},
      {1252, "", {"a", ""}, 1},
      {1252, "\u20ac", {"E", "\u20ac"}, 1},
      // Under 932 Japanese and Greek are held; é and ☃ are not.
      {932, "\u540d\u524d", {"x", "\u540d\u524d"}, 1},
      {932, "role\u03b1", {"role", "role\u03b1"}, 1},
      {932, "\u00e9", {"e", ""}, -1},
      {932, "\u540d\u2603\u524d", {"\u540d\u524d"}, -1},
      // The yen sign is not byte 5C's backslash.
      {932, "\u00a5", {"\\", "x"}, -1},
  };
  return cases;
}

// A form body whose field names are `ansiNames` (bytes of the ANSI code
// page), every byte escaped, field i having the value "v<i>".
inline std::string LookupFormBody(const std::vector<std::string>& ansiNames) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string body;
  for (size_t i = 0; i < ansiNames.size(); ++i) {
    if (i > 0) body += '&';
    for (const char c : ansiNames[i]) {
      const auto byte = static_cast<unsigned char>(c);
      body += {'%', kHex[byte >> 4], kHex[byte & 15]};
    }
    body += "=v" + std::to_string(i);
  }
  return body;
}

// The value GetValue gives for the case.
inline std::string LookupValue(const LookupCase& c) {
  return c.found >= 0 ? "v" + std::to_string(c.found) : "NO DATA";
}

}  // namespace qvtest
