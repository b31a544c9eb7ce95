// EncodingBase: a per-character converter between one encoding's bytes and
// UTF-16 code units. It is the plain reference form of a conversion: the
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

  // Decodes one character from the `available` bytes at `bytes` (at least
  // one) into *unit and returns the number of bytes it took, or kInvalid or
  // kCutOff (then *unit is not set).
  virtual int32_t DecodeChar(ConvertState& state, const uint8_t* bytes, uint32_t available,
                             uint16_t* unit) const = 0;

  // Appends the bytes of one UTF-16 code unit to `out` and returns their
  // count.
  virtual uint32_t EncodeUnit(ConvertState& state, uint16_t unit, DataBuffer& out) const = 0;
};
