// Iso2022Kr: ISO-2022-KR (RFC 1557; code page 50225) as a byte-level
// transformation of EUC-KR (the double-byte part of code page 949), both
// directions.
//
// ISO-2022-KR is 7-bit: the designation ESC $ ) C (1B 24 29 43) once at the
// start names KS X 1001 as the G1 set; SO (0x0E) shifts to it, SI (0x0F)
// back to ASCII. In G1 every character is two bytes 0x21-0x7E, which are the
// EUC-KR bytes with their high bit cleared.
//
// Policy on bad input: the transformations never fail and report nothing.
//   - encoding: any byte of 0x80 or above starts a pair with the next byte
//     (both get their high bit inverted); such a byte at the very end is
//     dropped. No SI is written at the end: a run ending in G1 stays open;
//   - decoding: an ESC that does not begin the designation is dropped on
//     its own; SO and SI are never copied; a final byte left alone in G1 is
//     dropped. Line ends do not leave G1.
// Every run starts outside G1 and no state carries over between calls.
// Output is written in place behind the content of `out` (OutputCursor);
// nothing happens for a null pointer or a length of 0.
#pragma once

#include <cstdint>

class DataBuffer;

class Iso2022Kr {
 public:
  Iso2022Kr() = default;
  virtual ~Iso2022Kr() = default;

  // ISO-2022-KR to EUC-KR.
  void Decode(const uint8_t* bytes, uint32_t length, DataBuffer& out) const;
  // EUC-KR to ISO-2022-KR, the designation first.
  void Encode(const uint8_t* bytes, uint32_t length, DataBuffer& out) const;
};
