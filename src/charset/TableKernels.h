// TableKernels: the vector block steps of TableDecoder and TableEncoder
// (besides the ASCII runs of AsciiRun.h and the table steps of
// ByteTableSteps.h): single-byte pages whose high bytes are mostly their
// own units, and double-byte pages.
//
// Every step takes what it can of its input in blocks, giving each item
// exactly what the plain loop of its caller would, and stops before the
// first block it cannot take, which the caller's loop then takes item by
// item; it never reads or writes beyond the `count` items it is given
// (the pair gathers excepted: they read the unit after a pair's, for which
// the pairs array holds kPairSlack spare units). A level without a step of
// its own has the next lower level's; below the lowest, the step is null
// and the caller's loop does all of the work.
#pragma once

#include <cstdint>
#include <cstring>

#include "charset/AsciiRun.h"

// What TableDecoder's single-byte array holds: kMapped | unit for a byte
// that decodes (U+0000 included), 0 for an unmappable one.
constexpr uint32_t kMapped = 0x10000;

// Units after the 65,536 of the pairs array, which the pair runs' 32-bit
// gathers read past its last unit.
constexpr uint32_t kPairSlack = 1;

// What TableEncoder's array holds per unit: its first byte | its second
// byte << 8 | its byte count << 16 (0: unmappable).
constexpr uint32_t kOneByte = 1u << 16;
constexpr uint32_t kTwoBytes = 2u << 16;

// Stores a unit as UTF-16LE at `dst` (any alignment; the platform is
// little-endian, as AsciiRun.h requires).
inline void StoreUnit(uint8_t* dst, uint32_t unit) {
  const uint16_t u = static_cast<uint16_t>(unit);
  std::memcpy(dst, &u, 2);
}

// The block step of a single-byte page: bytes outside the page's exception
// range are their own units (ASCII, and on pages such as 28591 or 1252 most
// of the high half too), the ones inside take their entries in `single`.
// Returns the bytes done, writing two bytes per byte; stops before a block
// with an unmappable byte. Null at the scalar level.
using NearIdentityStep = uint32_t (*)(const uint8_t* bytes, uint32_t count, const uint32_t* single,
                                      ByteRange exceptions, uint8_t* dst);

// What the block steps of a double-byte page read: TableDecoder's arrays,
// and a bitmap of the lead bytes (bit b of word b / 32: some pair begins
// with byte b).
struct DoubleByteTables {
  const uint16_t* pairs;
  const uint32_t* single;
  const uint32_t* leads;
};

// A decoding block step of a double-byte page: returns the bytes done,
// with the bytes it wrote in `written`.
//   - pair runs take pairs only (one unit per two bytes), from AVX2 on;
//   - mixed blocks take pairs and single bytes, and need every byte below
//     0x80 to be its own unit and no lead byte; from AVX2 on.
using PairDecodeStep = uint32_t (*)(const uint8_t* bytes, uint32_t count, const DoubleByteTables& tables,
                                    uint8_t* dst, uint32_t& written);

// The encoding step of a double-byte page: encodes blocks of 8 units (2
// bytes each, any alignment), 1 or 2 bytes each, from TableEncoder's array
// `codes`, and returns the units done, with the bytes written in `written`.
// It stops before a block of ASCII (which narrowing takes faster) and
// before one with an unmappable unit. From AVX2 on.
using PairEncodeStep = uint32_t (*)(const uint8_t* units, uint32_t count, const uint32_t* codes, uint8_t* dst,
                                    uint32_t& written);

// The units from 0x80 up that a single-byte page with the ASCII flag
// encodes to bytes from 0x80 up other than their own: on 1252 the euro
// sign, the quotation marks, the dashes, œ, Š, ™ and the rest of its
// 27 (0x80-0x9F), on 28591 the euro sign alone. A perfect hash sets them
// apart: the top 6 bits of unit * multiplier (mod 2^16) are the slot that
// holds the one such unit a unit can be, with its byte.
struct HashedUnits {
  static constexpr uint32_t kSlots = 64;
  static constexpr int kShift = 10;  // 16 bits - log2(kSlots)
  uint16_t multiplier;
  // Units below 0x100 outside this range are their own bytes.
  ByteRange exceptions;
  // Per slot its unit and its byte; an empty slot holds unit 0, which no
  // unit it is asked for can be (U+0000 is its own byte).
  alignas(64) uint16_t units[kSlots];
  alignas(64) uint16_t bytes[kSlots];
  // For the byte shuffles: [the units' low byte, their high byte, the
  // byte][group of 16 slots][entry, in both lanes].
  alignas(32) uint8_t groups[3][4][32];
};

// Fills `table` from TableEncoder's array `codes` of a single-byte page
// with the ASCII flag, whose units below 0x100 outside `exceptions` are
// their own bytes: false when it has more than kSlots such units or no
// multiplier sets them apart (the hashed step does not apply).
bool PrepareHashedUnits(const uint32_t* codes, ByteRange exceptions, HashedUnits& table);

// The hashed encoding step: encodes blocks of 32 units (2 bytes each, any
// alignment) in which every unit is its own byte or one of the table's,
// one byte per unit, and returns the units done; it stops before a block
// with any other unit. From AVX2 on.
using HashedEncodeStep = uint32_t (*)(const uint8_t* units, uint32_t count, const HashedUnits& table,
                                      uint8_t* bytes);

// The steps of the active vector level (core/VectorLevel.h); a caller takes
// them once per conversion.
struct TableKernels {
  NearIdentityStep nearIdentity;
  PairDecodeStep pairRun;
  PairDecodeStep mixedBlocks;
  PairEncodeStep pairEncode;
  HashedEncodeStep hashedEncode;
};
TableKernels ActiveTableKernels();
