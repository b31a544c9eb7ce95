#include "charset/AsciiRun.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/VectorLevel.h"

#if QV_X86_KERNELS
#include <immintrin.h>
#endif

// The word test below reads units as they lie in memory.
static_assert(std::endian::native == std::endian::little, "UTF-16LE units are read as little-endian words");

namespace {

// The word steps and the item tail, where every level ends.
uint32_t WidenAsciiWords(const uint8_t* bytes, uint32_t count, uint8_t* units, uint32_t i) {
  for (; count - i >= 8; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    if (word & 0x8080808080808080ull) break;
    for (uint32_t k = 0; k < 8; ++k) {
      units[2 * (i + k)] = bytes[i + k];
      units[2 * (i + k) + 1] = 0;
    }
  }
  for (; i < count && bytes[i] < 0x80; ++i) {
    units[2 * i] = bytes[i];
    units[2 * i + 1] = 0;
  }
  return i;
}

// The word steps take ASCII only; the items after them any unit below
// 0x100 outside the exceptions.
uint32_t NarrowAsciiWords(const uint8_t* units, uint32_t count, ByteRange exceptions, uint8_t* bytes, uint32_t i) {
  for (; count - i >= 4; i += 4) {
    uint64_t word;
    std::memcpy(&word, units + 2 * i, 8);
    if (word & 0xFF80FF80FF80FF80ull) break;
    for (uint32_t k = 0; k < 4; ++k) bytes[i + k] = units[2 * (i + k)];
  }
  for (; i < count && units[2 * i + 1] == 0 && (units[2 * i] < 0x80 || !exceptions.Holds(units[2 * i])); ++i) {
    bytes[i] = units[2 * i];
  }
  return i;
}

uint32_t WidenAsciiScalar(const uint8_t* bytes, uint32_t count, uint8_t* units) {
  return WidenAsciiWords(bytes, count, units, 0);
}

uint32_t NarrowAsciiScalar(const uint8_t* units, uint32_t count, ByteRange exceptions, uint8_t* bytes) {
  return NarrowAsciiWords(units, count, exceptions, bytes, 0);
}

#if QV_X86_KERNELS
// Sixteen-item steps from item i; returns where they stopped.
QV_KERNEL_SSE2 uint32_t WidenAscii16(const uint8_t* bytes, uint32_t count, uint8_t* units, uint32_t i) {
  const __m128i zero = _mm_setzero_si128();
  for (; count - i >= 16; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    if (_mm_movemask_epi8(chunk) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(units + 2 * i), _mm_unpacklo_epi8(chunk, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(units + 2 * i + 16), _mm_unpackhi_epi8(chunk, zero));
  }
  return i;
}

// Whether the bytes packed from 16 units are all their own bytes: no unit
// was above 0xFF (`highBytes`: the units' high bytes, ORed in pairs) and no
// byte is in the exception range.
QV_KERNEL_SSE2 bool OwnBytes16(__m128i packed, __m128i highBytes, __m128i low, __m128i span) {
  const __m128i offset = _mm_sub_epi8(packed, low);
  const __m128i outside = _mm_cmpeq_epi8(_mm_max_epu8(offset, span), offset);
  const __m128i clear = _mm_cmpeq_epi16(highBytes, _mm_setzero_si128());
  return _mm_movemask_epi8(_mm_and_si128(outside, clear)) == 0xFFFF;
}

QV_KERNEL_SSE2 uint32_t NarrowAscii16(const uint8_t* units, uint32_t count, ByteRange exceptions, uint8_t* bytes,
                                      uint32_t i) {
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF00));
  const __m128i low = _mm_set1_epi8(static_cast<char>(exceptions.low));
  const __m128i span = _mm_set1_epi8(static_cast<char>(exceptions.span));
  for (; count - i >= 16; i += 16) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 2 * i));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 2 * i + 16));
    const __m128i packed = _mm_packus_epi16(first, second);
    if (!OwnBytes16(packed, _mm_and_si128(_mm_or_si128(first, second), high), low, span)) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), packed);
  }
  return i;
}

QV_KERNEL_SSE2 QV_FLATTEN uint32_t WidenAsciiSse2(const uint8_t* bytes, uint32_t count, uint8_t* units) {
  return WidenAsciiWords(bytes, count, units, WidenAscii16(bytes, count, units, 0));
}

QV_KERNEL_SSE2 QV_FLATTEN uint32_t NarrowAsciiSse2(const uint8_t* units, uint32_t count, ByteRange exceptions,
                                                   uint8_t* bytes) {
  return NarrowAsciiWords(units, count, exceptions, bytes, NarrowAscii16(units, count, exceptions, bytes, 0));
}

// The AVX2 kernels start with one 16-item block, as the UTF-8 routes do:
// in mixed text most runs are shorter than 32 items, and only a run that
// fills the first block goes on in 32-item blocks.
QV_KERNEL_AVX2 QV_FLATTEN uint32_t WidenAsciiAvx2(const uint8_t* bytes, uint32_t count, uint8_t* units) {
  uint32_t i = WidenAscii16(bytes, std::min(count, 16u), units, 0);
  if (i < 16) return WidenAsciiWords(bytes, count, units, i);
  for (; count - i >= 32; i += 32) {
    const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
    if (_mm256_movemask_epi8(chunk) != 0) break;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(units + 2 * i),
                        _mm256_cvtepu8_epi16(_mm256_castsi256_si128(chunk)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(units + 2 * i + 32),
                        _mm256_cvtepu8_epi16(_mm256_extracti128_si256(chunk, 1)));
  }
  return WidenAsciiWords(bytes, count, units, WidenAscii16(bytes, count, units, i));
}

QV_KERNEL_AVX2 QV_FLATTEN uint32_t NarrowAsciiAvx2(const uint8_t* units, uint32_t count, ByteRange exceptions,
                                                   uint8_t* bytes) {
  uint32_t i = NarrowAscii16(units, std::min(count, 16u), exceptions, bytes, 0);
  if (i < 16) return NarrowAsciiWords(units, count, exceptions, bytes, i);
  const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF00));
  const __m256i low = _mm256_set1_epi8(static_cast<char>(exceptions.low));
  const __m256i span = _mm256_set1_epi8(static_cast<char>(exceptions.span));
  for (; count - i >= 32; i += 32) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + 2 * i));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + 2 * i + 32));
    if (!_mm256_testz_si256(_mm256_or_si256(first, second), high)) break;
    // The pack works within 128-bit lanes: the permute puts the lanes in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
    const __m256i offset = _mm256_sub_epi8(packed, low);
    const __m256i outside = _mm256_cmpeq_epi8(_mm256_max_epu8(offset, span), offset);
    if (_mm256_movemask_epi8(outside) != -1) break;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + i), packed);
  }
  return NarrowAsciiWords(units, count, exceptions, bytes, NarrowAscii16(units, count, exceptions, bytes, i));
}

// As the AVX2 kernel, then 64 units a step: each half narrowed by a
// truncating move, and the own-byte test in mask registers.
QV_KERNEL_AVX512 QV_FLATTEN uint32_t NarrowAsciiAvx512(const uint8_t* units, uint32_t count, ByteRange exceptions,
                                                       uint8_t* bytes) {
  uint32_t i = NarrowAscii16(units, std::min(count, 16u), exceptions, bytes, 0);
  if (i < 16) return NarrowAsciiWords(units, count, exceptions, bytes, i);
  const __m512i limit = _mm512_set1_epi16(0x100);
  const __m512i low = _mm512_set1_epi16(exceptions.low);
  const __m512i span = _mm512_set1_epi16(exceptions.span);
  for (; count - i >= 64; i += 64) {
    const __m512i first = _mm512_loadu_si512(units + 2 * i);
    const __m512i second = _mm512_loadu_si512(units + 2 * i + 64);
    // Own bytes: below 0x100 and not in the range (unit - low, as 16 bits,
    // is at least the span also for the units below low).
    const __mmask32 own1 = _mm512_cmplt_epu16_mask(first, limit) &
                           _mm512_cmpge_epu16_mask(_mm512_sub_epi16(first, low), span);
    const __mmask32 own2 = _mm512_cmplt_epu16_mask(second, limit) &
                           _mm512_cmpge_epu16_mask(_mm512_sub_epi16(second, low), span);
    if ((own1 & own2) != 0xFFFFFFFFu) break;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + i), _mm512_maskz_cvtepi16_epi8(~0u, first));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + i + 32), _mm512_maskz_cvtepi16_epi8(~0u, second));
  }
  return NarrowAsciiWords(units, count, exceptions, bytes, NarrowAscii16(units, count, exceptions, bytes, i));
}

constexpr AsciiRunKernels kByLevel[kVectorLevels] = {
    {WidenAsciiScalar, NarrowAsciiScalar},
    {WidenAsciiSse2, NarrowAsciiSse2},
    {WidenAsciiSse2, NarrowAsciiSse2},
    {WidenAsciiSse2, NarrowAsciiSse2},
    {WidenAsciiAvx2, NarrowAsciiAvx2},
    {WidenAsciiAvx2, NarrowAsciiAvx512},
};
#else
constexpr AsciiRunKernels kByLevel[kVectorLevels] = {
    {WidenAsciiScalar, NarrowAsciiScalar}, {WidenAsciiScalar, NarrowAsciiScalar},
    {WidenAsciiScalar, NarrowAsciiScalar}, {WidenAsciiScalar, NarrowAsciiScalar},
    {WidenAsciiScalar, NarrowAsciiScalar}, {WidenAsciiScalar, NarrowAsciiScalar},
};
#endif

}  // namespace

const AsciiRunKernels& ActiveAsciiRuns() { return ForActiveLevel(kByLevel); }
