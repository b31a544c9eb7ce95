// Utf8Sequence: reading one UTF-8 sequence, for the code on both sides of
// the seam that takes names apart by character (the POSIX store's folding
// below, the engine's system UTF-8 form above). Pure computation: it sits
// here only because the seam is the lowest layer both can include.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv::os {

// The length of the well-formed UTF-8 sequence at `at` (1 for an ASCII
// byte), with its character in `value`; 0 when the byte there does not
// begin one (a trail byte, an overlong form, an encoded surrogate, a value
// beyond U+10FFFF or a cut sequence).
inline size_t Utf8SequenceAt(std::string_view bytes, size_t at, uint32_t& value) {
  const auto lead = static_cast<uint8_t>(bytes[at]);
  size_t length = 0;
  uint32_t least = 0;
  if (lead < 0x80) {
    value = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, least = 0x80, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, least = 0x800, value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, least = 0x10000, value = lead & 0x07;
  } else {
    return 0;
  }
  if (bytes.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(bytes[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  return value < least || surrogate || value > 0x10FFFF ? 0 : length;
}

}  // namespace qv::os
