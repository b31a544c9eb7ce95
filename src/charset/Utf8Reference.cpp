#include "charset/Utf8Reference.h"

#include "charset/EncodingUtf8.h"
#include "charset/Surrogates.h"
#include "core/DataBuffer.h"

using namespace qv::utf16;

namespace {

// Decodes every character of the input through the per-character converter
// and hands each value to `emit`; undecodable bytes are skipped one at a time.
// Returns how many were skipped.
template <class Emit>
uint32_t DecodeEach(ConvertState& state, const uint8_t* bytes, uint32_t length, Emit emit) {
  const EncodingBase& utf8 = EncodingUtf8::Instance();
  uint32_t at = 0;
  uint32_t skipped = 0;
  while (at < length) {
    char32_t value = 0;
    const int32_t taken = utf8.DecodeChar(state, bytes + at, length - at, &value);
    if (taken > 0) {
      emit(value);
      at += static_cast<uint32_t>(taken);
    } else {
      ++at;
      ++skipped;
    }
  }
  return skipped;
}

char32_t UnitAt(const uint8_t* units, uint32_t at) { return static_cast<char32_t>(units[at] | units[at + 1] << 8); }

void AppendUnit(char32_t unit, DataBuffer& out) {
  const uint8_t pair[2] = {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)};
  out.Append(pair, 2);
}

}  // namespace

bool Utf8Reference::Utf16ToUtf8(const uint8_t* units, uint32_t length, DataBuffer& out) {
  if (length == 1) return false;
  const EncodingBase& utf8 = EncodingUtf8::Instance();
  ConvertState state;
  const uint32_t whole = length & ~1u;
  for (uint32_t at = 0; at < whole; at += 2) {
    const char32_t unit = UnitAt(units, at);
    if (IsHighSurrogate(unit) && whole - at >= 4 && IsLowSurrogate(UnitAt(units, at + 2))) {
      utf8.EncodeUnit(state, JoinPair(unit, UnitAt(units, at + 2)), out);
      at += 2;
    } else {
      utf8.EncodeUnit(state, unit, out);
    }
  }
  return whole == length;
}

bool Utf8Reference::Utf8ToUtf16(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  ConvertState state;
  DecodeEach(state, bytes, length, [&out](char32_t value) {
    if (value < kFirstSupplementary) {
      AppendUnit(value, out);
    } else {
      AppendUnit(HighSurrogateOf(value), out);
      AppendUnit(LowSurrogateOf(value), out);
    }
  });
  return true;
}

bool Utf8Reference::Utf8ToUtf8(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  const EncodingBase& utf8 = EncodingUtf8::Instance();
  ConvertState state;
  DecodeEach(state, bytes, length, [&](char32_t value) { utf8.EncodeUnit(state, value, out); });
  return true;
}

// ASCII bytes are characters of their own and are passed over without the
// per-character decoder; every other character is decoded as Utf8ToUtf16
// decodes it.
bool Utf8Reference::DecodesEveryByte(const uint8_t* bytes, uint32_t length) {
  ConvertState state;
  uint32_t at = 0;
  while (at < length) {
    if (bytes[at] < 0x80) {
      ++at;
      continue;
    }
    uint32_t end = at + 1;
    while (end < length && bytes[end] >= 0x80) ++end;
    if (DecodeEach(state, bytes + at, end - at, [](auto...) {}) != 0) return false;
    at = end;
  }
  return true;
}
