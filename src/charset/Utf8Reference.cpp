/*
 * Passes text one character at a time through the shared UTF-8 converter, with a fresh
 * ConvertState per call so nothing carries over between calls. Both decoding routes use one loop
 * and differ only in what they do with each unit.
 */
#include "charset/Utf8Reference.h"

#include "charset/EncodingUtf8.h"
#include "core/DataBuffer.h"

namespace {

// Decodes every character of the input through the per-character converter
// and hands each unit to `emit`; undecodable bytes are skipped one at a time.
template <class Emit>
void DecodeEach(ConvertState& state, const uint8_t* bytes, uint32_t length, Emit emit) {
  const EncodingBase& utf8 = EncodingUtf8::Instance();
  uint32_t at = 0;
  while (at < length) {
    uint16_t unit = 0;
    const int32_t taken = utf8.DecodeChar(state, bytes + at, length - at, &unit);
    if (taken > 0) {
      emit(unit);
      at += static_cast<uint32_t>(taken);
    } else {
      // Stepping one byte guarantees progress and loses no later text: for FF 41, FF is skipped
      // and 41 still decodes.
      ++at;
    }
  }
}

}  // namespace

bool Utf8Reference::Utf16ToUtf8(const uint8_t* units, uint32_t length, DataBuffer& out) {
  if (length == 1) return false;
  const EncodingBase& utf8 = EncodingUtf8::Instance();
  ConvertState state;
  // Length 5 gives 4: two units are converted, and the fifth byte only makes the result false.
  const uint32_t whole = length & ~1u;
  for (uint32_t at = 0; at < whole; at += 2) {
    utf8.EncodeUnit(state, static_cast<uint16_t>(units[at] | units[at + 1] << 8), out);
  }
  return whole == length;
}

bool Utf8Reference::Utf8ToUtf16(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  ConvertState state;
  DecodeEach(state, bytes, length, [&out](uint16_t unit) {
    // Splitting by shifts puts the low byte first whatever the host's byte order.
    const uint8_t pair[2] = {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)};
    out.Append(pair, 2);
  });
  return true;
}

bool Utf8Reference::Utf8ToUtf8(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  const EncodingBase& utf8 = EncodingUtf8::Instance();
  ConvertState state;
  // Decoder and encoder share the one state here.
  DecodeEach(state, bytes, length, [&](uint16_t unit) { utf8.EncodeUnit(state, unit, out); });
  return true;
}
