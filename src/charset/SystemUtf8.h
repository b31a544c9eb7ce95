// SystemUtf8: the UTF-8 of POSIX file names, between them and UTF-16.
//
// Names go to the kernel as real UTF-8 made from the UTF-16 form: a
// surrogate pair becomes one four-byte sequence (EncodingUtf8 writes each
// surrogate as three bytes, which is not a name the kernel and other
// programs agree on). POSIX names need not be UTF-8 at all, so names coming
// back are decoded with every byte that is not part of a well-formed
// sequence (an overlong form, an encoded surrogate, a value beyond
// U+10FFFF, a cut sequence) kept as the unit U+DC00 + byte, which the
// encoder turns back into that byte: such a name reaches the kernel again
// exactly as it came. A lone surrogate unit keeps its three-byte form.
#pragma once

#include <string>

class SystemUtf8 {
 public:
  // `units` ends at its first U+0000; `out` is replaced.
  static void FromUtf16(const char16_t* units, std::string& out);
  // Every byte of `bytes` is decoded; `out` is replaced.
  static void ToUtf16(const std::string& bytes, std::u16string& out);
};
