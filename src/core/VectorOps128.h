// VectorOps128: the operations the kernels share on 16-byte vectors (SSE2,
// shuffles SSSE3), the vocabulary in which they are written instead of
// each spelling the intrinsics. Every operation is always inlined and
// carries the lowest level it needs (QV_OP_*, core/VectorLevel.h), so it
// serves a kernel of that level or any higher one.
//
// The same names, with the same meaning, are in VectorOps256.h, so that a
// body written for one width reads the same at the other. "Lanes": a
// 256-bit register works as two 128-bit lanes in its unpacks and packs; at
// this width there is one lane and InterleaveLanes does nothing.
#pragma once

#include <cstdint>

#include "core/VectorLevel.h"

#if QV_X86_KERNELS
#include <immintrin.h>

struct VectorOps128 {
  using Vec = __m128i;
  static constexpr uint32_t kBytes = 16;
  static constexpr uint32_t kAllBytes = 0xFFFF;  // Mask() with every byte's top bit set

  static QV_OP_SSE2 Vec Load(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
  // `at` aligned to 16 bytes.
  static QV_OP_SSE2 Vec LoadAligned(const uint8_t* at) { return _mm_load_si128(reinterpret_cast<const __m128i*>(at)); }
  static QV_OP_SSE2 void Store(uint8_t* at, Vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v); }
  // The low 8 bytes of v.
  static QV_OP_SSE2 void StoreLow64(uint8_t* at, Vec v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(at), v); }

  static QV_OP_SSE2 Vec Zero() { return _mm_setzero_si128(); }
  static QV_OP_SSE2 Vec Bytes(uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
  static QV_OP_SSE2 Vec Words(uint16_t w) { return _mm_set1_epi16(static_cast<short>(w)); }

  static QV_OP_SSE2 Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
  static QV_OP_SSE2 Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
  static QV_OP_SSE2 Vec Xor(Vec a, Vec b) { return _mm_xor_si128(a, b); }
  // ~a & b.
  static QV_OP_SSE2 Vec AndNot(Vec a, Vec b) { return _mm_andnot_si128(a, b); }

  // Comparisons: all ones in each byte (8) or 16-bit unit (16) where true.
  static QV_OP_SSE2 Vec Equal8(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
  static QV_OP_SSE2 Vec Equal16(Vec a, Vec b) { return _mm_cmpeq_epi16(a, b); }
  // Bytes from 0x80 up.
  static QV_OP_SSE2 Vec Negative8(Vec a) { return _mm_cmpgt_epi8(_mm_setzero_si128(), a); }
  // Signed a > b, a < b: bytes (8), 16-bit units (16).
  static QV_OP_SSE2 Vec Greater8(Vec a, Vec b) { return _mm_cmpgt_epi8(a, b); }
  static QV_OP_SSE2 Vec Less8(Vec a, Vec b) { return _mm_cmplt_epi8(a, b); }
  static QV_OP_SSE2 Vec Greater16(Vec a, Vec b) { return _mm_cmpgt_epi16(a, b); }
  // Units from 0x8000 up.
  static QV_OP_SSE2 Vec Negative16(Vec a) { return _mm_cmplt_epi16(a, _mm_setzero_si128()); }
  // The bytes outside [low, low + span) mod 256 (`low`, `span`: every byte
  // the same).
  static QV_OP_SSE2 Vec Outside8(Vec a, Vec low, Vec span) {
    const Vec offset = _mm_sub_epi8(a, low);
    return _mm_cmpeq_epi8(_mm_max_epu8(offset, span), offset);
  }

  static QV_OP_SSE2 Vec Add8(Vec a, Vec b) { return _mm_add_epi8(a, b); }
  static QV_OP_SSE2 Vec Sub16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
  // Each 16-bit unit shifted by kBits, zeros in.
  template <int kBits>
  static QV_OP_SSE2 Vec ShiftLeft16(Vec a) {
    return _mm_slli_epi16(a, kBits);
  }
  template <int kBits>
  static QV_OP_SSE2 Vec ShiftRight16(Vec a) {
    return _mm_srli_epi16(a, kBits);
  }
  // Every byte kBytes places up (byte i to byte i + kBytes), zeros below.
  template <int kBytes>
  static QV_OP_SSE2 Vec ShiftBytesUp(Vec a) {
    return _mm_slli_si128(a, kBytes);
  }
  // Bytewise a + b, at most 0xFF.
  static QV_OP_SSE2 Vec AddSaturated8(Vec a, Vec b) { return _mm_adds_epu8(a, b); }

  // The top bit of each byte, byte k in bit k.
  static QV_OP_SSE2 uint32_t Mask(Vec a) { return static_cast<uint32_t>(_mm_movemask_epi8(a)); }

  // The 16-bit units of a, then b, to bytes, saturating: signed (Pack16,
  // -1 stays 0xFF) or to 0x00-0xFF (PackUnsigned16); within lanes.
  static QV_OP_SSE2 Vec Pack16(Vec a, Vec b) { return _mm_packs_epi16(a, b); }
  static QV_OP_SSE2 Vec PackUnsigned16(Vec a, Vec b) { return _mm_packus_epi16(a, b); }
  // The low (Low8) or high (High8) half of each lane's bytes of a and b,
  // interleaved: a0 b0 a1 b1 ...
  static QV_OP_SSE2 Vec Low8(Vec a, Vec b) { return _mm_unpacklo_epi8(a, b); }
  static QV_OP_SSE2 Vec High8(Vec a, Vec b) { return _mm_unpackhi_epi8(a, b); }
  // The same for 16-bit units: a0 b0 a1 b1 ... of the low (Low16) or high
  // (High16) four units of each lane.
  static QV_OP_SSE2 Vec Low16(Vec a, Vec b) { return _mm_unpacklo_epi16(a, b); }
  static QV_OP_SSE2 Vec High16(Vec a, Vec b) { return _mm_unpackhi_epi16(a, b); }
  // The bytes of the first (WidenLow) or second (WidenHigh) half of the
  // register as 16-bit units.
  static QV_OP_SSE2 Vec WidenLow(Vec a) { return _mm_unpacklo_epi8(a, _mm_setzero_si128()); }
  static QV_OP_SSE2 Vec WidenHigh(Vec a) { return _mm_unpackhi_epi8(a, _mm_setzero_si128()); }
  // Puts the lanes' halves in register order after a pack, and before the
  // unpacks so that they give the items in order (one lane: a itself).
  static QV_OP_SSE2 Vec InterleaveLanes(Vec a) { return a; }

  // Per byte: yes where `mask` is all ones, no where it is 0.
  static QV_OP_SSE2 Vec Select(Vec mask, Vec yes, Vec no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
  }
  // Per byte: table[index & 15] within each lane, 0 where the index has
  // bit 7 set.
  static QV_OP_SSSE3 Vec Shuffle(Vec table, Vec index) { return _mm_shuffle_epi8(table, index); }
};

#endif
