#include "charset/Utf8Reference.h"

#include <cstring>
#include <initializer_list>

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

namespace {

// Whether the 12 bytes at `bytes` are four three-byte sequences with leads
// E1-EC or EE-EF (after E0 and ED the second byte needs its own test): the
// common case of Japanese and Chinese text, checked with two masks.
bool FourPlainThreeByteCharacters(const uint8_t* bytes) {
  uint64_t first;
  uint32_t rest;
  std::memcpy(&first, bytes, sizeof first);
  std::memcpy(&rest, bytes + sizeof first, sizeof rest);
  if ((first & 0xC0F0C0C0F0C0C0F0u) != 0x80E08080E08080E0u || (rest & 0xC0C0F0C0u) != 0x8080E080u) return false;
  for (const uint32_t lead : {0, 3, 6, 9}) {
    const uint32_t low = bytes[lead] & 0x0F;
    if (low == 0x0 || low == 0xD) return false;
  }
  return true;
}

// How many bytes at the start of `bytes` are characters that the reader
// takes whatever else it accepts: ASCII (eight bytes a step), two-byte and
// three-byte sequences other than encoded surrogates (four a step where
// they come in a row). It stops before
// anything else, so the reader itself decides about that.
uint32_t PlainCharactersLength(const uint8_t* bytes, uint32_t length) {
  uint32_t at = 0;
  while (at < length) {
    uint64_t word;
    if (length - at >= sizeof word) {
      std::memcpy(&word, bytes + at, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        at += sizeof word;
        continue;
      }
    }
    const uint32_t lead = bytes[at];
    const uint32_t left = length - at;
    if (lead < 0x80) {
      at += 1;
    } else if (lead >= 0xE1 && left >= 12 && FourPlainThreeByteCharacters(bytes + at)) {
      at += 12;
    } else if (lead >= 0xC2 && lead <= 0xDF && left >= 2 && (bytes[at + 1] & 0xC0) == 0x80) {
      at += 2;
    } else if ((lead & 0xF0) == 0xE0 && left >= 3 && (bytes[at + 1] & 0xC0) == 0x80 &&
               (bytes[at + 2] & 0xC0) == 0x80 && (lead != 0xE0 || bytes[at + 1] >= 0xA0) &&
               (lead != 0xED || bytes[at + 1] < 0xA0)) {
      at += 3;
    } else {
      break;
    }
  }
  return at;
}

}  // namespace

// The plain characters are passed over; from where they stop, the rest of
// that run of non-ASCII bytes is decoded as Utf8ToUtf16 decodes it. An
// ASCII byte ends every sequence, so a run decodes alone exactly as it does
// within the whole input.
bool Utf8Reference::DecodesEveryByte(const uint8_t* bytes, uint32_t length) {
  ConvertState state;
  uint32_t at = 0;
  for (;;) {
    at += PlainCharactersLength(bytes + at, length - at);
    if (at == length) return true;
    uint32_t end = at + 1;
    while (end < length && bytes[end] >= 0x80) ++end;
    if (DecodeEach(state, bytes + at, end - at, [](auto...) {}) != 0) return false;
    at = end;
  }
}
