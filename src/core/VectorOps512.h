// VectorOps512: the operations the kernels share on 64-byte vectors
// (AVX-512 F, BW and VL) of 32 16-bit units, the width at which the kernels
// work on units: comparisons give a mask register, one bit per unit (unit
// k in bit k), and masked moves and blends take one. The comparisons of
// bytes (Negative8, Greater8, ...) give a ByteMask, one bit per byte.
#pragma once

#include <cstdint>

#include "core/VectorLevel.h"

#if QV_X86_KERNELS
#include <immintrin.h>

struct VectorOps512 {
  using Vec = __m512i;
  using Mask = __mmask32;
  using ByteMask = __mmask64;
  static constexpr Mask kAllUnits = 0xFFFFFFFFu;

  static QV_OP_AVX512 Vec Load(const void* at) { return _mm512_loadu_si512(at); }
  // `at` aligned to 64 bytes.
  static QV_OP_AVX512 Vec LoadAligned(const void* at) { return _mm512_load_si512(at); }
  static QV_OP_AVX512 void Store(void* at, Vec v) { _mm512_storeu_si512(at, v); }
  // The 32 bytes at `at` as units.
  static QV_OP_AVX512 Vec LoadWidened(const uint8_t* at) {
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
  }
  // The low byte of each unit, as 32 bytes.
  static QV_OP_AVX512 __m256i Narrow(Vec a) { return _mm512_maskz_cvtepi16_epi8(kAllUnits, a); }

  static QV_OP_AVX512 Vec Zero() { return _mm512_setzero_si512(); }
  static QV_OP_AVX512 Vec Words(uint16_t w) { return _mm512_set1_epi16(static_cast<short>(w)); }
  static QV_OP_AVX512 Vec Bytes(uint8_t b) { return _mm512_set1_epi8(static_cast<char>(b)); }
  static QV_OP_AVX512 Vec Or(Vec a, Vec b) { return _mm512_or_si512(a, b); }
  static QV_OP_AVX512 Vec Sub16(Vec a, Vec b) { return _mm512_sub_epi16(a, b); }

  static QV_OP_AVX512 Mask Equal16(Vec a, Vec b) { return _mm512_cmpeq_epi16_mask(a, b); }
  // Bytes from 0x80 up; signed 8-bit a > b, a < b; a == b.
  static QV_OP_AVX512 ByteMask Negative8(Vec a) { return _mm512_movepi8_mask(a); }
  static QV_OP_AVX512 ByteMask Greater8(Vec a, Vec b) { return _mm512_cmpgt_epi8_mask(a, b); }
  static QV_OP_AVX512 ByteMask Less8(Vec a, Vec b) { return _mm512_cmplt_epi8_mask(a, b); }
  static QV_OP_AVX512 ByteMask Equal8(Vec a, Vec b) { return _mm512_cmpeq_epi8_mask(a, b); }
  static QV_OP_AVX512 Mask Below16(Vec a, Vec b) { return _mm512_cmplt_epu16_mask(a, b); }
  static QV_OP_AVX512 Mask AtLeast16(Vec a, Vec b) { return _mm512_cmpge_epu16_mask(a, b); }
  // The units where a & b is not 0.
  static QV_OP_AVX512 Mask Test16(Vec a, Vec b) { return _mm512_test_epi16_mask(a, b); }
  // The units outside [low, low + span) (`low`, `span`: every unit the
  // same): unit - low, as 16 bits, is at least the span also for the units
  // below low.
  static QV_OP_AVX512 Mask Outside16(Vec a, Vec low, Vec span) {
    return _mm512_cmpge_epu16_mask(_mm512_sub_epi16(a, low), span);
  }

  // The units of a, then b, to 0x00-0xFF, saturating, within 128-bit lanes.
  static QV_OP_AVX512 Vec PackUnsigned16(Vec a, Vec b) { return _mm512_packus_epi16(a, b); }
  // The 64-bit quarters in the order 0, 2, 4, 6, 1, 3, 5, 7: after a pack,
  // a's bytes, then b's, in order.
  // NOTE: the zero-masked form of the permute: GCC 12's unmasked one starts
  // from an "undefined" vector that -Wmaybe-uninitialized reports in the
  // 32-bit build.
  static QV_OP_AVX512 Vec InterleaveLanes(Vec a) {
    return _mm512_maskz_permutexvar_epi64(0xFF, _mm512_set_epi64(7, 5, 3, 1, 6, 4, 2, 0), a);
  }

  // Per unit: yes where `mask` has the bit, else no.
  static QV_OP_AVX512 Vec Select16(Mask mask, Vec yes, Vec no) { return _mm512_mask_blend_epi16(mask, no, yes); }
  // Per unit: a where `mask` has the bit, else 0.
  static QV_OP_AVX512 Vec Keep16(Mask mask, Vec a) { return _mm512_maskz_mov_epi16(mask, a); }
  // Per unit: the unit of the 64 in `low` and `high` that bits 0-5 of
  // `index` name (from 32 up: in `high`).
  static QV_OP_AVX512 Vec Permute16(Vec low, Vec index, Vec high) {
    return _mm512_permutex2var_epi16(low, index, high);
  }
};

#endif
