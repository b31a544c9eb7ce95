// TableDecoder: the decoding table of one table code page (code page bytes
// to UTF-16LE) once built, with the two ways of applying it.
//
// The reference is the table itself, applied as the converter's rules say:
//   - single-byte pages (a UnicodeLookup): byte 0 is U+0000; any other byte
//     is its entry, and an entry of 0 means unmappable;
//   - double-byte pages (a code-keyed HashConvert): at each position the
//     2-byte key is tried first, then (with 3 and 4 bytes left) the 3- and
//     4-byte keys, and failing those the first byte alone: 0 is U+0000,
//     with the ASCII flag a byte below 0x80 is itself, else its 1-byte key.
//     A lone last byte takes that single-byte rule directly.
// Every unmappable byte is skipped and makes the result false.
//
// The fast path is derived once, at construction, from the same table: for
// double-byte pages a 256-entry array of what each byte decodes to alone
// and a 65,536-entry array of the unit of every pair. It is only used when it gives exactly the reference's
// results: every key reached is 1 or 2 bytes, every value one unit, and no
// 2-byte key maps to U+0000 (the array's "nothing"); single-byte pages get
// the 256-entry array from their UnicodeLookup. Runs of bytes below 0x80 are
// widened in blocks (AsciiRun.h) when the ASCII flag is on and (for
// double-byte pages) no 2-byte key begins with such a byte, since the
// arrays then give each of them itself too; on single-byte pages the vector
// blocks also widen the high bytes that are their own units (all of 28591,
// most of 1252) and look up only the rest, and on double-byte pages they
// take the pairs' units in blocks (TableKernels.h). The pages whose high bytes are
// mostly not their own (any other script) take the vector table step of
// ByteTableSteps.h instead, at the levels that have one. Otherwise Decode
// is the reference.
#pragma once

#include <cstdint>

#include "charset/AsciiRun.h"
#include "charset/ByteTableSteps.h"

class DataBuffer;
class HashConvert;
class UnicodeLookup;

class TableDecoder {
 public:
  // A single-byte page's table (owned from now on) and its ASCII flag.
  TableDecoder(UnicodeLookup* lookup, bool asciiFlag);
  // A double-byte page's code-keyed table (owned from now on).
  explicit TableDecoder(HashConvert* table);
  TableDecoder(const TableDecoder&) = delete;
  TableDecoder& operator=(const TableDecoder&) = delete;
  virtual ~TableDecoder();

  // Appends the units of `length` bytes (length > 0) to `out`; false when a
  // byte was unmappable.
  bool Decode(const uint8_t* bytes, uint32_t length, DataBuffer& out) const;
  bool DecodeReference(const uint8_t* bytes, uint32_t length, DataBuffer& out) const;
  // How many of the bytes decode the same whatever follows them: all on a
  // single-byte page; on a double-byte page, up to the first character that
  // starts within the last three bytes, where a longer key could begin.
  uint32_t SettledLength(const uint8_t* bytes, uint32_t length) const;

  bool HasFastPath() const { return fast_; }

 private:
  void DeriveSingleByte();
  void DeriveDoubleByte();
  template <bool DoubleByte>
  bool DecodeFast(const uint8_t* bytes, uint32_t length, DataBuffer& out) const;
  bool DecodeSingleByteReference(const uint8_t* bytes, uint32_t length, DataBuffer& out) const;
  bool DecodeDoubleByteReference(const uint8_t* bytes, uint32_t length, DataBuffer& out) const;

  UnicodeLookup* lookup_ = nullptr;
  HashConvert* table_ = nullptr;
  bool asciiFlag_ = false;
  bool fast_ = false;
  bool asciiRuns_ = false;
  // The fast path: what a byte gives on its own (kMapped | unit, or 0 when
  // unmappable), and for double-byte pages the unit of every pair, indexed
  // lead << 8 | trail (0: no 2-byte key).
  uint32_t* single_ = nullptr;
  uint16_t* pairs_ = nullptr;
  // Bit b (word b / 32): some pair begins with byte b.
  uint32_t leads_[8] = {};
  // The high bytes of a single-byte page that are not their own units lie
  // in this range; the vector step widens the others as they are.
  ByteRange exceptions_ = kHighHalf;
  // The table step's tables, on single-byte pages with more high bytes
  // outside their own units than the near-identity blocks pay for.
  ByteDecodeTable* byteTable_ = nullptr;
};
