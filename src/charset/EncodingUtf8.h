// EncodingUtf8: the per-character UTF-8 converter, and the only
// EncodingBase. One instance serves the whole process (Instance()); it is
// constant-initialised, so it exists before any code of the module runs, and
// it has no state, so any number of threads may use it at once.
//
// UTF-8 as this library reads it:
//   00-7F            one byte, the unit itself
//   C2-DF 80-BF      two bytes: (lead & 1F) << 6 | (second & 3F)
//   E0-EF 80-BF 80-BF three bytes: (lead & 0F) << 12 | (second & 3F) << 6 |
//                    (third & 3F); after E0 the second byte is A0 or more
//                    (no overlong forms). ED A0-BF .. (encoded surrogates)
//                    is accepted and gives the surrogate unit: files and
//                    peers that wrote surrogates one by one are still read.
//   F0-F4 80-BF 80-BF 80-BF four bytes: a character from U+10000 to
//                    U+10FFFF, (lead & 07) << 18 | ... ; after F0 the
//                    second byte is 90 or more (no overlong forms), after
//                    F4 it is 8F or less (nothing beyond U+10FFFF). In
//                    UTF-16 it is a surrogate pair.
//   80-C1, F5-FF     invalid as a lead byte.
// A sequence that the bytes available end inside is cut off; one whose
// continuation bytes are wrong is invalid.
//
// Writing is the mirror image: values below 0x80 take one byte, below 0x800
// two, below 0x10000 three (a lone surrogate unit among them: it keeps its
// own three-byte form, which the reader takes back as that unit), and the
// characters beyond U+FFFF four. Whoever reads UTF-16 joins a high
// surrogate followed by a low one into the character they stand for
// before writing it.
#pragma once

#include <cstdint>

#include "charset/EncodingBase.h"

class EncodingUtf8 final : public EncodingBase {
 public:
  // The most bytes one UTF-16 unit takes (a pair's four bytes are two per
  // unit), and the most one character takes.
  static constexpr uint32_t kMaxUnitBytes = 3;
  static constexpr uint32_t kMaxCharBytes = 4;

  constexpr EncodingUtf8() = default;

  static const EncodingUtf8& Instance();

  int32_t DecodeChar(ConvertState& state, const uint8_t* bytes, uint32_t available,
                     char32_t* value) const override;
  uint32_t EncodeUnit(ConvertState& state, char32_t value, DataBuffer& out) const override;

  // DecodeChar without a state (the converter keeps none).
  static int32_t Decode(const uint8_t* bytes, uint32_t available, char32_t* value);

  // Writes the bytes of `value` (a UTF-16 unit or a character up to
  // U+10FFFF) at `out`, which has room for kMaxCharBytes, and returns their
  // count.
  static uint32_t Write(char32_t value, uint8_t* out) {
    if (value < 0x80) {
      out[0] = static_cast<uint8_t>(value);
      return 1;
    }
    if (value < 0x800) {
      out[0] = static_cast<uint8_t>(0xC0 | (value >> 6));
      out[1] = static_cast<uint8_t>(0x80 | (value & 0x3F));
      return 2;
    }
    if (value < 0x10000) {
      out[0] = static_cast<uint8_t>(0xE0 | (value >> 12));
      out[1] = static_cast<uint8_t>(0x80 | ((value >> 6) & 0x3F));
      out[2] = static_cast<uint8_t>(0x80 | (value & 0x3F));
      return 3;
    }
    out[0] = static_cast<uint8_t>(0xF0 | (value >> 18));
    out[1] = static_cast<uint8_t>(0x80 | ((value >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((value >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (value & 0x3F));
    return 4;
  }
};
