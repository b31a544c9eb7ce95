// VectorOps256: the operations the kernels share on 32-byte vectors
// (AVX2), with the names and meanings of VectorOps128.h. The unpacks, packs
// and shuffles work within the two 128-bit lanes, as the instructions do;
// InterleaveLanes moves the lanes' halves where a body written for one lane
// expects them.
#pragma once

#include <cstdint>

#include "core/VectorLevel.h"

#if QV_X86_KERNELS
#include <immintrin.h>

struct VectorOps256 {
  using Vec = __m256i;
  static constexpr uint32_t kBytes = 32;
  static constexpr uint32_t kAllBytes = 0xFFFFFFFF;

  static QV_OP_AVX2 Vec Load(const uint8_t* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); }
  // `at` aligned to 32 bytes.
  static QV_OP_AVX2 Vec LoadAligned(const uint8_t* at) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
  }
  static QV_OP_AVX2 void Store(uint8_t* at, Vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v); }
  // The 16 bytes at `at` as units.
  static QV_OP_AVX2 Vec LoadWidened(const uint8_t* at) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
  }
  // The lanes of a as 16-byte vectors.
  static QV_OP_AVX2 __m128i LowLane(Vec a) { return _mm256_castsi256_si128(a); }
  static QV_OP_AVX2 __m128i HighLane(Vec a) { return _mm256_extracti128_si256(a, 1); }

  static QV_OP_AVX2 Vec Zero() { return _mm256_setzero_si256(); }
  static QV_OP_AVX2 Vec Bytes(uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }
  static QV_OP_AVX2 Vec Words(uint16_t w) { return _mm256_set1_epi16(static_cast<short>(w)); }

  static QV_OP_AVX2 Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  static QV_OP_AVX2 Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  static QV_OP_AVX2 Vec Xor(Vec a, Vec b) { return _mm256_xor_si256(a, b); }
  static QV_OP_AVX2 Vec AndNot(Vec a, Vec b) { return _mm256_andnot_si256(a, b); }
  // Whether a & b has no bit set.
  static QV_OP_AVX2 bool NoneInCommon(Vec a, Vec b) { return _mm256_testz_si256(a, b) != 0; }

  static QV_OP_AVX2 Vec Equal8(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
  static QV_OP_AVX2 Vec Equal16(Vec a, Vec b) { return _mm256_cmpeq_epi16(a, b); }
  static QV_OP_AVX2 Vec Negative8(Vec a) { return _mm256_cmpgt_epi8(_mm256_setzero_si256(), a); }
  static QV_OP_AVX2 Vec Greater8(Vec a, Vec b) { return _mm256_cmpgt_epi8(a, b); }
  static QV_OP_AVX2 Vec Less8(Vec a, Vec b) { return _mm256_cmpgt_epi8(b, a); }
  static QV_OP_AVX2 Vec Greater16(Vec a, Vec b) { return _mm256_cmpgt_epi16(a, b); }
  static QV_OP_AVX2 Vec Outside8(Vec a, Vec low, Vec span) {
    const Vec offset = _mm256_sub_epi8(a, low);
    return _mm256_cmpeq_epi8(_mm256_max_epu8(offset, span), offset);
  }

  static QV_OP_AVX2 Vec Add8(Vec a, Vec b) { return _mm256_add_epi8(a, b); }
  static QV_OP_AVX2 Vec Sub16(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
  template <int kBits>
  static QV_OP_AVX2 Vec ShiftLeft16(Vec a) {
    return _mm256_slli_epi16(a, kBits);
  }
  template <int kBits>
  static QV_OP_AVX2 Vec ShiftRight16(Vec a) {
    return _mm256_srli_epi16(a, kBits);
  }
  // Per lane, the bytes kBytes places before each byte of a: those before
  // the lane's start are the last ones of the same lane of `before`.
  template <int kBytes>
  static QV_OP_AVX2 Vec Preceding(Vec a, Vec before) {
    return _mm256_alignr_epi8(a, before, 16 - kBytes);
  }
  // The low lane of a in the high lane, zeros in the low one: with
  // Preceding, the bytes before the high lane's are the low lane's.
  static QV_OP_AVX2 Vec LowLaneUp(Vec a) { return _mm256_permute2x128_si256(a, a, 0x08); }
  static QV_OP_AVX2 Vec AddSaturated8(Vec a, Vec b) { return _mm256_adds_epu8(a, b); }

  static QV_OP_AVX2 uint32_t Mask(Vec a) { return static_cast<uint32_t>(_mm256_movemask_epi8(a)); }

  static QV_OP_AVX2 Vec Pack16(Vec a, Vec b) { return _mm256_packs_epi16(a, b); }
  static QV_OP_AVX2 Vec PackUnsigned16(Vec a, Vec b) { return _mm256_packus_epi16(a, b); }
  static QV_OP_AVX2 Vec Low8(Vec a, Vec b) { return _mm256_unpacklo_epi8(a, b); }
  static QV_OP_AVX2 Vec High8(Vec a, Vec b) { return _mm256_unpackhi_epi8(a, b); }
  static QV_OP_AVX2 Vec Low16(Vec a, Vec b) { return _mm256_unpacklo_epi16(a, b); }
  static QV_OP_AVX2 Vec High16(Vec a, Vec b) { return _mm256_unpackhi_epi16(a, b); }
  // Across the lanes: bytes 0-15 (WidenLow) or 16-31 (WidenHigh).
  static QV_OP_AVX2 Vec WidenLow(Vec a) { return _mm256_cvtepu8_epi16(_mm256_castsi256_si128(a)); }
  static QV_OP_AVX2 Vec WidenHigh(Vec a) { return _mm256_cvtepu8_epi16(_mm256_extracti128_si256(a, 1)); }
  // The 64-bit quarters in the order 0, 2, 1, 3.
  static QV_OP_AVX2 Vec InterleaveLanes(Vec a) { return _mm256_permute4x64_epi64(a, 0xD8); }

  static QV_OP_AVX2 Vec Select(Vec mask, Vec yes, Vec no) { return _mm256_blendv_epi8(no, yes, mask); }
  static QV_OP_AVX2 Vec Shuffle(Vec table, Vec index) { return _mm256_shuffle_epi8(table, index); }
};

#endif
