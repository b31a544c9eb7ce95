// Iso2022Jp: ISO-2022-JP (RFC 1468; code pages 50220, 50221, 50222) as a
// byte-level transformation of Shift_JIS (code page 932), both directions.
//
// ISO-2022-JP is 7-bit: it starts in ASCII; ESC $ B (or ESC $ @) switches to
// JIS X 0208, where every character is two bytes 0x21-0x7E (row, cell), and
// ESC ( B (or ESC ( J) switches back. A line end also ends the two-byte mode.
// Shift_JIS carries the same JIS X 0208 characters as a lead byte
// 0x81-0x9F or 0xE0-0xEF and a trail byte 0x40-0xFC, and half-width
// katakana as single bytes 0xA1-0xDF.
//
// Policy on bad input: the transformations never fail and report nothing.
//   - encoding: a lead byte at the very end of the input is dropped; a lead
//     byte with a trail byte outside 0x40-0xFC is passed through with it;
//     half-width katakana become their full-width characters (a following
//     sound mark merged where one exists), so the output never holds them;
//   - decoding: escape sequences are never copied; unknown ones are
//     skipped, and a truncated one ends the run; ESC ( I is skipped without
//     effect, and shift bytes 0x0E/0x0F are copied as they are; a final
//     byte left alone in two-byte mode is dropped.
// Every run starts in ASCII mode and no state carries over between calls.
// Output is written in place behind the content of `out` (OutputCursor);
// nothing happens for a null pointer or a length of 0.
#pragma once

#include <cstdint>

class DataBuffer;

class Iso2022Jp {
 public:
  Iso2022Jp() = default;
  virtual ~Iso2022Jp() = default;

  // ISO-2022-JP to Shift_JIS.
  void Decode(const uint8_t* bytes, uint32_t length, DataBuffer& out) const;
  // Shift_JIS to ISO-2022-JP; an open two-byte run is closed with ESC ( B
  // at the end.
  void Encode(const uint8_t* bytes, uint32_t length, DataBuffer& out) const;

  // The full-width Shift_JIS pair of the half-width katakana byte `code`
  // (0xA1-0xDF) into fullWidth[0] (lead) and fullWidth[1] (trail). `next`
  // points to the `remaining` bytes after it: a voiced (0xDE) or semi-voiced
  // (0xDF) sound mark that combines with `code` is merged into the pair.
  // Returns how many of those following bytes were consumed, 0 or 1.
  uint32_t HalfToFullWidth(const uint8_t* next, uint32_t remaining, uint8_t code,
                           uint8_t fullWidth[2]) const;
};
