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
#include "core/VectorOps128.h"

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
// The first byte a block's stop mask flags (bit k: byte k), or the block's
// length when none is.
inline size_t FirstStop(uint32_t stops) {
  return stops ? static_cast<size_t>(std::countr_zero(stops)) : VectorOps128::kBytes;
}

struct EncodeSse2Block {
  using V = VectorOps128;
  static constexpr size_t kBlock = V::kBytes;
  QV_KERNEL_SSE2 static size_t Copy(const uint8_t* in, uint8_t* out) {
    const V::Vec bytes = V::Load(in);
    V::Store(out, bytes);
    // A signed comparison: the bytes from 128 up are negative, so below 32 too.
    const V::Vec stop = V::Or(V::Greater8(V::Bytes(32), bytes),
                              V::Or(V::Equal8(bytes, V::Bytes(0x7F)), V::Equal8(bytes, V::Bytes('='))));
    return FirstStop(V::Mask(stop));
  }
};

struct DecodeSse2Block {
  using V = VectorOps128;
  static constexpr size_t kBlock = V::kBytes;
  QV_KERNEL_SSE2 static size_t Copy(const uint8_t* in, uint8_t* out) {
    const V::Vec bytes = V::Load(in);
    const V::Vec masked = V::And(bytes, V::Bytes(0x7F));
    V::Store(out, masked);
    return FirstStop(V::Mask(V::Or(V::Equal8(masked, V::Bytes('=')), V::Equal8(bytes, V::Bytes('\n')))));
  }
};
#endif

}  // namespace qpkernels
