// Widening and narrowing of ASCII runs, the common case that the table and
// Unicode converters take in blocks instead of character by character.
//
// Both functions handle the longest prefix of their input that is ASCII
// (bytes below 0x80, or UTF-16LE units below 0x80), at most `count` items,
// and return its length; they read exactly the items they are given and
// write exactly two bytes (widen) or one byte (narrow) per item handled.
// With SSE2 they take 16 items a step; otherwise 8 bytes or 4 units a step
// through a 64-bit word; the rest item by item.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Bytes below 0x80 at `bytes` to UTF-16LE units at `units`.
inline uint32_t WidenAscii(const uint8_t* bytes, uint32_t count, uint8_t* units) {
  uint32_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; count - i >= 16; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    if (_mm_movemask_epi8(chunk) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(units + 2 * i), _mm_unpacklo_epi8(chunk, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(units + 2 * i + 16), _mm_unpackhi_epi8(chunk, zero));
  }
#endif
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

// The word test below reads units as they lie in memory.
static_assert(std::endian::native == std::endian::little, "UTF-16LE units are read as little-endian words");

// UTF-16LE units below 0x80 at `units` (2 bytes each, any alignment) to
// bytes at `bytes`.
inline uint32_t NarrowAscii(const uint8_t* units, uint32_t count, uint8_t* bytes) {
  uint32_t i = 0;
#if defined(__SSE2__)
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  for (; count - i >= 16; i += 16) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 2 * i));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 2 * i + 16));
    const __m128i above = _mm_and_si128(_mm_or_si128(first, second), high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(above, zero)) != 0xFFFF) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), _mm_packus_epi16(first, second));
  }
#endif
  for (; count - i >= 4; i += 4) {
    uint64_t word;
    std::memcpy(&word, units + 2 * i, 8);
    if (word & 0xFF80FF80FF80FF80ull) break;
    for (uint32_t k = 0; k < 4; ++k) bytes[i + k] = units[2 * (i + k)];
  }
  for (; i < count && units[2 * i + 1] == 0 && units[2 * i] < 0x80; ++i) bytes[i] = units[2 * i];
  return i;
}
