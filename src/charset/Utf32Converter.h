// Utf32Converter: UTF-32 (code pages 65005 little-endian and 65006
// big-endian) to and from UTF-8.
//
// UTF-32 to UTF-8 reads complete groups of four bytes (a trailing partial
// group is dropped) and writes each value as EncodingUtf8 does: below 0x80
// one byte, below 0x800 two, below 0x10000 three (surrogate values are not
// checked: each keeps its three-byte form), up to U+10FFFF four. A value
// beyond U+10FFFF, which no UTF-8 reader takes, becomes U+FFFD (EF BF BD),
// so that it shows where it was instead of vanishing on the way.
//
// UTF-8 to UTF-32 is strict and stops at the first sequence it cannot
// take: one that the input ends inside, a lead byte 80-C1 or above F4, a
// continuation byte outside 80-BF, a second byte below A0 after E0, below 90
// after F0 or above 8F after F4 (overlong forms and values beyond U+10FFFF).
// Encoded surrogates (ED A0-BF ..) pass. Everything before the stop stays
// appended.
#pragma once

#include <cstdint>

class DataBuffer;

class Utf32Converter {
 public:
  static void ToUtf8(const uint8_t* bytes, uint32_t length, bool bigEndian, DataBuffer& out);
  // True when the whole input was converted.
  static bool FromUtf8(const uint8_t* bytes, uint32_t length, bool bigEndian, DataBuffer& out);
};
