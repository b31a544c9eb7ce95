// Widening and narrowing of ASCII runs, the common case that the table
// converters take in blocks instead of character by character.
//
// Both kernels handle the longest prefix of their input that is ASCII
// (bytes below 0x80, or UTF-16LE units below 0x80), at most `count` items,
// and return its length; they read exactly the items they are given and
// write exactly two bytes (widen) or one byte (narrow) per item handled.
// Narrowing takes a range of exceptions: it goes on through the units below
// 0x100 outside that range too (on pages such as 1252 or 28591 most of
// those are their own byte), and stops at the first other unit.
// Each vector level takes its widest block first (64 units when narrowing
// with AVX-512, 32 items with AVX2, 16 with SSE2), then 8 bytes or 4 units
// a step through a 64-bit word, the rest item by item.
#pragma once

#include <algorithm>
#include <cstdint>

// The bytes [low, low + span) mod 256 (span 0: none).
struct ByteRange {
  uint8_t low;
  uint8_t span;
  bool Holds(uint32_t byte) const { return static_cast<uint8_t>(byte - low) < span; }
};

// The ASCII-only range of exceptions: every byte from 0x80 up.
constexpr ByteRange kHighHalf{0x80, 0x80};

// The smallest range that holds every byte 0x80-0xFF for which
// `isOwnUnit(byte)` is false (span 0 when there is none).
template <typename IsOwnUnit>
ByteRange HighExceptions(IsOwnUnit isOwnUnit) {
  uint32_t low = 0x100, last = 0x7F;
  for (uint32_t b = 0x80; b < 0x100; ++b) {
    if (isOwnUnit(b)) continue;
    low = std::min(low, b);
    last = b;
  }
  if (low > last) return ByteRange{0x80, 0};
  return ByteRange{static_cast<uint8_t>(low), static_cast<uint8_t>(last - low + 1)};
}

struct AsciiRunKernels {
  // Bytes below 0x80 at `bytes` to UTF-16LE units at `units`.
  uint32_t (*widen)(const uint8_t* bytes, uint32_t count, uint8_t* units);
  // UTF-16LE units below 0x80, and below 0x100 outside `exceptions`, at
  // `units` (2 bytes each, any alignment) to bytes at `bytes`
  // (exceptions must hold 0x80-0xFF when the page's high bytes are not
  // their own units: kHighHalf).
  uint32_t (*narrow)(const uint8_t* units, uint32_t count, ByteRange exceptions, uint8_t* bytes);
};

// The kernels of the active vector level (core/VectorLevel.h); a caller
// takes them once per conversion.
AsciiRunKernels ActiveAsciiRuns();
