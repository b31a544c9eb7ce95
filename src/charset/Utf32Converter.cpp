/*
 * Converts UTF-32 of either byte order to UTF-8 and back, writing through an OutputCursor. Towards
 * UTF-8, each four-byte group becomes one value and no failure is reported. The way back is
 * strict: a sequence is sized from its lead byte, checked, and only then decoded, and the first
 * one refused ends the conversion.
 */
#include "charset/Utf32Converter.h"

#include "charset/EncodingUtf8.h"
#include "core/OutputCursor.h"

namespace {

// The last character; values beyond it, which UTF-8 has no form for,
// become U+FFFD.
constexpr uint32_t kLastCharacter = 0x10FFFF;
constexpr char32_t kReplacement = 0xFFFD;

uint32_t ReadValue(const uint8_t* group, bool bigEndian) {
  if (bigEndian) return uint32_t{group[0]} << 24 | uint32_t{group[1]} << 16 | uint32_t{group[2]} << 8 | group[3];
  return uint32_t{group[3]} << 24 | uint32_t{group[2]} << 16 | uint32_t{group[1]} << 8 | group[0];
}

// How many continuation bytes a lead byte announces.
uint32_t ContinuationCount(uint8_t lead) {
  if (lead < 0xC0) return 0;
  if (lead < 0xE0) return 1;
  if (lead < 0xF0) return 2;
  if (lead < 0xF8) return 3;
  if (lead < 0xFC) return 4;
  return 5;
}

// Whether the `count` bytes at `sequence` (lead included) are a sequence
// the strict reader takes.
bool IsLegal(const uint8_t* sequence, uint32_t count) {
  const uint8_t lead = sequence[0];
  // A stray continuation byte arrives here with count 1, so the lead range must refuse it; C0 and
  // C1 could only begin overlong forms.
  if (count > 4 || (lead >= 0x80 && lead < 0xC2) || lead > 0xF4) return false;
  for (uint32_t i = 1; i < count; ++i) {
    if ((sequence[i] & 0xC0) != 0x80) return false;
  }
  if (count < 2) return true;
  const uint8_t second = sequence[1];
  switch (lead) {
    // E0 9F BF would be 0x7FF, which fits two bytes; likewise F0 8F BF BF is 0xFFFF, and F4 90 80
    // 80 is 0x110000, past the last character.
    case 0xE0: return second >= 0xA0;
    case 0xF0: return second >= 0x90;
    case 0xF4: return second <= 0x8F;
    default: return true;
  }
}

// Needs a count of 1 to 4, which IsLegal ensures. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
uint32_t SequenceValue(const uint8_t* sequence, uint32_t count) {
  static constexpr uint8_t kLeadValueMasks[4] = {0x7F, 0x1F, 0x0F, 0x07};
  uint32_t value = sequence[0] & kLeadValueMasks[count - 1];
  for (uint32_t i = 1; i < count; ++i) value = value << 6 | (sequence[i] & 0x3Fu);
  return value;
}

void WriteValue(uint32_t value, bool bigEndian, uint8_t* out) {
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t shift = bigEndian ? 24 - 8 * i : 8 * i;
    out[i] = static_cast<uint8_t>(value >> shift);
  }
}

}  // namespace

void Utf32Converter::ToUtf8(const uint8_t* bytes, uint32_t length, bool bigEndian, DataBuffer& out) {
  OutputCursor cursor(out);
  // One to three bytes left at the end are ignored.
  for (uint32_t at = 0; length - at >= 4; at += 4) {
    const uint32_t value = ReadValue(bytes + at, bigEndian);
    uint8_t* place = cursor.Claim(EncodingUtf8::kMaxCharBytes);
    cursor.Commit(EncodingUtf8::Write(value > kLastCharacter ? kReplacement : value, place));
  }
}

bool Utf32Converter::FromUtf8(const uint8_t* bytes, uint32_t length, bool bigEndian, DataBuffer& out) {
  OutputCursor cursor(out);
  uint32_t at = 0;
  while (at < length) {
    const uint32_t count = ContinuationCount(bytes[at]) + 1;
    // The length test comes first, so IsLegal never reads past the input.
    if (count > length - at || !IsLegal(bytes + at, count)) break;
    WriteValue(SequenceValue(bytes + at, count), bigEndian, cursor.Claim(4));
    cursor.Commit(4);
    at += count;
  }
  // False after an early stop, with the characters before it already committed; empty input gives
  // true.
  return at == length;
}
