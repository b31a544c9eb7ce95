// ZipCRC: the CRC-32 of ZIP, zlib and IEEE 802.3 (polynomial 0x04C11DB7 in
// reflected form, register preset to all ones, result complemented).
//
// The 256-entry table is process-wide: the first construction builds it,
// exactly once even when threads construct at the same time, and it is
// complete before any thread reads it. It is never rebuilt.
#pragma once

#include <cstdint>

class ZipCRC {
 public:
  ZipCRC();
  // The CRC of `length` bytes; 0 for an empty range (`bytes` may then be null).
  uint32_t ComputeCrc(const void* bytes, uint32_t length) const;
};
