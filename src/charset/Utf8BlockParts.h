// Utf8BlockParts: the pieces the vector blocks of Utf8Blocks.h are made of:
// the shuffle tables that pack bytes together, the byte masks of a decoding
// block and the check of its characters (WholeCharacters), and the
// operations on 128- and 256-bit vectors that the SSSE3, AVX2 and AVX-512
// blocks share. Part of Utf8FastPath.cpp, which alone includes it (through
// Utf8Blocks.h): everything here is internal to that file.
#pragma once

#include <bit>
#include <cstdint>

#include "core/VectorLevel.h"

#if QV_X86_KERNELS
#include <immintrin.h>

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

QV_KERNEL_AVX2 __m256i Load256(const uint8_t* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); }

// The top bit of each byte.
QV_KERNEL_SSE2 uint32_t Bits(__m128i v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }
QV_KERNEL_AVX2 uint32_t Bits(__m256i v) { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }

QV_KERNEL_SSSE3 __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
QV_KERNEL_AVX2 __m256i Select(__m256i mask, __m256i yes, __m256i no) { return _mm256_blendv_epi8(no, yes, mask); }

// Stores the bytes of `vector` that kGather's `table` keeps for `index`
// at `out`, writing 16 bytes, and moves `out` past them.
QV_KERNEL_SSSE3 void StoreGathered(uint8_t*& out, __m128i vector, const GatherTable& table, uint32_t index) {
  const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(table.shuffles[index].bytes));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(vector, shuffle));
  out += table.counts[index];
}

// The masks of one vector's bytes.
QV_KERNEL_SSSE3 ByteMasks<uint32_t> MasksOf(__m128i bytes) {
  return {
      Bits(bytes),
      Bits(_mm_cmplt_epi8(bytes, _mm_set1_epi8(-64))),
      Bits(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(-63))),
      Bits(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(-33))),
      Bits(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(-17))),
      Bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(-32))),
      Bits(_mm_cmplt_epi8(bytes, _mm_set1_epi8(-96))),
  };
}

QV_KERNEL_AVX2 ByteMasks<uint32_t> MasksOf(__m256i bytes) {
  return {
      Bits(bytes),
      Bits(_mm256_cmpgt_epi8(_mm256_set1_epi8(-64), bytes)),
      Bits(_mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(-63))),
      Bits(_mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(-33))),
      Bits(_mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(-17))),
      Bits(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(-32))),
      Bits(_mm256_cmpgt_epi8(_mm256_set1_epi8(-96), bytes)),
  };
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

// Stores the units of the characters that end at the bytes of `bytes`
// whose bits are set in `ends` (see the block's comment); prev1 and prev2
// are the bytes one and two places before each.
QV_KERNEL_SSSE3 void StoreEndingUnits(uint8_t*& out, __m128i bytes, __m128i prev1, __m128i prev2, uint32_t ends) {
  const __m128i ascii = _mm_cmpgt_epi8(bytes, _mm_set1_epi8(-1));
  const __m128i low = Select(ascii, bytes,
                             _mm_or_si128(_mm_and_si128(bytes, _mm_set1_epi8(0x3F)),
                                          _mm_and_si128(_mm_slli_epi16(prev1, 6), _mm_set1_epi8(-64))));
  const __m128i afterCont = _mm_cmplt_epi8(prev1, _mm_set1_epi8(-64));
  const __m128i leadBits = _mm_and_si128(afterCont, _mm_and_si128(_mm_slli_epi16(prev2, 4), _mm_set1_epi8(-16)));
  const __m128i high =
      _mm_andnot_si128(ascii, _mm_or_si128(_mm_and_si128(_mm_srli_epi16(prev1, 2), _mm_set1_epi8(0x0F)), leadBits));
  StoreGathered(out, _mm_unpacklo_epi8(low, high), kGather.units, ends & 0xFF);
  StoreGathered(out, _mm_unpackhi_epi8(low, high), kGather.units, ends >> 8 & 0xFF);
}

QV_KERNEL_AVX2 void StoreEndingUnits(uint8_t*& out, __m256i bytes, __m256i prev1, __m256i prev2, uint32_t ends) {
  const __m256i ascii = _mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(-1));
  const __m256i low = Select(ascii, bytes,
                             _mm256_or_si256(_mm256_and_si256(bytes, _mm256_set1_epi8(0x3F)),
                                             _mm256_and_si256(_mm256_slli_epi16(prev1, 6), _mm256_set1_epi8(-64))));
  const __m256i afterCont = _mm256_cmpgt_epi8(_mm256_set1_epi8(-64), prev1);
  const __m256i leadBits =
      _mm256_and_si256(afterCont, _mm256_and_si256(_mm256_slli_epi16(prev2, 4), _mm256_set1_epi8(-16)));
  const __m256i high = _mm256_andnot_si256(
      ascii, _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(prev1, 2), _mm256_set1_epi8(0x0F)), leadBits));
  const __m256i units1 = _mm256_unpacklo_epi8(low, high);  // units of bytes 0-7 and 16-23
  const __m256i units2 = _mm256_unpackhi_epi8(low, high);  // 8-15 and 24-31
  StoreGathered(out, _mm256_castsi256_si128(units1), kGather.units, ends & 0xFF);
  StoreGathered(out, _mm256_castsi256_si128(units2), kGather.units, ends >> 8 & 0xFF);
  StoreGathered(out, _mm256_extracti128_si256(units1, 1), kGather.units, ends >> 16 & 0xFF);
  StoreGathered(out, _mm256_extracti128_si256(units2, 1), kGather.units, ends >> 24);
}

QV_KERNEL_SSE2 __m128i LoadVector(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// Widens the two vectors of bytes at `at` to units at `out`.
QV_KERNEL_SSE2 void WidenTwo(const uint8_t* at, uint8_t* out, const __m128i*) {
  const __m128i zero = _mm_setzero_si128();
  for (uint32_t i = 0; i < 2; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32 * i), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32 * i + 16), _mm_unpackhi_epi8(bytes, zero));
  }
}
QV_KERNEL_AVX2 void WidenTwo(const uint8_t* at, uint8_t* out, const __m256i*) {
  for (uint32_t i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * i), _mm256_cvtepu8_epi16(bytes));
  }
}

// StoreEndingUnits for the two vectors of bytes at `at`, the first at the
// start of a block: the bytes before it are zeros (an AVX2 vector's upper
// lane takes the end of the lower one); the second's are in the block.
QV_KERNEL_SSSE3 void StoreEndingUnitsOfTwo(uint8_t*& out, const uint8_t* at, uint64_t ends, const __m128i*) {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  StoreEndingUnits(out, first, _mm_slli_si128(first, 1), _mm_slli_si128(first, 2), static_cast<uint32_t>(ends));
  StoreEndingUnits(out, LoadVector(at + 16), LoadVector(at + 15), LoadVector(at + 14), static_cast<uint32_t>(ends >> 16));
}
QV_KERNEL_AVX2 void StoreEndingUnitsOfTwo(uint8_t*& out, const uint8_t* at, uint64_t ends, const __m256i*) {
  const __m256i first = Load256(at);
  const __m256i carried = _mm256_permute2x128_si256(first, first, 0x08);
  StoreEndingUnits(out, first, _mm256_alignr_epi8(first, carried, 15), _mm256_alignr_epi8(first, carried, 14),
                   static_cast<uint32_t>(ends));
  StoreEndingUnits(out, Load256(at + 32), Load256(at + 31), Load256(at + 30), static_cast<uint32_t>(ends >> 32));
}

// A bit mask that is not 0 when any unit is a surrogate (D800-DFFF), given
// the units' top five bits (units AND F800), which the encoding blocks have
// at hand.
QV_KERNEL_SSSE3 uint32_t Surrogates(__m128i top5) {
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(top5, _mm_set1_epi16(static_cast<short>(0xD800)))));
}
QV_KERNEL_AVX2 uint32_t Surrogates(__m256i top5) {
  return static_cast<uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi16(top5, _mm256_set1_epi16(static_cast<short>(0xD800)))));
}

// A decoding block of two vectors of type Vector at `at`, whose bytes'
// masks are `masks` (Decode's contract).
template <typename Vector, typename Mask>
uint32_t DecodeVectors(const uint8_t* at, uint8_t*& out, const ByteMasks<Mask>& masks) {
  constexpr uint32_t kBytes = 2 * sizeof(Vector);
  constexpr const Vector* kType = nullptr;
  if (masks.nonAscii == 0) {
    WidenTwo(at, out, kType);
    out += 2 * kBytes;
    return kBytes;
  }
  Mask ends = 0;
  const uint32_t taken = WholeCharacters<Mask, kBytes>(masks, ends);
  if (taken != 0) StoreEndingUnitsOfTwo(out, at, ends, kType);
  return taken;
}

}  // namespace
#endif
