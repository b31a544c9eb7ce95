// Utf7Converter: UTF-7 (RFC 2152, code page 65000) to and from UTF-16LE.
//
// UTF-7 writes the characters of Set D and space, tab, CR and LF as
// themselves. Every other character goes into a base64 run: '+', then the
// 16-bit units as a bit stream cut into 6-bit groups of the Base64 alphabet
// (most significant first, the last group padded with zero bits), then '-'.
// "+-" stands for '+' itself.
//
// Writing closes every run with '-', whatever follows it, and never writes
// an optional direct character (Set O: ! " # $ % & * ; < = > @ [ ] ^ _ ` { | }
// and ~) as itself. A leading U+FEFF is not written.
//
// Reading policy: a run ends at the first byte that is not a Base64
// character (an absorbed '-', or any other byte, which is then read as
// direct text). The run loses something, and the result becomes false, when
// it ends before a whole unit was read or leaves 1 bits behind in its last
// partial group. A byte of 0x80 or above is not UTF-7: outside a run it
// becomes U+FFFD and makes the result false.
#pragma once

#include <cstdint>

class DataBuffer;

class Utf7Converter {
 public:
  // UTF-16LE units (`length` bytes; an odd last byte is ignored) to UTF-7.
  static void Encode(const uint8_t* units, uint32_t length, DataBuffer& out);
  // UTF-7 to UTF-16LE; false when something was lost (see above).
  static bool Decode(const uint8_t* bytes, uint32_t length, DataBuffer& out);
};
