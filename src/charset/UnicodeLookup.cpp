/*
 * Flattens a code-keyed hash table into an array, so that decoding a byte takes one read and no
 * lookup.
 */
#include "charset/UnicodeLookup.h"

#include "charset/HashConvert.h"

void UnicodeLookup::FillFromHash(const HashConvert& hash) {
  for (uint32_t b = 1; b < 256; ++b) {
    if (hash.AsciiFlag() && b <= 0x7F) {
      units_[b] = static_cast<uint16_t>(b);
      continue;
    }
    const uint8_t key = static_cast<uint8_t>(b);
    uint8_t value[HashConvert::kMaxLength];
    const uint32_t length = hash.Lookup(&key, 1, value, nullptr);
    // A value of 41 30 gives 0x3041.
    units_[b] = length == 2 ? static_cast<uint16_t>(value[0] | value[1] << 8) : 0;
  }
}
