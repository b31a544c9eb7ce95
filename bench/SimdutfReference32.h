// Included ahead of simdutf.cpp in a 32-bit x86 build of the benchmarks
// (bench/CMakeLists.txt), which compiles simdutf's x86 implementations
// (westmere, haswell, icelake) for the 32-bit target too, so that the
// 32-bit rows have anchors of their own target. Those kernels call the
// 64-bit forms of a few bit-manipulation and extract intrinsics that GCC
// declares for x86-64 only; here they are, built from the 32-bit forms.
// Each carries the instruction sets its 32-bit forms need, a subset of
// those of every simdutf kernel that calls it, so it inlines there.
#pragma once

#if !defined(__i386__)
#error "SimdutfReference32.h is for the 32-bit x86 build of simdutf only"
#endif

#include <cstdint>

#include <x86intrin.h>

#define QV_SIMDUTF32_INLINE(features) static inline __attribute__((always_inline, target(features)))

namespace qv_simdutf32 {

inline uint32_t Low(uint64_t x) { return static_cast<uint32_t>(x); }
inline uint32_t High(uint64_t x) { return static_cast<uint32_t>(x >> 32); }
inline uint64_t Join(uint32_t low, uint32_t high) { return static_cast<uint64_t>(high) << 32 | low; }

}  // namespace qv_simdutf32

QV_SIMDUTF32_INLINE("popcnt") long long _popcnt64(long long x) {
  const auto bits = static_cast<uint64_t>(x);
  return _mm_popcnt_u32(qv_simdutf32::Low(bits)) + _mm_popcnt_u32(qv_simdutf32::High(bits));
}

QV_SIMDUTF32_INLINE("popcnt") long long _mm_popcnt_u64(unsigned long long x) { return _popcnt64(static_cast<long long>(x)); }

// Both count 64 for zero, as the instructions do.
QV_SIMDUTF32_INLINE("lzcnt") unsigned long long _lzcnt_u64(unsigned long long x) {
  const uint32_t high = qv_simdutf32::High(x);
  return high != 0 ? _lzcnt_u32(high) : 32 + _lzcnt_u32(qv_simdutf32::Low(x));
}

QV_SIMDUTF32_INLINE("bmi") unsigned long long __tzcnt_u64(unsigned long long x) {
  const uint32_t low = qv_simdutf32::Low(x);
  return low != 0 ? _tzcnt_u32(low) : 32 + _tzcnt_u32(qv_simdutf32::High(x));
}

// The index is the low byte of n; from 64 on, x is kept whole.
QV_SIMDUTF32_INLINE("bmi2") unsigned long long _bzhi_u64(unsigned long long x, unsigned int n) {
  const unsigned int index = n & 0xFF;
  return index >= 64 ? x : x & ((1ULL << index) - 1);
}

// The low half's bits come first; the high half's follow them, as many
// places on as the low half of the mask has bits.
QV_SIMDUTF32_INLINE("bmi2,popcnt") unsigned long long _pext_u64(unsigned long long x, unsigned long long mask) {
  const uint32_t low = _pext_u32(qv_simdutf32::Low(x), qv_simdutf32::Low(mask));
  const uint32_t high = _pext_u32(qv_simdutf32::High(x), qv_simdutf32::High(mask));
  return low | static_cast<uint64_t>(high) << _mm_popcnt_u32(qv_simdutf32::Low(mask));
}

QV_SIMDUTF32_INLINE("bmi2,popcnt") unsigned long long _pdep_u64(unsigned long long x, unsigned long long mask) {
  const uint32_t low = _pdep_u32(qv_simdutf32::Low(x), qv_simdutf32::Low(mask));
  const uint32_t high = _pdep_u32(static_cast<uint32_t>(x >> _mm_popcnt_u32(qv_simdutf32::Low(mask))),
                                  qv_simdutf32::High(mask));
  return qv_simdutf32::Join(low, high);
}

// Macros, as GCC's extracts are: the lane index must be a constant.
#define _mm_extract_epi64(v, i)                                                     \
  static_cast<long long>(qv_simdutf32::Join(static_cast<uint32_t>(_mm_extract_epi32((v), 2 * (i))), \
                                            static_cast<uint32_t>(_mm_extract_epi32((v), 2 * (i) + 1))))
#define _mm256_extract_epi64(v, i)                                                     \
  static_cast<long long>(qv_simdutf32::Join(static_cast<uint32_t>(_mm256_extract_epi32((v), 2 * (i))), \
                                            static_cast<uint32_t>(_mm256_extract_epi32((v), 2 * (i) + 1))))

#undef QV_SIMDUTF32_INLINE
