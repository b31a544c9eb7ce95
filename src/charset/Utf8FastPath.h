// Utf8FastPath: the UTF-16LE <-> UTF-8 routes of EncodingConvert, with the
// same contracts as Utf8Reference (see there) and the same output for every
// input, but written for speed: from SSSE3 up every character is
// transcoded a vector block at a time (invalid UTF-8 excepted, which is
// left to the per-character code); at the lower levels ASCII is widened or
// narrowed a block at a time, runs of three-byte characters are decoded
// four at a time, and the other characters are converted in line instead
// of through a virtual call each.
#pragma once

#include <cstdint>

class DataBuffer;

class Utf8FastPath {
 public:
  static bool Utf16ToUtf8(const uint8_t* units, uint32_t length, DataBuffer& out);
  static bool Utf8ToUtf16(const uint8_t* bytes, uint32_t length, DataBuffer& out);
  // Utf8ToUtf16's output, with a result that says whether every byte was
  // taken into a character (Utf8Reference::DecodesEveryByte of the input),
  // found where a byte is skipped rather than in a second pass.
  static bool Utf8ToUtf16TakingEveryByte(const uint8_t* bytes, uint32_t length, DataBuffer& out);
};
