// Utf8Reference: the conversions between UTF-16LE and UTF-8 done the plain
// way, one character at a time through EncodingUtf8's DecodeChar and
// EncodeUnit. This is the definition of what those routes produce;
// Utf8FastPath must give the same bytes and results for every input, and
// the differential tests compare the two.
//
// Contracts (both append to `out` and never shorten it):
//   Utf16ToUtf8: every unit (little-endian) becomes 1-3 bytes, except that
//     a high surrogate followed by a low one becomes the four bytes of the
//     character the pair stands for; a surrogate that is not part of a
//     pair keeps its own three bytes. One byte of input gives false with
//     nothing appended; any other odd length converts all but the last
//     byte and gives false; otherwise true.
//   Utf8ToUtf16: every character that decodes becomes one unit, or for a
//     four-byte sequence its surrogate pair, appended little-endian. A byte
//     that does not start a valid sequence, or starts one the input ends
//     inside, is skipped on its own and decoding goes on with the next
//     byte; the result is always true.
//   Utf8ToUtf8: decodes as Utf8ToUtf16 and writes each character back as
//     UTF-8, so what the reader drops is dropped (encoded surrogates stay
//     one by one); always true.
//   DecodesEveryByte: whether Utf8ToUtf16 takes every byte of the input
//     into a character, skipping none (true for no input).
#pragma once

#include <cstdint>

class DataBuffer;

class Utf8Reference {
 public:
  static bool Utf16ToUtf8(const uint8_t* units, uint32_t length, DataBuffer& out);
  static bool Utf8ToUtf16(const uint8_t* bytes, uint32_t length, DataBuffer& out);
  static bool Utf8ToUtf8(const uint8_t* bytes, uint32_t length, DataBuffer& out);
  static bool DecodesEveryByte(const uint8_t* bytes, uint32_t length);
};
