// QuotedPrintableKernels: the block types of ContentCoding's
// quoted-printable coder, one per vector level. The coder's loops are
// templates over a block type, compiled once per level
// (ContentCodingQuotedPrintable.cpp), so the blocks are inline here and
// each carries its level's attribute:
//   Encode...Block::Copy(in, out)  copies kBlock bytes of input to `out` and
//       returns how many of them come before the first byte that is not
//       copied as it is (below 32, tab too, 127 and up, and "="; spaces are
//       left to the caller), kBlock if none;
//   Decode...Block::Copy(in, out)  copies kBlock bytes with their high bits
//       cleared and returns how many of them come before the first "=" or
//       LF, kBlock if none.
// SSE2 takes sixteen bytes at a time (AVX2 gains nothing on lines this
// short); without vectors a 64-bit word takes eight. The 32-bit build has
// the SSE2 blocks too, where a 64-bit word is two registers and every step
// on it two instructions.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "coding/ContentCodingWords.h"
#include "core/VectorLevel.h"

#if QV_X86_KERNELS
#include <immintrin.h>
#endif

namespace qpkernels {

struct EncodeWordBlock {
  static constexpr size_t kBlock = 8;
  static size_t Copy(const uint8_t* in, uint8_t* out) {
    using namespace contentcoding;
    const uint64_t word = LoadWord(in);
    std::memcpy(out, &word, sizeof word);
    // The first flag is exact (see ZeroBytes).
    const uint64_t below32 = (word - kEachByte * 32) & ~word;
    const uint64_t stops =
        (word | below32 | ZeroBytes(word ^ (kEachByte * 0x7F)) | ZeroBytes(word ^ (kEachByte * '='))) & kHighBits;
    return stops ? FirstFlagged(stops) : kBlock;
  }
};

struct DecodeWordBlock {
  static constexpr size_t kBlock = 8;
  static size_t Copy(const uint8_t* in, uint8_t* out) {
    using namespace contentcoding;
    const uint64_t word = LoadWord(in);
    const uint64_t masked = word & (kEachByte * 0x7F);
    std::memcpy(out, &masked, sizeof masked);
    const uint64_t stops = ZeroBytes(masked ^ (kEachByte * '=')) | ZeroBytes(word ^ (kEachByte * '\n'));
    return stops ? FirstFlagged(stops) : kBlock;
  }
};

#if QV_X86_KERNELS
struct EncodeSse2Block {
  static constexpr size_t kBlock = 16;
  QV_KERNEL_SSE2 static size_t Copy(const uint8_t* in, uint8_t* out) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    // A signed comparison: the bytes from 128 up are negative, so below 32 too.
    const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(32)),
                                      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)),
                                                   _mm_cmpeq_epi8(bytes, _mm_set1_epi8('='))));
    const auto stops = static_cast<unsigned>(_mm_movemask_epi8(stop));
    return stops ? static_cast<size_t>(std::countr_zero(stops)) : kBlock;
  }
};

struct DecodeSse2Block {
  static constexpr size_t kBlock = 16;
  QV_KERNEL_SSE2 static size_t Copy(const uint8_t* in, uint8_t* out) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i masked = _mm_and_si128(bytes, _mm_set1_epi8(0x7F));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), masked);
    const auto stops = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(masked, _mm_set1_epi8('=')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')))));
    return stops ? static_cast<size_t>(std::countr_zero(stops)) : kBlock;
  }
};
#endif

}  // namespace qpkernels
