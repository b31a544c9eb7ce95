// EncodingBase: a per-character converter between one encoding's bytes and
// UTF-16 text, one character at a time. It is the plain reference form of a conversion: the
// routes that need speed have fast paths that must agree with it, and the
// differential tests hold them to that.
#pragma once

#include <cstdint>

#include "charset/ConvertState.h"

class DataBuffer;

class EncodingBase {
 public:
  // Results of DecodeChar other than a byte count.
  static constexpr int32_t kInvalid = -1;   // the bytes do not start a valid sequence
  static constexpr int32_t kCutOff = -2;    // the bytes available end inside a sequence

  constexpr EncodingBase() = default;
  EncodingBase(const EncodingBase&) = delete;
  EncodingBase& operator=(const EncodingBase&) = delete;
  virtual ~EncodingBase() = default;

  // A character's value, as both operations take it: one UTF-16 code unit
  // (below 0x10000, a lone surrogate included), or a character from
  // U+10000 to U+10FFFF, which UTF-16 writes as a surrogate pair.
  //
  // Decodes one character from the `available` bytes at `bytes` (at least
  // one) into *value and returns the number of bytes it took, or kInvalid or
  // kCutOff (then *value is not set).
  virtual int32_t DecodeChar(ConvertState& state, const uint8_t* bytes, uint32_t available,
                             char32_t* value) const = 0;

  // Appends the bytes of one value (a unit, or the character a surrogate
  // pair stands for) to `out` and returns their count.
  virtual uint32_t EncodeUnit(ConvertState& state, char32_t value, DataBuffer& out) const = 0;
};
