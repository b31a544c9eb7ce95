// TableEncoder: the encoding table of one table code page (UTF-16LE to code
// page bytes) once built, with the two ways of applying it.
//
// The reference is the Unicode-keyed HashConvert applied as the converter's
// rules say, unit by unit: with the ASCII flag a unit below 0x80 is that
// byte; otherwise the unit's two bytes (little-endian) are the key and the
// value (one byte, or two with the lead byte first) is appended; failing
// that U+0000 is one 0 byte, and any other unit is unmappable (skipped,
// result false).
//
// The fast path is a 65,536-entry array derived once, at construction, from
// the same table: per unit the bytes it encodes to, in the order they are
// written, and their number (0: unmappable). It is only used when that
// represents every reachable entry exactly (values of 1 or 2 bytes, none of
// them 0 or with a lead byte 0, and no entry for U+0000 that the ASCII flag
// does not hide). With the ASCII flag, runs of units below 0x80, and of the
// units below 0x100 that are their own byte (most of 1252, all of 28591),
// are narrowed in blocks (AsciiRun.h). On pages where those and at most 64
// others are all that encodes to bytes from 0x80 up (1252, 28591, 28605),
// the hashed step of TableKernels.h takes blocks of own bytes and those
// others together from AVX2 on. Other single-byte pages whose units
// 0x80-0xFF are not all their own bytes take the vector table step of
// ByteTableSteps.h first, at the levels that have one (as 1252 does below
// AVX2); double-byte pages gather the entries of 8 units at a time from
// AVX2 on (TableKernels.h).
#pragma once

#include <cstdint>

#include "charset/AsciiRun.h"
#include "charset/ByteTableSteps.h"
#include "charset/TableKernels.h"

class DataBuffer;
class HashConvert;

class TableEncoder {
 public:
  // A Unicode-keyed table, owned from now on.
  explicit TableEncoder(HashConvert* table);
  TableEncoder(const TableEncoder&) = delete;
  TableEncoder& operator=(const TableEncoder&) = delete;
  virtual ~TableEncoder();

  // Appends the code page bytes of `count` units at `units` (2 bytes each,
  // little-endian, any alignment) to `out`; false when a unit was
  // unmappable.
  bool Encode(const uint8_t* units, uint32_t count, DataBuffer& out) const;
  bool EncodeReference(const uint8_t* units, uint32_t count, DataBuffer& out) const;

  bool HasFastPath() const { return codes_ != nullptr; }
  // The table the fast path was derived from (10001's decoding table is its
  // inversion).
  const HashConvert& Table() const { return *table_; }

 private:
  void Derive();

  HashConvert* table_;
  // first byte | second byte << 8 | byte count << 16
  uint32_t* codes_ = nullptr;
  // The units 0x80-0xFF that are not their own byte lie in this range.
  ByteRange exceptions_ = kHighHalf;
  // The table step's windows, on pages where every unit is one byte.
  ByteEncodeTable* byteTable_ = nullptr;
  // The hashed step's units, on pages such as 1252 and 28591 (TableKernels.h).
  HashedUnits* hashed_ = nullptr;
  // Some unit encodes to two bytes: the double-byte step applies.
  bool doubleByte_ = false;
};
