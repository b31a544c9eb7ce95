// What the table of each code page should hold, read straight from the
// published mapping data it was made from (the same inputs as the table
// generator's, read here by code of the tests' own), with the adjustments
// the library makes to them.
//
// Inputs: the shared mapping tree (QV_MAPPINGS, else ../shared/mappings
// beside the checkout), Wine's NLS tables, glibc's charmaps and iconv
// converters, and ICU's converters (the native build only). A code page
// whose input is missing on this machine says so in `missing`.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct ExpectedTable {
  std::string missing;  // empty when the table could be read
  bool asciiFlag = false;
  // What bytes decode to: single bytes, and pairs keyed lead << 8 | trail.
  std::map<uint32_t, uint16_t> singles;
  std::map<uint32_t, uint16_t> pairs;
  // What each unit encodes to: a code below 0x100 is one byte, others two
  // (high byte first).
  std::map<uint32_t, uint32_t> encode;
};

class SourceMappings {
 public:
  // The expected table of a table code page.
  static ExpectedTable Expected(uint32_t codePage);
};
