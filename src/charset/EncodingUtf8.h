// EncodingUtf8: the per-character UTF-8 converter, and the only
// EncodingBase. One instance serves the whole process (Instance()); it is
// constant-initialised, so it exists before any code of the module runs, and
// it has no state, so any number of threads may use it at once.
//
// UTF-8 as this library reads it (one unit per character, so only the
// Basic Multilingual Plane):
//   00-7F            one byte, the unit itself
//   C2-DF 80-BF      two bytes: (lead & 1F) << 6 | (second & 3F)
//   E0-EF 80-BF 80-BF three bytes: (lead & 0F) << 12 | (second & 3F) << 6 |
//                    (third & 3F); after E0 the second byte is A0 or more
//                    (no overlong forms). ED A0-BF .. (encoded surrogates)
//                    is accepted and gives the surrogate unit.
//   80-C1, F0-FF     invalid as a lead byte: four-byte sequences (the
//                    characters beyond U+FFFF) are not decoded.
// A sequence that the bytes available end inside is cut off; one whose
// continuation bytes are wrong is invalid.
//
// Writing is the mirror image: units below 0x80 take one byte, below 0x800
// two, all others three. Surrogate units are written one by one as three
// bytes each (never joined into a four-byte sequence), which the reader
// above takes back unit for unit.
#pragma once

#include <cstdint>

#include "charset/EncodingBase.h"

class EncodingUtf8 final : public EncodingBase {
 public:
  // The most bytes one unit takes.
  static constexpr uint32_t kMaxUnitBytes = 3;

  constexpr EncodingUtf8() = default;

  static const EncodingUtf8& Instance();

  int32_t DecodeChar(ConvertState& state, const uint8_t* bytes, uint32_t available,
                     uint16_t* unit) const override;
  uint32_t EncodeUnit(ConvertState& state, uint16_t unit, DataBuffer& out) const override;

  // DecodeChar without a state (the converter keeps none).
  static int32_t Decode(const uint8_t* bytes, uint32_t available, uint16_t* unit);

  // Writes the bytes of `unit` at `out`, which has room for kMaxUnitBytes,
  // and returns their count.
  static uint32_t Write(uint16_t unit, uint8_t* out) {
    if (unit < 0x80) {
      out[0] = static_cast<uint8_t>(unit);
      return 1;
    }
    if (unit < 0x800) {
      out[0] = static_cast<uint8_t>(0xC0 | (unit >> 6));
      out[1] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
      return 2;
    }
    out[0] = static_cast<uint8_t>(0xE0 | (unit >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((unit >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
    return 3;
  }
};
