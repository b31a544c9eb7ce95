#include "charset/ByteTableSteps.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "core/VectorLevel.h"

#if QV_X86_KERNELS
#include <immintrin.h>
#endif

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

// The operations the shuffle steps need, per register width
// (ByteTableShuffles.inc). Spread and Order undo what the 256-bit unpacks
// and packs do within 128-bit lanes.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif
namespace ssse3 {

struct Ops {
  using Vec = __m128i;
  static constexpr uint32_t kBytes = 16;
  static constexpr uint32_t kAllItems = 0xFFFF;  // a Mask of every byte
  static Vec Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static Vec Table(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint8_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static Vec Bytes(uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
  static Vec Words(uint16_t w) { return _mm_set1_epi16(static_cast<short>(w)); }
  static Vec Shuffle(Vec table, Vec index) { return _mm_shuffle_epi8(table, index); }
  static Vec AddSaturated(Vec a, Vec b) { return _mm_adds_epu8(a, b); }
  static Vec Xor(Vec a, Vec b) { return _mm_xor_si128(a, b); }
  static Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
  static Vec AndNot(Vec a, Vec b) { return _mm_andnot_si128(a, b); }
  static Vec Equal8(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
  static Vec Negative8(Vec a) { return _mm_cmpgt_epi8(_mm_setzero_si128(), a); }
  static Vec Sub16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
  static Vec Greater16(Vec a, Vec b) { return _mm_cmpgt_epi16(a, b); }
  static Vec Pack16(Vec a, Vec b) { return _mm_packs_epi16(a, b); }
  static Vec Low8(Vec a, Vec b) { return _mm_unpacklo_epi8(a, b); }
  static Vec High8(Vec a, Vec b) { return _mm_unpackhi_epi8(a, b); }
  static uint32_t Mask(Vec a) { return static_cast<uint32_t>(_mm_movemask_epi8(a)); }
  static Vec Spread(Vec a) { return a; }
  static Vec Order(Vec a) { return a; }
};

#define QV_SHUFFLE_KERNEL QV_KERNEL_SSSE3
#include "charset/ByteTableShuffles.inc"
#undef QV_SHUFFLE_KERNEL

}  // namespace ssse3
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {

struct Ops {
  using Vec = __m256i;
  static constexpr uint32_t kBytes = 32;
  static constexpr uint32_t kAllItems = 0xFFFFFFFF;
  static Vec Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static Vec Table(const uint8_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(uint8_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static Vec Bytes(uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }
  static Vec Words(uint16_t w) { return _mm256_set1_epi16(static_cast<short>(w)); }
  static Vec Shuffle(Vec table, Vec index) { return _mm256_shuffle_epi8(table, index); }
  static Vec AddSaturated(Vec a, Vec b) { return _mm256_adds_epu8(a, b); }
  static Vec Xor(Vec a, Vec b) { return _mm256_xor_si256(a, b); }
  static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  static Vec AndNot(Vec a, Vec b) { return _mm256_andnot_si256(a, b); }
  static Vec Equal8(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
  static Vec Negative8(Vec a) { return _mm256_cmpgt_epi8(_mm256_setzero_si256(), a); }
  static Vec Sub16(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
  static Vec Greater16(Vec a, Vec b) { return _mm256_cmpgt_epi16(a, b); }
  static Vec Pack16(Vec a, Vec b) { return _mm256_packs_epi16(a, b); }
  static Vec Low8(Vec a, Vec b) { return _mm256_unpacklo_epi8(a, b); }
  static Vec High8(Vec a, Vec b) { return _mm256_unpackhi_epi8(a, b); }
  static uint32_t Mask(Vec a) { return static_cast<uint32_t>(_mm256_movemask_epi8(a)); }
  // Bytes 8-15 to the upper lane and 16-23 to the lower, so that the
  // in-lane unpacks give the units in order.
  static Vec Spread(Vec a) { return _mm256_permute4x64_epi64(a, 0xD8); }
  static Vec Order(Vec a) { return _mm256_permute4x64_epi64(a, 0xD8); }
};

#define QV_SHUFFLE_KERNEL QV_KERNEL_AVX2
#include "charset/ByteTableShuffles.inc"
#undef QV_SHUFFLE_KERNEL

}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// --- 16-bit permutes, 32 items at a time ---------------------------------

// 128 units from `at`, as the four registers of two permutes.
struct Units128 {
  __m512i part[4];
};

QV_KERNEL_AVX512 Units128 LoadUnits128(const uint16_t* at) {
  Units128 units;
  for (uint32_t k = 0; k < 4; ++k) units.part[k] = _mm512_load_si512(at + 32 * k);
  return units;
}

// The entries of the 32 indexes (bits 0-6 of each) in 128 units.
QV_KERNEL_AVX512 __m512i Permute128(const Units128& units, __m512i index) {
  const __mmask32 upper = _mm512_test_epi16_mask(index, _mm512_set1_epi16(0x40));
  return _mm512_mask_blend_epi16(upper, _mm512_permutex2var_epi16(units.part[0], index, units.part[1]),
                                 _mm512_permutex2var_epi16(units.part[2], index, units.part[3]));
}

QV_KERNEL_AVX512 QV_FLATTEN uint32_t DecodeAvx512(const uint8_t* bytes, uint32_t count, const ByteDecodeTable& table,
                                                  uint8_t* units) {
  const Units128 lower = LoadUnits128(table.units);
  const Units128 upper = LoadUnits128(table.units + 0x80);
  const bool asciiLowHalf = table.asciiLowHalf;
  const __m512i ascii = _mm512_set1_epi16(0x80);
  uint32_t i = 0;
  for (; count - i >= 32; i += 32) {
    const __m512i block = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i)));
    const __mmask32 low = _mm512_cmplt_epu16_mask(block, ascii);
    const __m512i unit = _mm512_mask_blend_epi16(low, Permute128(upper, block),
                                                 asciiLowHalf ? block : Permute128(lower, block));
    // A unit 0 from a byte other than 0 is an unmappable byte.
    if ((_mm512_cmpeq_epi16_mask(unit, _mm512_setzero_si512()) & _mm512_test_epi16_mask(block, block)) != 0) break;
    _mm512_storeu_si512(units + 2 * i, unit);
  }
  return i;
}

QV_KERNEL_AVX512 QV_FLATTEN uint32_t EncodeAvx512(const uint8_t* units, uint32_t count, const ByteEncodeTable& table,
                                                  const uint32_t* codes, uint8_t* bytes) {
  Units128 windows[ByteEncodeTable::kWindows];
  __m512i bases[ByteEncodeTable::kWindows];
  for (uint32_t w = 0; w < ByteEncodeTable::kWindows; ++w) {
    windows[w] = LoadUnits128(table.entries[w]);
    bases[w] = _mm512_set1_epi16(static_cast<short>(table.base[w]));
  }
  const bool ascii = table.ascii;
  const __m512i size = _mm512_set1_epi16(kWindowSize);
  const __m512i ownEnd = _mm512_set1_epi16(ascii ? 0x100 : 0);
  const __m512i low = _mm512_set1_epi16(table.exceptions.low);
  const __m512i span = _mm512_set1_epi16(table.exceptions.span);
  uint32_t i = 0;
  for (; count - i >= 32; i += 32) {
    const __m512i unit = _mm512_loadu_si512(units + 2 * i);
    // Own bytes: below 0x100 and outside the exceptions (unit - low, as 16
    // bits, is at least the span for the units below low too).
    const __mmask32 own =
        _mm512_cmplt_epu16_mask(unit, ownEnd) & _mm512_cmpge_epu16_mask(_mm512_sub_epi16(unit, low), span);
    // A block of own bytes, as in English text or most of a European one,
    // needs no lookup.
    if (own == 0xFFFFFFFFu) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + i), _mm512_maskz_cvtepi16_epi8(~0u, unit));
      continue;
    }
    __m512i out = _mm512_maskz_mov_epi16(own, unit);
    // Every window, without a branch on whether a unit falls in it: the
    // permutes cost less than the branches mispredicted in mixed text.
#pragma GCC unroll 3
    for (uint32_t w = 0; w < ByteEncodeTable::kWindows; ++w) {
      const __m512i index = _mm512_sub_epi16(unit, bases[w]);
      const __mmask32 inside = _mm512_cmplt_epu16_mask(index, size) & ~own;
      out = _mm512_mask_mov_epi16(out, inside, Permute128(windows[w], index));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + i), _mm512_maskz_cvtepi16_epi8(~0u, out));
    const __mmask32 none = _mm512_cmpeq_epi16_mask(out, _mm512_setzero_si512());
    if (!PlaceEncodeExceptions(units + 2 * i, none, codes, bytes + i)) break;
  }
  return i;
}

constexpr ByteTableSteps kByLevel[kVectorLevels] = {
    {nullptr, nullptr},
    {nullptr, nullptr},
    {ssse3::Decode, ssse3::Encode},
    {ssse3::Decode, ssse3::Encode},
    {avx2::Decode, avx2::Encode},
    {DecodeAvx512, EncodeAvx512},
};
#else
constexpr ByteTableSteps kByLevel[kVectorLevels] = {};
#endif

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

const ByteTableSteps& ActiveByteTableSteps() { return ForActiveLevel(kByLevel); }
