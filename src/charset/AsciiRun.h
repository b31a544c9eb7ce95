// Widening and narrowing of ASCII runs, the common case that the table
// converters take in blocks instead of character by character.
//
// Both kernels handle the longest prefix of their input that is ASCII
// (bytes below 0x80, or UTF-16LE units below 0x80), at most `count` items,
// and return its length; they read exactly the items they are given and
// write exactly two bytes (widen) or one byte (narrow) per item handled.
// Each vector level takes its widest block first (32 items with AVX2, 16
// with SSE2), then 8 bytes or 4 units a step through a 64-bit word, the
// rest item by item.
#pragma once

#include <cstdint>

struct AsciiRunKernels {
  // Bytes below 0x80 at `bytes` to UTF-16LE units at `units`.
  uint32_t (*widen)(const uint8_t* bytes, uint32_t count, uint8_t* units);
  // UTF-16LE units below 0x80 at `units` (2 bytes each, any alignment) to
  // bytes at `bytes`.
  uint32_t (*narrow)(const uint8_t* units, uint32_t count, uint8_t* bytes);
};

// The kernels of the active vector level (core/VectorLevel.h); a caller
// takes them once per conversion.
const AsciiRunKernels& ActiveAsciiRuns();
