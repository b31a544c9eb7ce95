// UnicodeLookup: the decoding table of a single-byte code page, one UTF-16
// unit per byte value, 0 meaning "no mapping" (byte 0 itself is decoded by
// the converter, not by the table).
#pragma once

#include <cstdint>

class HashConvert;

class UnicodeLookup {
 public:
  UnicodeLookup() = default;
  virtual ~UnicodeLookup() = default;

  uint16_t Unit(uint8_t byte) const { return units_[byte]; }

  // Sets entries 1 to 255 from a code-keyed table: with its ASCII flag,
  // bytes up to 0x7F are their own units; every other byte takes the value
  // of its one-byte key when that value is 2 bytes (little-endian), else 0.
  // Entry 0 stays 0.
  void FillFromHash(const HashConvert& hash);

 private:
  uint16_t units_[256] = {};
};
