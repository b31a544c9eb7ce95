#include "charset/ByteTableSteps.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "core/VectorLevel.h"

#if QV_X86_KERNELS
#include <immintrin.h>
// The shuffle helpers below take and return vectors without a target of
// their own: they are inlined into the level's entry (QV_FLATTEN), so the
// ABI of a vector passed to an out-of-line call never arises.
#pragma GCC diagnostic ignored "-Wpsabi"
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

// The units the windows are to hold: every one that encodes to a single
// byte, except ASCII on an ASCII page.
std::vector<uint32_t> SingleByteUnits(const uint32_t* codes, bool ascii) {
  std::vector<uint32_t> units;
  for (uint32_t u = ascii ? 0x80 : 0; u < 0x10000; ++u) {
    if (codes[u] >> 16 == 1) units.push_back(u);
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

// The operations the shuffle steps need, per register width. Spread and
// Order undo what the 256-bit unpacks and packs do within 128-bit lanes.
struct Ssse3Ops {
  using Vec = __m128i;
  static constexpr uint32_t kBytes = 16;
  static constexpr uint32_t kAllItems = 0xFFFF;  // a Mask of every byte
  QV_KERNEL_SSSE3 static Vec Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  QV_KERNEL_SSSE3 static Vec Table(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  QV_KERNEL_SSSE3 static void Store(uint8_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  QV_KERNEL_SSSE3 static Vec Bytes(uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
  QV_KERNEL_SSSE3 static Vec Words(uint16_t w) { return _mm_set1_epi16(static_cast<short>(w)); }
  QV_KERNEL_SSSE3 static Vec Shuffle(Vec table, Vec index) { return _mm_shuffle_epi8(table, index); }
  QV_KERNEL_SSSE3 static Vec AddSaturated(Vec a, Vec b) { return _mm_adds_epu8(a, b); }
  QV_KERNEL_SSSE3 static Vec Xor(Vec a, Vec b) { return _mm_xor_si128(a, b); }
  QV_KERNEL_SSSE3 static Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
  QV_KERNEL_SSSE3 static Vec AndNot(Vec a, Vec b) { return _mm_andnot_si128(a, b); }
  QV_KERNEL_SSSE3 static Vec Equal8(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
  QV_KERNEL_SSSE3 static Vec Negative8(Vec a) { return _mm_cmpgt_epi8(_mm_setzero_si128(), a); }
  QV_KERNEL_SSSE3 static Vec Sub16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
  QV_KERNEL_SSSE3 static Vec Greater16(Vec a, Vec b) { return _mm_cmpgt_epi16(a, b); }
  QV_KERNEL_SSSE3 static Vec Pack16(Vec a, Vec b) { return _mm_packs_epi16(a, b); }
  QV_KERNEL_SSSE3 static Vec Low8(Vec a, Vec b) { return _mm_unpacklo_epi8(a, b); }
  QV_KERNEL_SSSE3 static Vec High8(Vec a, Vec b) { return _mm_unpackhi_epi8(a, b); }
  QV_KERNEL_SSSE3 static uint32_t Mask(Vec a) { return static_cast<uint32_t>(_mm_movemask_epi8(a)); }
  QV_KERNEL_SSSE3 static Vec Spread(Vec a) { return a; }
  QV_KERNEL_SSSE3 static Vec Order(Vec a) { return a; }
};

struct Avx2Ops {
  using Vec = __m256i;
  static constexpr uint32_t kBytes = 32;
  static constexpr uint32_t kAllItems = 0xFFFFFFFF;
  QV_KERNEL_AVX2 static Vec Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  QV_KERNEL_AVX2 static Vec Table(const uint8_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
  QV_KERNEL_AVX2 static void Store(uint8_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  QV_KERNEL_AVX2 static Vec Bytes(uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }
  QV_KERNEL_AVX2 static Vec Words(uint16_t w) { return _mm256_set1_epi16(static_cast<short>(w)); }
  QV_KERNEL_AVX2 static Vec Shuffle(Vec table, Vec index) { return _mm256_shuffle_epi8(table, index); }
  QV_KERNEL_AVX2 static Vec AddSaturated(Vec a, Vec b) { return _mm256_adds_epu8(a, b); }
  QV_KERNEL_AVX2 static Vec Xor(Vec a, Vec b) { return _mm256_xor_si256(a, b); }
  QV_KERNEL_AVX2 static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  QV_KERNEL_AVX2 static Vec AndNot(Vec a, Vec b) { return _mm256_andnot_si256(a, b); }
  QV_KERNEL_AVX2 static Vec Equal8(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
  QV_KERNEL_AVX2 static Vec Negative8(Vec a) { return _mm256_cmpgt_epi8(_mm256_setzero_si256(), a); }
  QV_KERNEL_AVX2 static Vec Sub16(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
  QV_KERNEL_AVX2 static Vec Greater16(Vec a, Vec b) { return _mm256_cmpgt_epi16(a, b); }
  QV_KERNEL_AVX2 static Vec Pack16(Vec a, Vec b) { return _mm256_packs_epi16(a, b); }
  QV_KERNEL_AVX2 static Vec Low8(Vec a, Vec b) { return _mm256_unpacklo_epi8(a, b); }
  QV_KERNEL_AVX2 static Vec High8(Vec a, Vec b) { return _mm256_unpackhi_epi8(a, b); }
  QV_KERNEL_AVX2 static uint32_t Mask(Vec a) { return static_cast<uint32_t>(_mm256_movemask_epi8(a)); }
  // Bytes 8-15 to the upper lane and 16-23 to the lower, so that the
  // in-lane unpacks give the units in order.
  QV_KERNEL_AVX2 static Vec Spread(Vec a) { return _mm256_permute4x64_epi64(a, 0xD8); }
  QV_KERNEL_AVX2 static Vec Order(Vec a) { return _mm256_permute4x64_epi64(a, 0xD8); }
};

// An index moved up for each of the 8 shuffle groups: by 16 * (7 - k),
// saturating, for group k.
template <typename V>
struct MovedIndex {
  typename V::Vec group[8];
};

template <typename V>
MovedIndex<V> MoveIndex(typename V::Vec index) {
  MovedIndex<V> moved;
#pragma GCC unroll 8
  for (uint32_t k = 0; k < 8; ++k) moved.group[k] = V::AddSaturated(index, V::Bytes(static_cast<uint8_t>(16 * (7 - k))));
  return moved;
}

// The entries of indexes below 0x80 in 128 entries (8 shuffle groups); 0
// for an index from 0x80 up. The XORs pair up, so that no long chain of
// them waits on each other.
template <typename V>
typename V::Vec Lookup128(const uint8_t (&groups)[8][32], const MovedIndex<V>& moved) {
  typename V::Vec part[8];
#pragma GCC unroll 8
  for (uint32_t k = 0; k < 8; ++k) part[k] = V::Shuffle(V::Table(groups[k]), moved.group[k]);
  return V::Xor(V::Xor(V::Xor(part[0], part[1]), V::Xor(part[2], part[3])),
                V::Xor(V::Xor(part[4], part[5]), V::Xor(part[6], part[7])));
}

template <typename V, bool AsciiLowHalf>
uint32_t DecodeByShuffles(const uint8_t* bytes, uint32_t count, const ByteDecodeTable& table, uint8_t* units) {
  using Vec = typename V::Vec;
  const Vec flip = V::Bytes(0x80);
  const Vec zero = V::Bytes(0);
  uint32_t i = 0;
  for (; count - i >= V::kBytes; i += V::kBytes) {
    const Vec block = V::Spread(V::Load(bytes + i));
    // The high half's index: bytes below 0x80 become 0x80 and up, so get 0.
    const MovedIndex<V> high = MoveIndex<V>(V::Xor(block, flip));
    Vec low = Lookup128<V>(table.shuffled[1][0], high);
    Vec top = Lookup128<V>(table.shuffled[1][1], high);
    if (AsciiLowHalf) {
      low = V::Or(low, V::AndNot(V::Negative8(block), block));
    } else {
      const MovedIndex<V> lower = MoveIndex<V>(block);
      low = V::Or(low, Lookup128<V>(table.shuffled[0][0], lower));
      top = V::Or(top, Lookup128<V>(table.shuffled[0][1], lower));
    }
    // A unit 0 from a byte other than 0 is an unmappable byte.
    const Vec unmapped = V::AndNot(V::Equal8(block, zero), V::Equal8(V::Or(low, top), zero));
    if (V::Mask(unmapped) != 0) break;
    V::Store(units + 2 * i, V::Low8(low, top));
    V::Store(units + 2 * i + V::kBytes, V::High8(low, top));
  }
  return i;
}

// The bytes of the units against one window: unit - base where that is
// below 0x80, else 0xFF (all ones, kept by the signed pack).
template <typename V>
typename V::Vec WindowIndex(typename V::Vec first, typename V::Vec second, typename V::Vec base) {
  const typename V::Vec sign = V::Words(0x8000);
  const typename V::Vec last = V::Words(0x807F);  // 0x7F with the sign flipped, for an unsigned compare
  const typename V::Vec d1 = V::Sub16(first, base);
  const typename V::Vec d2 = V::Sub16(second, base);
  return V::Pack16(V::Or(d1, V::Greater16(V::Xor(d1, sign), last)),
                   V::Or(d2, V::Greater16(V::Xor(d2, sign), last)));
}

template <typename V>
uint32_t EncodeByShuffles(const uint8_t* units, uint32_t count, const ByteEncodeTable& table, const uint32_t* codes,
                          uint8_t* bytes) {
  using Vec = typename V::Vec;
  const bool ascii = table.ascii;
  Vec bases[ByteEncodeTable::kWindows];
#pragma GCC unroll 3
  for (uint32_t w = 0; w < ByteEncodeTable::kWindows; ++w) bases[w] = V::Words(table.base[w]);
  const Vec zero = V::Bytes(0);
  uint32_t i = 0;
  for (; count - i >= V::kBytes; i += V::kBytes) {
    const Vec first = V::Load(units + 2 * i);
    const Vec second = V::Load(units + 2 * i + V::kBytes);
    Vec out = zero;
    if (ascii) {
      const Vec own = WindowIndex<V>(first, second, zero);
      const Vec beyond = V::Negative8(own);
      // A block of ASCII, as in English text, needs no lookup.
      if (V::Mask(beyond) == 0) {
        V::Store(bytes + i, V::Order(own));
        continue;
      }
      out = V::AndNot(beyond, own);
    }
    // A window that no unit of the block falls in (in Cyrillic text most
    // blocks need only the Cyrillic one) is not looked at.
#pragma GCC unroll 3
    for (uint32_t w = 0; w < ByteEncodeTable::kWindows; ++w) {
      const Vec index = WindowIndex<V>(first, second, bases[w]);
      if (V::Mask(V::Negative8(index)) == V::kAllItems) continue;
      out = V::Or(out, Lookup128<V>(table.shuffled[w], MoveIndex<V>(index)));
    }
    out = V::Order(out);
    V::Store(bytes + i, out);
    if (!PlaceEncodeExceptions(units + 2 * i, V::Mask(V::Equal8(out, zero)), codes, bytes + i)) break;
  }
  return i;
}

QV_KERNEL_SSSE3 QV_FLATTEN uint32_t DecodeSsse3(const uint8_t* bytes, uint32_t count, const ByteDecodeTable& table,
                                                uint8_t* units) {
  return table.asciiLowHalf ? DecodeByShuffles<Ssse3Ops, true>(bytes, count, table, units)
                            : DecodeByShuffles<Ssse3Ops, false>(bytes, count, table, units);
}

QV_KERNEL_SSSE3 QV_FLATTEN uint32_t EncodeSsse3(const uint8_t* units, uint32_t count, const ByteEncodeTable& table,
                                                const uint32_t* codes, uint8_t* bytes) {
  return EncodeByShuffles<Ssse3Ops>(units, count, table, codes, bytes);
}

QV_KERNEL_AVX2 QV_FLATTEN uint32_t DecodeAvx2(const uint8_t* bytes, uint32_t count, const ByteDecodeTable& table,
                                              uint8_t* units) {
  return table.asciiLowHalf ? DecodeByShuffles<Avx2Ops, true>(bytes, count, table, units)
                            : DecodeByShuffles<Avx2Ops, false>(bytes, count, table, units);
}

QV_KERNEL_AVX2 QV_FLATTEN uint32_t EncodeAvx2(const uint8_t* units, uint32_t count, const ByteEncodeTable& table,
                                              const uint32_t* codes, uint8_t* bytes) {
  return EncodeByShuffles<Avx2Ops>(units, count, table, codes, bytes);
}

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
  const __m512i asciiEnd = _mm512_set1_epi16(0x80);
  uint32_t i = 0;
  for (; count - i >= 32; i += 32) {
    const __m512i unit = _mm512_loadu_si512(units + 2 * i);
    const __mmask32 own = ascii ? _mm512_cmplt_epu16_mask(unit, asciiEnd) : 0;
    // A block of ASCII, as in English text, needs no lookup.
    if (own == 0xFFFFFFFFu) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + i), _mm512_maskz_cvtepi16_epi8(~0u, unit));
      continue;
    }
    __m512i out = _mm512_maskz_mov_epi16(own, unit);
#pragma GCC unroll 3
    for (uint32_t w = 0; w < ByteEncodeTable::kWindows; ++w) {
      const __m512i index = _mm512_sub_epi16(unit, bases[w]);
      const __mmask32 inside = _mm512_cmplt_epu16_mask(index, size);
      if (inside != 0) out = _mm512_mask_mov_epi16(out, inside, Permute128(windows[w], index));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + i), _mm512_maskz_cvtepi16_epi8(~0u, out));
    const __mmask32 none = _mm512_cmpeq_epi16_mask(out, _mm512_setzero_si512());
    if (!PlaceEncodeExceptions(units + 2 * i, none, codes, bytes + i)) break;
  }
  return i;
}

constexpr ByteTableSteps kByLevel[kVectorLevels] = {
    {nullptr, nullptr},         {nullptr, nullptr},       {DecodeSsse3, EncodeSsse3},
    {DecodeSsse3, EncodeSsse3}, {DecodeAvx2, EncodeAvx2}, {DecodeAvx512, EncodeAvx512},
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
void PrepareByteEncodeTable(const uint32_t* codes, bool ascii, ByteEncodeTable& table) {
  table.ascii = ascii;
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
