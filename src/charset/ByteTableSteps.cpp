// The table steps of ByteTableSteps.h: the tables, prepared once per page,
// then the steps per level: the byte shuffles, written once
// (ByteTableShuffles.inc) for SSSE3 and AVX2, and AVX-512's 16-bit permutes.
#include "charset/ByteTableSteps.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "core/VectorLevel.h"
#include "core/VectorOps128.h"
#include "core/VectorOps256.h"
#include "core/VectorOps512.h"

// Units are read as little-endian words.
static_assert(std::endian::native == std::endian::little, "UTF-16LE units are read as little-endian words");

namespace {

constexpr uint32_t kWindowSize = 128;

// Stores the 8 groups of 16 entries of `values` (128 of them) for the
// shuffles: group k XORed with group k + 1, the last one as it is, each
// written twice.
template <typename Value>
void StoreShuffleGroups(const Value* values, uint32_t shift, uint8_t (&groups)[8][32]) {
  for (uint32_t k = 0; k < 8; ++k) {
    for (uint32_t j = 0; j < 16; ++j) {
      uint8_t entry = static_cast<uint8_t>(values[16 * k + j] >> shift);
      if (k < 7) entry ^= static_cast<uint8_t>(values[16 * (k + 1) + j] >> shift);
      groups[k][j] = entry;
      groups[k][j + 16] = entry;
    }
  }
}

uint32_t UnitAt(const uint8_t* units, uint32_t index) {
  uint16_t unit;
  std::memcpy(&unit, units + 2 * index, 2);
  return unit;
}

// Fills in the bytes flagged in `flags` (bit k: unit k of the block) from
// the full array; false when one of them is not a single byte, so that the
// block is left to the caller.
bool PlaceEncodeExceptions(const uint8_t* units, uint64_t flags, const uint32_t* codes, uint8_t* dst) {
  for (; flags != 0; flags &= flags - 1) {
    const uint32_t k = static_cast<uint32_t>(__builtin_ctzll(flags));
    const uint32_t entry = codes[UnitAt(units, k)];
    if (entry >> 16 != 1) return false;
    dst[k] = static_cast<uint8_t>(entry);
  }
  return true;
}

// The units the windows are to hold: on an ASCII page every one from 0x80
// up that encodes to a single byte from 0x80 up (the best fits to ASCII,
// such as U+0100 to 'A', hundreds on some pages, would otherwise take the
// windows from the page's own script), on others every one that encodes to
// a single byte.
std::vector<uint32_t> SingleByteUnits(const uint32_t* codes, bool ascii) {
  std::vector<uint32_t> units;
  for (uint32_t u = ascii ? 0x80 : 0; u < 0x10000; ++u) {
    if (codes[u] >> 16 == 1 && (!ascii || (codes[u] & 0xFF) >= 0x80)) units.push_back(u);
  }
  return units;
}

// The window start that holds the most of `units` not yet in a window.
uint32_t BusiestWindow(const std::vector<uint32_t>& units, const std::vector<bool>& covered) {
  uint32_t best = 0xFF80, bestCount = 0;
  for (size_t first = 0; first < units.size(); ++first) {
    if (covered[first]) continue;
    const uint32_t base = std::min(units[first], 0x10000 - kWindowSize);
    uint32_t count = 0;
    for (size_t k = first; k < units.size() && units[k] < base + kWindowSize; ++k) count += !covered[k];
    if (count > bestCount) {
      best = base;
      bestCount = count;
    }
  }
  return best;
}

#if QV_X86_KERNELS
// --- byte shuffles, 16 or 32 bytes at a time -----------------------------

// The shuffle steps are written once (ByteTableShuffles.inc) and included
// once per register width, each with its width's operations as `Ops` and
// its level's attribute on every function.
namespace ssse3 {
using Ops = VectorOps128;
#define QV_KERNEL_LEVEL QV_KERNEL_SSSE3
#include "charset/ByteTableShuffles.inc"
#undef QV_KERNEL_LEVEL
}  // namespace ssse3

namespace avx2 {
using Ops = VectorOps256;
#define QV_KERNEL_LEVEL QV_KERNEL_AVX2
#include "charset/ByteTableShuffles.inc"
#undef QV_KERNEL_LEVEL
}  // namespace avx2

// --- 16-bit permutes, 32 items at a time ---------------------------------

using V512 = VectorOps512;

// 128 units from `at`, as the four registers of two permutes.
struct Units128 {
  V512::Vec part[4];
};

QV_KERNEL_AVX512 Units128 LoadUnits128(const uint16_t* at) {
  Units128 units;
  for (uint32_t k = 0; k < 4; ++k) units.part[k] = V512::LoadAligned(at + 32 * k);
  return units;
}

// The entries of the 32 indexes (bits 0-6 of each) in 128 units.
QV_KERNEL_AVX512 V512::Vec Permute128(const Units128& units, V512::Vec index) {
  const V512::Mask upper = V512::Test16(index, V512::Words(0x40));
  return V512::Select16(upper, V512::Permute16(units.part[2], index, units.part[3]),
                        V512::Permute16(units.part[0], index, units.part[1]));
}

QV_KERNEL_AVX512 QV_FLATTEN uint32_t DecodeAvx512(const uint8_t* bytes, uint32_t count, const ByteDecodeTable& table,
                                                  uint8_t* units) {
  const Units128 lower = LoadUnits128(table.units);
  const Units128 upper = LoadUnits128(table.units + 0x80);
  const bool asciiLowHalf = table.asciiLowHalf;
  const V512::Vec ascii = V512::Words(0x80);
  uint32_t i = 0;
  for (; count - i >= 32; i += 32) {
    const V512::Vec block = V512::LoadWidened(bytes + i);
    const V512::Mask low = V512::Below16(block, ascii);
    const V512::Vec unit =
        V512::Select16(low, asciiLowHalf ? block : Permute128(lower, block), Permute128(upper, block));
    // A unit 0 from a byte other than 0 is an unmappable byte.
    if ((V512::Equal16(unit, V512::Zero()) & V512::Test16(block, block)) != 0) break;
    V512::Store(units + 2 * i, unit);
  }
  return i;
}

QV_KERNEL_AVX512 QV_FLATTEN uint32_t EncodeAvx512(const uint8_t* units, uint32_t count, const ByteEncodeTable& table,
                                                  const uint32_t* codes, uint8_t* bytes) {
  Units128 windows[ByteEncodeTable::kWindows];
  V512::Vec bases[ByteEncodeTable::kWindows];
  for (uint32_t w = 0; w < ByteEncodeTable::kWindows; ++w) {
    windows[w] = LoadUnits128(table.entries[w]);
    bases[w] = V512::Words(table.base[w]);
  }
  const bool ascii = table.ascii;
  const V512::Vec size = V512::Words(kWindowSize);
  const V512::Vec ownEnd = V512::Words(ascii ? 0x100 : 0);
  const V512::Vec low = V512::Words(table.exceptions.low);
  const V512::Vec span = V512::Words(table.exceptions.span);
  uint32_t i = 0;
  for (; count - i >= 32; i += 32) {
    const V512::Vec unit = V512::Load(units + 2 * i);
    // Own bytes: below 0x100 and outside the exceptions.
    const V512::Mask own = V512::Below16(unit, ownEnd) & V512::Outside16(unit, low, span);
    // A block of own bytes, as in English text or most of a European one,
    // needs no lookup.
    if (own == V512::kAllUnits) {
      VectorOps256::Store(bytes + i, V512::Narrow(unit));
      continue;
    }
    V512::Vec out = V512::Keep16(own, unit);
    // Every window, without a branch on whether a unit falls in it: the
    // permutes cost less than the branches mispredicted in mixed text.
#pragma GCC unroll 3
    for (uint32_t w = 0; w < ByteEncodeTable::kWindows; ++w) {
      const V512::Vec index = V512::Sub16(unit, bases[w]);
      const V512::Mask inside = V512::Below16(index, size) & ~own;
      out = V512::Select16(inside, Permute128(windows[w], index), out);
    }
    VectorOps256::Store(bytes + i, V512::Narrow(out));
    const V512::Mask none = V512::Equal16(out, V512::Zero());
    if (!PlaceEncodeExceptions(units + 2 * i, none, codes, bytes + i)) break;
  }
  return i;
}
#endif

// Byte shuffles pay from SSSE3 on; below, the caller's byte loop does the
// work.
constexpr auto kByLevel = LevelTable<ByteTableSteps>()
#if QV_X86_KERNELS
                              .With(VectorLevel::kSsse3, {ssse3::Decode, ssse3::Encode})
                              .With(VectorLevel::kAvx2, {avx2::Decode, avx2::Encode})
                              .With(VectorLevel::kAvx512, {DecodeAvx512, EncodeAvx512})
#endif
    ;

}  // namespace

void PrepareByteDecodeTable(const uint16_t (&units)[256], ByteDecodeTable& table) {
  std::memcpy(table.units, units, sizeof table.units);
  table.asciiLowHalf = true;
  for (uint32_t b = 0; b < 0x80; ++b) table.asciiLowHalf = table.asciiLowHalf && units[b] == b;
  for (uint32_t half = 0; half < 2; ++half) {
    StoreShuffleGroups(units + 0x80 * half, 0, table.shuffled[half][0]);
    StoreShuffleGroups(units + 0x80 * half, 8, table.shuffled[half][1]);
  }
}

// The windows: 0x80-0xFF first on an ASCII page (0x00-0x7F and 0x80-0xFF
// on others), then the starts that hold the most of the rest.
void PrepareByteEncodeTable(const uint32_t* codes, bool ascii, ByteRange exceptions, ByteEncodeTable& table) {
  table.ascii = ascii;
  table.exceptions = exceptions;
  const std::vector<uint32_t> units = SingleByteUnits(codes, ascii);
  std::vector<bool> covered(units.size(), false);
  for (uint32_t w = 0; w < ByteEncodeTable::kWindows; ++w) {
    uint32_t base;
    if (w == 0) {
      base = ascii ? 0x80 : 0;
    } else if (w == 1 && !ascii) {
      base = 0x80;
    } else {
      base = BusiestWindow(units, covered);
    }
    table.base[w] = static_cast<uint16_t>(base);
    for (size_t k = 0; k < units.size(); ++k) {
      covered[k] = covered[k] || (units[k] >= base && units[k] < base + kWindowSize);
    }
    for (uint32_t j = 0; j < kWindowSize; ++j) {
      const uint32_t entry = codes[base + j];
      table.entries[w][j] = entry >> 16 == 1 ? static_cast<uint8_t>(entry) : 0;
    }
    StoreShuffleGroups(table.entries[w], 0, table.shuffled[w]);
  }
}

const ByteTableSteps& ActiveByteTableSteps() { return kByLevel.Active(); }
