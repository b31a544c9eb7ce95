// ByteTableSteps: the vector table steps of the single-byte code pages,
// which decode and encode whole blocks of text in any script, not only the
// bytes or units that are their own (AsciiRun.h, TableDecoder's
// near-identity blocks).
//
// Decoding looks each byte up in the page's 256 units; encoding looks each
// unit up in three windows of 128 units [base, base + 128) that between
// them hold most of what the page maps (for ASCII pages 0x80-0xFF and the
// page's own script, such as U+0401-U+0480 on 1251, then its punctuation,
// such as U+2013-U+2092), ASCII being its own byte; a unit in no window (or
// whose window has no byte for it) is looked up in the encoder's full
// array, as the plain loop would. (Five windows, which hold all of 1252,
// measured slower on Cyrillic text than three, and gained only a fifth on
// 1252's European text.)
//
// Two ways of looking up, by level:
//   - SSSE3 and AVX2: byte shuffles (pshufb) of 16-entry tables. A lookup
//     of an index below 0x80 in 128 entries takes 8 shuffles of one byte
//     each, one per group of 16 entries, with the index moved up by
//     16 * (7 - k) (saturating) for group k: the shuffle gives 0 wherever
//     the moved index has bit 7 set, which is the case for groups below
//     the index's own and for every index from 0x80 up. The tables are
//     stored XORed with the next group's, so the XOR of the shuffles from
//     the index's own group up is its entry.
//   - AVX-512 (BW): 16-bit permutes of two registers (vpermi2w), 64 units
//     each; bit 6 of the index picks the pair.
// Each step stops before a block with an unmappable byte or unit (or, when
// encoding, one that is not a single byte), which the caller then takes on
// its own; it returns the items done, writing two bytes per byte (decode)
// or one byte per unit (encode), never beyond the `count` items given.
// Levels without byte shuffles (scalar, SSE2) have no step (null).
#pragma once

#include <cstdint>

#include "charset/AsciiRun.h"

struct ByteDecodeTable {
  // What each byte decodes to; 0 for an unmappable byte (byte 0 excepted:
  // it is U+0000).
  alignas(64) uint16_t units[256];
  // For the shuffles: [half (bytes below 0x80, from 0x80)][the units' low
  // byte, high byte][group][entry], each group XORed with the next, every
  // 16 entries twice (the two lanes of an AVX2 register).
  alignas(32) uint8_t shuffled[2][2][8][32];
  // Bytes below 0x80 are their own units: only the high half is looked up.
  bool asciiLowHalf;
};

// Fills `table` from the units of the 256 bytes (0: unmappable).
void PrepareByteDecodeTable(const uint16_t (&units)[256], ByteDecodeTable& table);

struct ByteEncodeTable {
  static constexpr uint32_t kWindows = 3;
  uint16_t base[kWindows];
  // The byte of unit base + i; 0 where the window has none (U+0000 too).
  alignas(64) uint16_t entries[kWindows][128];
  // For the shuffles, as in ByteDecodeTable.
  alignas(32) uint8_t shuffled[kWindows][8][32];
  // Units below 0x80 are their own bytes, and so are the units below 0x100
  // outside `exceptions` (AsciiRun.h).
  bool ascii;
  ByteRange exceptions;
};

// Fills `table` from the encoder's array: per unit its first byte | byte
// count << 16 (0: unmappable), as TableEncoder keeps it. `ascii`: the page
// maps every unit below 0x80 to itself, and those below 0x100 outside
// `exceptions` too.
void PrepareByteEncodeTable(const uint32_t* codes, bool ascii, ByteRange exceptions, ByteEncodeTable& table);

using ByteDecodeStep = uint32_t (*)(const uint8_t* bytes, uint32_t count, const ByteDecodeTable& table,
                                    uint8_t* units);
// `units`: 2 bytes each, little-endian, any alignment; `codes` as above.
using ByteEncodeStep = uint32_t (*)(const uint8_t* units, uint32_t count, const ByteEncodeTable& table,
                                    const uint32_t* codes, uint8_t* bytes);

struct ByteTableSteps {
  ByteDecodeStep decode;
  ByteEncodeStep encode;
};

// The steps of the active vector level (core/VectorLevel.h), null below
// SSSE3; a caller takes them once per conversion.
const ByteTableSteps& ActiveByteTableSteps();
