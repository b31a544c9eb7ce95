// Utf8BlockParts: the pieces the vector blocks of Utf8Blocks.h are made of:
// the shuffle tables that pack bytes together, the byte masks of a decoding
// block and the check of its characters (WholeCharacters), and the steps
// on 128- and 256-bit vectors that the SSSE3, AVX2 and AVX-512 blocks share
// (written once for both widths in Utf8VectorSteps.inc, in the vocabulary
// of core/VectorOps*.h). Part of Utf8FastPath.cpp, which alone includes it
// (through Utf8Blocks.h): everything here is internal to that file.
#pragma once

#include <bit>
#include <cstdint>

#include "core/VectorLevel.h"

namespace {

// What a transcoding block's Encode did: encoded units that were all ASCII
// or not, or nothing, because a surrogate among them may be part of a pair.
enum class Encoded { kAscii, kMixed, kSurrogate };

}  // namespace

#if QV_X86_KERNELS
#include "core/VectorOps128.h"
#include "core/VectorOps256.h"

namespace {


// The tables of the transcoding blocks.
//
// Each is a shuffle that packs bytes at the front of a vector (the rest
// zero) and the count of those bytes, for an 8-bit index:
//   units[mask]: the 16-bit lanes whose bits are set;
//   pairs[mask]: the low byte of every 16-bit lane, and the high one where
//     the lane's bit is set (1- and 2-byte characters, one per lane);
//   chars[index]: the 1-3 low bytes of each of four 32-bit lanes, one
//     character per lane: bit 2i of the index says lane i's unit is above
//     0x7F, and bit 2i + 1 that it is above 0x7FF (CharIndexes).
struct alignas(16) Shuffle {
  uint8_t bytes[16];
};

struct GatherTable {
  Shuffle shuffles[256];
  uint8_t counts[256];
};

struct GatherTables {
  GatherTable units;
  GatherTable pairs;
  GatherTable chars;
};

// A table over lanes of `width` bytes, of which lane i of index `index`
// keeps the first take(index, i).
template <typename Take>
constexpr GatherTable MakeGatherTable(uint32_t width, Take take) {
  GatherTable t{};
  for (uint32_t index = 0; index < 256; ++index) {
    uint32_t next = 0;
    for (uint32_t lane = 0; lane < 16 / width; ++lane) {
      for (uint32_t i = 0; i < take(index, lane); ++i) {
        t.shuffles[index].bytes[next++] = static_cast<uint8_t>(width * lane + i);
      }
    }
    t.counts[index] = static_cast<uint8_t>(next);
    while (next < 16) t.shuffles[index].bytes[next++] = 0x80;
  }
  return t;
}

constexpr GatherTables MakeGatherTables() {
  return {
      MakeGatherTable(2, [](uint32_t mask, uint32_t lane) { return 2 * (mask >> lane & 1); }),
      MakeGatherTable(2, [](uint32_t mask, uint32_t lane) { return 1 + (mask >> lane & 1); }),
      MakeGatherTable(4, [](uint32_t index, uint32_t lane) {
        return 1 + (index >> 2 * lane & 1) + (index >> (2 * lane + 1) & 1);
      }),
  };
}

constexpr GatherTables kGather = MakeGatherTables();

// One bit per byte of a decoding block (signed comparisons: 80-BF are the
// lowest bytes, ASCII the highest).
template <typename Mask>
struct ByteMasks {
  Mask nonAscii;  // 80-FF
  Mask cont;      // 80-BF
  Mask aboveC1;   // C2-FF, and ASCII
  Mask aboveDF;   // E0-FF, and ASCII
  Mask aboveEF;   // F0-FF, and ASCII
  Mask e0;        // E0
  Mask belowA0;   // 80-9F
};

template <typename Mask>
uint32_t HighestBit(Mask mask) {
  return static_cast<uint32_t>(8 * sizeof(Mask) - 1 - std::countl_zero(mask));
}

// How many bytes at the start of a decoding block of kWidth bytes (the
// first where a character starts) are whole characters of the forms
// EncodingUtf8 decodes, and in `ends` the bit of each one's last byte. 0
// when the first character is not such a one (or does not end in the
// block): the per-character code takes it.
//
// A lead byte says where continuation bytes must be; where those are and
// where the continuation bytes are must agree, and the bytes that no form
// has (C0, C1, F0-FF, an overlong E0) are faults too. Only the characters
// before the first fault are taken, and the last one that starts in the
// block is left (it may go on past the block).
template <typename Mask, uint32_t kWidth>
uint32_t WholeCharacters(const ByteMasks<Mask>& m, Mask& ends) {
  constexpr Mask kAll = kWidth == 8 * sizeof(Mask) ? ~Mask{0} : (Mask{1} << kWidth) - 1;
  const Mask starts = ~m.cont & kAll;
  const Mask bounds = starts & ~Mask{1};
  if (bounds == 0) return 0;
  // The next block starts where this one stops, so the stop is found from
  // the starts alone, and the check of the bytes before it is a branch
  // that goes the same way in valid text: the processor then need not wait
  // for the check before it reads the next block.
  uint32_t taken = HighestBit(bounds);
  const Mask lead2 = m.nonAscii & m.aboveC1 & ~m.aboveDF;
  const Mask lead3 = m.nonAscii & m.aboveDF & ~m.aboveEF;
  const Mask bad = (m.nonAscii & ~m.cont & ~m.aboveC1) | (m.nonAscii & m.aboveEF) | (m.e0 << 1 & m.belowA0);
  const Mask expected = ((lead2 | lead3) << 1 | lead3 << 2) & kAll;
  const Mask faults = (m.cont ^ expected) | bad;
  // Bits 0 to `taken`; Mask{2} << 63 wraps to 0, and 0 - 1 is all bits.
  if ((faults & ((Mask{2} << taken) - 1)) != 0) [[unlikely]] {
    // The bits below the first fault; a start there has whole characters
    // before it.
    const Mask clean = (faults & (Mask{0} - faults)) - 1;
    if ((bounds & clean) == 0) return 0;
    taken = HighestBit(bounds & clean);
  }
  ends = starts >> 1 & ((Mask{1} << taken) - 1);
  return taken;
}

// The indexes of kGather.chars for up to 16 units, from the top bits of
// the bytes of their 16-bit masks `ascii` (below 0x80) and `two` (below
// 0x800), two bits per unit: byte k of the result is the index of units
// 4k to 4k + 3, the order in which the encoding blocks unpack them into
// 32-bit lanes, so a block takes each index with a shift and no more.
uint32_t CharIndexes(uint32_t ascii, uint32_t two) { return ~((ascii & 0x55555555u) | (two & 0xAAAAAAAAu)); }

// Stores the bytes of `vector` that kGather's `table` keeps for `index`
// at `out`, writing 16 bytes, and moves `out` past them.
QV_KERNEL_SSSE3 void StoreGathered(uint8_t*& out, VectorOps128::Vec vector, const GatherTable& table, uint32_t index) {
  VectorOps128::Store(out, VectorOps128::Shuffle(vector, VectorOps128::LoadAligned(table.shuffles[index].bytes)));
  out += table.counts[index];
}

// The masks of two vectors' bytes, `second` from bit `shift` on.
template <typename Mask>
ByteMasks<Mask> Joined(const ByteMasks<uint32_t>& first, const ByteMasks<uint32_t>& second, uint32_t shift) {
  auto join = [shift](uint32_t low, uint32_t high) { return Mask{low} | Mask{high} << shift; };
  return {join(first.nonAscii, second.nonAscii), join(first.cont, second.cont),
          join(first.aboveC1, second.aboveC1),   join(first.aboveDF, second.aboveDF),
          join(first.aboveEF, second.aboveEF),   join(first.e0, second.e0),
          join(first.belowA0, second.belowA0)};
}

// The steps on 16-byte vectors (the SSSE3 blocks).
namespace steps128 {
using Ops = VectorOps128;

#define QV_KERNEL_LEVEL QV_KERNEL_SSSE3
#include "charset/Utf8VectorSteps.inc"
#undef QV_KERNEL_LEVEL

QV_KERNEL_SSSE3 void StoreGatheredLanes(uint8_t*& out, Ops::Vec first, Ops::Vec second, const GatherTable& table,
                                        uint32_t indexes) {
  StoreGathered(out, first, table, indexes & 0xFF);
  StoreGathered(out, second, table, indexes >> 8 & 0xFF);
}

QV_KERNEL_SSSE3 void StorePairs(uint8_t*& out, Ops::Vec pairs, uint32_t above) {
  StoreGathered(out, pairs, kGather.pairs, above & 0xFF);
}

QV_KERNEL_SSSE3 void StoreAsciiUnits(uint8_t* out, Ops::Vec units) {
  Ops::StoreLow64(out, Ops::PackUnsigned16(units, units));
}

QV_KERNEL_SSSE3 void WidenTwo(const uint8_t* at, uint8_t* out) {
  for (uint32_t i = 0; i < 2; ++i) {
    const Ops::Vec bytes = Ops::Load(at + 16 * i);
    Ops::Store(out + 32 * i, Ops::WidenLow(bytes));
    Ops::Store(out + 32 * i + 16, Ops::WidenHigh(bytes));
  }
}

// The bytes before the first vector are zeros; the second's are in the
// block.
QV_KERNEL_SSSE3 void StoreEndingUnitsOfTwo(uint8_t*& out, const uint8_t* at, uint64_t ends) {
  const Ops::Vec first = Ops::Load(at);
  StoreEndingUnits(out, first, Ops::ShiftBytesUp<1>(first), Ops::ShiftBytesUp<2>(first), static_cast<uint32_t>(ends));
  StoreEndingUnits(out, Ops::Load(at + 16), Ops::Load(at + 15), Ops::Load(at + 14), static_cast<uint32_t>(ends >> 16));
}
}  // namespace steps128

// The steps on 32-byte vectors (the AVX2 and AVX-512 blocks): the unpacks
// work within 128-bit lanes, so each lane's bytes are stored on their own.
namespace steps256 {
using Ops = VectorOps256;

#define QV_KERNEL_LEVEL QV_KERNEL_AVX2
#include "charset/Utf8VectorSteps.inc"
#undef QV_KERNEL_LEVEL

QV_KERNEL_AVX2 void StoreGatheredLanes(uint8_t*& out, Ops::Vec first, Ops::Vec second, const GatherTable& table,
                                       uint32_t indexes) {
  StoreGathered(out, Ops::LowLane(first), table, indexes & 0xFF);
  StoreGathered(out, Ops::LowLane(second), table, indexes >> 8 & 0xFF);
  StoreGathered(out, Ops::HighLane(first), table, indexes >> 16 & 0xFF);
  StoreGathered(out, Ops::HighLane(second), table, indexes >> 24);
}

QV_KERNEL_AVX2 void StorePairs(uint8_t*& out, Ops::Vec pairs, uint32_t above) {
  StoreGathered(out, Ops::LowLane(pairs), kGather.pairs, above & 0xFF);
  StoreGathered(out, Ops::HighLane(pairs), kGather.pairs, above >> 16 & 0xFF);
}

QV_KERNEL_AVX2 void StoreAsciiUnits(uint8_t* out, Ops::Vec units) {
  VectorOps128::Store(out, Ops::LowLane(Ops::InterleaveLanes(Ops::PackUnsigned16(units, units))));
}

QV_KERNEL_AVX2 void WidenTwo(const uint8_t* at, uint8_t* out) {
  for (uint32_t i = 0; i < 4; ++i) Ops::Store(out + 32 * i, Ops::LoadWidened(at + 16 * i));
}

// The bytes before the first vector are zeros, and its upper lane takes
// the end of the lower one; the second's are in the block.
QV_KERNEL_AVX2 void StoreEndingUnitsOfTwo(uint8_t*& out, const uint8_t* at, uint64_t ends) {
  const Ops::Vec first = Ops::Load(at);
  const Ops::Vec carried = Ops::LowLaneUp(first);
  StoreEndingUnits(out, first, Ops::Preceding<1>(first, carried), Ops::Preceding<2>(first, carried),
                   static_cast<uint32_t>(ends));
  StoreEndingUnits(out, Ops::Load(at + 32), Ops::Load(at + 31), Ops::Load(at + 30), static_cast<uint32_t>(ends >> 32));
}
}  // namespace steps256

}  // namespace
#endif
