/*
 * Translates between EUC-KR and ISO-2022-KR in one pass, where a local shift flag decides whether
 * bytes are copied singly or as pairs with their high bits flipped.
 */
#include "charset/Iso2022Kr.h"

#include "core/OutputCursor.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kShiftOut = 0x0E;  // to G1, KS X 1001
constexpr uint8_t kShiftIn = 0x0F;   // back to ASCII
// ESC $ ) C: KS X 1001 is the G1 set.
constexpr uint8_t kDesignation[4] = {kEsc, 0x24, 0x29, 0x43};

// Addition modulo 256 toggles the high bit, so the same function serves both directions: B0
// becomes 30, and 30 becomes B0.
uint8_t FlipHighBit(uint8_t b) { return static_cast<uint8_t>(b + 0x80); }

}  // namespace

void Iso2022Kr::Encode(const uint8_t* bytes, uint32_t length, DataBuffer& out) const {
  if (!bytes || length == 0) return;
  OutputCursor cursor(out);
  // Written before the loop, so even pure ASCII input gains these four bytes.
  for (uint8_t b : kDesignation) cursor.Put(b);
  bool shifted = false;
  uint32_t i = 0;
  while (i < length) {
    const uint8_t b = bytes[i];
    if (b < 0x80) {
      // SI must precede the ASCII byte, or a decoder would take that byte as half of a pair.
      if (shifted) cursor.Put(kShiftIn);
      shifted = false;
      cursor.Put(b);
      i += 1;
      continue;
    }
    if (i + 1 == length) break;  // a lead byte without its trail byte is dropped
    if (!shifted) cursor.Put(kShiftOut);
    shifted = true;
    cursor.Put2(FlipHighBit(b), FlipHighBit(bytes[i + 1]));
    i += 2;
  }
}

void Iso2022Kr::Decode(const uint8_t* bytes, uint32_t length, DataBuffer& out) const {
  if (!bytes || length == 0) return;
  OutputCursor cursor(out);
  bool shifted = false;
  uint32_t i = 0;
  while (i < length) {
    const uint8_t b = bytes[i];
    const uint32_t remaining = length - i;
    if (b == kEsc) {
      // The length test comes first and keeps the three reads inside the input; on a mismatch only
      // ESC is skipped, and the bytes after it are decoded normally.
      const bool designation = remaining >= 4 && bytes[i + 1] == kDesignation[1] &&
                               bytes[i + 2] == kDesignation[2] && bytes[i + 3] == kDesignation[3];
      i += designation ? 4 : 1;
    } else if (b == kShiftOut || b == kShiftIn) {
      shifted = b == kShiftOut;
      i += 1;
    } else if (shifted) {
      if (remaining < 2) break;  // half a character: dropped
      cursor.Put2(FlipHighBit(b), FlipHighBit(bytes[i + 1]));
      i += 2;
    } else {
      cursor.Put(b);
      i += 1;
    }
  }
}
