// Base64 in vectors: SSSE3 (16 characters a block), AVX2 (32) and AVX-512
// (64), each a block type of the loops below, which are written once and
// compiled per level (QV_KERNEL_* entries with QV_FLATTEN).
//
// Decoding a block: each character's high and low nibble look up a class
// mask in two 16-entry tables (pshufb), and the character is in the
// alphabet exactly when the two masks share no bit:
//   bit 0  high nibble 2, low nibble not B or F ("+" and "/" only)
//   bit 1  high nibble 3, low nibble A-F (past "9")
//   bit 2  high nibble 4 or 6, low nibble 0 ("@" and "`")
//   bit 3  high nibble 5 or 7, low nibble B-F (past "Z" and "z")
//   bit 4  high nibble 0, 1 or 8-F (never in the alphabet)
// Its value is the character plus an offset looked up by the high nibble,
// one lower for "/", which shares its nibble with "+". Four values become
// three bytes by two multiply-adds (6 + 6 bits, then 12 + 12) and a byte
// shuffle into memory order.
//
// Encoding a block: three bytes are shuffled into a 32-bit lane twice over
// as 16-bit words (s0 s1 and s1 s2), masks and 16-bit multiplies move each
// six bits into its own byte, and each value becomes its character by an
// offset looked up from its range (A-Z, a-z, 0-9, "+", "/").
//
// The blocks read and write whole vectors: a loop takes a block only when
// its whole load lies in the input, and a decoding block's store (three
// quarters of the characters it reads) fits the coder's output block
// whenever its load fits the input. AVX-512 loads and stores exactly the
// bytes it uses, through byte masks.
#include "coding/Base64Kernels.h"

#include <bit>

#include "core/VectorLevel.h"

#if QV_X86_KERNELS
#include <immintrin.h>
#endif

namespace base64kernels {
namespace {

// ---- Blocks -----------------------------------------------------------------
//
// A block type has kGroups (the groups of one block), kEncodeLoad (the
// input bytes an encoding block loads: 3 kGroups or a little more) and
//   Encode(in, out)   4 kGroups characters from 3 kGroups bytes;
//   Decode(in, out)   3 kGroups bytes from 4 kGroups characters (whatever
//                     they are); returns a bit per character, set for each
//                     one outside the alphabet.

#if QV_X86_KERNELS

alignas(16) constexpr uint8_t kLowNibbleClasses[16] = {0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                                       0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A};
alignas(16) constexpr uint8_t kHighNibbleClasses[16] = {0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                                        0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10};
// By high nibble; entry 1 is "/" (nibble 2, one lower).
alignas(16) constexpr int8_t kValueOffsets[16] = {0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0};
// The three bytes of each 32-bit lane's 24 bits, first byte first.
alignas(16) constexpr int8_t kGroupBytes[16] = {2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1};
// Bytes s0 s1 s2 of each group as the lane s1 s0 s2 s1.
alignas(16) constexpr int8_t kGroupWords[16] = {1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10};
// By value range: 0 for 26-51, 1-12 for 52-63 (value - 51), 13 for 0-25.
alignas(16) constexpr int8_t kCharacterOffsets[16] = {71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0};

// Multipliers: the first character's six bits over the second's, then the
// first pair's twelve over the second's.
constexpr int32_t kPairWeights = 0x01400140;
constexpr int32_t kQuadWeights = 0x00011000;
// Encoding: the 16-bit words s0 s1 (low) and s1 s2 (high) of a lane keep
// a and c for a high multiply that moves them down (by 10 and 6 bits), and
// b and d for a low multiply that moves them up (by 4 and 8 bits).
constexpr int32_t kHighSextets = 0x0FC0FC00;
constexpr int32_t kHighShifts = 0x04000040;
constexpr int32_t kLowSextets = 0x003F03F0;
constexpr int32_t kLowShifts = 0x01000010;

QV_KERNEL_SSSE3 __m128i Table(const void* table) { return _mm_load_si128(static_cast<const __m128i*>(table)); }

struct Ssse3Block {
  static constexpr size_t kGroups = 4;
  static constexpr size_t kEncodeLoad = 16;

  // The values of 16 characters, and the mask of those outside the alphabet.
  QV_KERNEL_SSSE3 static __m128i Values(__m128i c, uint32_t& outside) {
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_and_si128(_mm_srli_epi32(c, 4), nibble);
    const __m128i classes = _mm_and_si128(_mm_shuffle_epi8(Table(kLowNibbleClasses), _mm_and_si128(c, nibble)),
                                          _mm_shuffle_epi8(Table(kHighNibbleClasses), high));
    outside = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(classes, _mm_setzero_si128()))) ^ 0xFFFF;
    const __m128i index = _mm_add_epi8(high, _mm_cmpeq_epi8(c, _mm_set1_epi8('/')));
    return _mm_add_epi8(c, _mm_shuffle_epi8(Table(kValueOffsets), index));
  }

  // Each lane's four values as its 24 bits.
  QV_KERNEL_SSSE3 static __m128i Join(__m128i values) {
    return _mm_madd_epi16(_mm_maddubs_epi16(values, _mm_set1_epi32(kPairWeights)), _mm_set1_epi32(kQuadWeights));
  }

  // Each lane's three bytes (as s1 s0 s2 s1) as four values.
  QV_KERNEL_SSSE3 static __m128i Split(__m128i words) {
    const __m128i high = _mm_mulhi_epu16(_mm_and_si128(words, _mm_set1_epi32(kHighSextets)), _mm_set1_epi32(kHighShifts));
    const __m128i low = _mm_mullo_epi16(_mm_and_si128(words, _mm_set1_epi32(kLowSextets)), _mm_set1_epi32(kLowShifts));
    return _mm_or_si128(high, low);
  }

  QV_KERNEL_SSSE3 static __m128i Characters(__m128i values) {
    const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), values), _mm_set1_epi8(13));
    const __m128i index = _mm_or_si128(_mm_subs_epu8(values, _mm_set1_epi8(51)), upper);
    return _mm_add_epi8(values, _mm_shuffle_epi8(Table(kCharacterOffsets), index));
  }

  QV_KERNEL_SSSE3 static uint64_t Decode(const uint8_t* in, uint8_t* out) {
    uint32_t outside;
    const __m128i values = Values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), outside);
    // 12 bytes and 4 spare ones, which the coder's block has room for.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(Join(values), Table(kGroupBytes)));
    return outside;
  }

  QV_KERNEL_SSSE3 static void Encode(const uint8_t* in, uint8_t* out, size_t left) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i characters = Characters(Split(_mm_shuffle_epi8(bytes, Table(kGroupWords))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), characters);
    if (left < 16) {
      const __m128i from = _mm_add_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                        _mm_set1_epi8(static_cast<char>(left)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + left + 2), _mm_shuffle_epi8(characters, from));
    }
  }
};

QV_KERNEL_AVX2 __m256i Table256(const void* table) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(static_cast<const __m128i*>(table)));
}

struct Avx2Block {
  static constexpr size_t kGroups = 8;
  static constexpr size_t kEncodeLoad = 32;

  QV_KERNEL_AVX2 static __m256i Values(__m256i c, uint32_t& outside) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(c, 4), nibble);
    const __m256i classes =
        _mm256_and_si256(_mm256_shuffle_epi8(Table256(kLowNibbleClasses), _mm256_and_si256(c, nibble)),
                         _mm256_shuffle_epi8(Table256(kHighNibbleClasses), high));
    outside = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(classes, _mm256_setzero_si256())));
    const __m256i index = _mm256_add_epi8(high, _mm256_cmpeq_epi8(c, _mm256_set1_epi8('/')));
    return _mm256_add_epi8(c, _mm256_shuffle_epi8(Table256(kValueOffsets), index));
  }

  QV_KERNEL_AVX2 static __m256i Join(__m256i values) {
    return _mm256_madd_epi16(_mm256_maddubs_epi16(values, _mm256_set1_epi32(kPairWeights)),
                             _mm256_set1_epi32(kQuadWeights));
  }

  QV_KERNEL_AVX2 static __m256i Split(__m256i words) {
    const __m256i high =
        _mm256_mulhi_epu16(_mm256_and_si256(words, _mm256_set1_epi32(kHighSextets)), _mm256_set1_epi32(kHighShifts));
    const __m256i low =
        _mm256_mullo_epi16(_mm256_and_si256(words, _mm256_set1_epi32(kLowSextets)), _mm256_set1_epi32(kLowShifts));
    return _mm256_or_si256(high, low);
  }

  QV_KERNEL_AVX2 static __m256i Characters(__m256i values) {
    const __m256i upper = _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), values), _mm256_set1_epi8(13));
    const __m256i index = _mm256_or_si256(_mm256_subs_epu8(values, _mm256_set1_epi8(51)), upper);
    return _mm256_add_epi8(values, _mm256_shuffle_epi8(Table256(kCharacterOffsets), index));
  }

  QV_KERNEL_AVX2 static uint64_t Decode(const uint8_t* in, uint8_t* out) {
    uint32_t outside;
    const __m256i values = Values(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)), outside);
    // Each lane's 12 bytes, then the lanes' side by side: 24 bytes, stored
    // as 16 and 8 (32 could pass the coder's block).
    const __m256i lanes = _mm256_shuffle_epi8(Join(values), Table256(kGroupBytes));
    const __m256i bytes = _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(bytes, 1));
    return outside;
  }

  QV_KERNEL_AVX2 static void Encode(const uint8_t* in, uint8_t* out, size_t left) {
    // Bytes 0-11 into the low lane, 12-23 into the high one.
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)),
                                                      _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0));
    const __m256i characters = Characters(Split(_mm256_shuffle_epi8(bytes, Table256(kGroupWords))));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), characters);
    if (left < 32) {
      const __m256i from = _mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                            _mm256_set1_epi32(static_cast<int>(left / 4)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + left + 2), _mm256_permutevar8x32_epi32(characters, from));
    }
  }
};

// NOTE: the zero-masking forms of broadcast, shift and permute (every lane
// kept) compute the same; the plain ones start from an undefined vector,
// which GCC 12 reports as used uninitialized.
constexpr __mmask16 kEveryLane = 0xFFFF;

QV_KERNEL_AVX512 __m512i Table512(const void* table) {
  return _mm512_maskz_broadcast_i32x4(kEveryLane, _mm_load_si128(static_cast<const __m128i*>(table)));
}

struct Avx512Block {
  static constexpr size_t kGroups = 16;
  static constexpr size_t kEncodeLoad = 48;
  static constexpr __mmask64 kGroupBytesMask = (uint64_t{1} << 48) - 1;

  QV_KERNEL_AVX512 static uint64_t Decode(const uint8_t* in, uint8_t* out) {
    const __m512i c = _mm512_loadu_si512(in);
    const __m512i nibble = _mm512_set1_epi8(0x0F);
    const __m512i high = _mm512_and_si512(_mm512_maskz_srli_epi32(kEveryLane, c, 4), nibble);
    const __mmask64 outside =
        _mm512_test_epi8_mask(_mm512_shuffle_epi8(Table512(kLowNibbleClasses), _mm512_and_si512(c, nibble)),
                              _mm512_shuffle_epi8(Table512(kHighNibbleClasses), high));
    const __m512i index =
        _mm512_mask_sub_epi8(high, _mm512_cmpeq_epi8_mask(c, _mm512_set1_epi8('/')), high, _mm512_set1_epi8(1));
    const __m512i values = _mm512_add_epi8(c, _mm512_shuffle_epi8(Table512(kValueOffsets), index));
    const __m512i joined =
        _mm512_madd_epi16(_mm512_maddubs_epi16(values, _mm512_set1_epi32(kPairWeights)), _mm512_set1_epi32(kQuadWeights));
    const __m512i lanes = _mm512_shuffle_epi8(joined, Table512(kGroupBytes));
    const __m512i bytes = _mm512_maskz_permutexvar_epi32(
        kEveryLane, _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15), lanes);
    _mm512_mask_storeu_epi8(out, kGroupBytesMask, bytes);
    return _cvtmask64_u64(outside);
  }

  QV_KERNEL_AVX512 static void Encode(const uint8_t* in, uint8_t* out, size_t left) {
    const __m512i loaded = _mm512_maskz_loadu_epi8(kGroupBytesMask, in);
    // Each lane takes the next 12 bytes.
    const __m512i bytes = _mm512_maskz_permutexvar_epi32(
        kEveryLane, _mm512_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0), loaded);
    const __m512i words = _mm512_shuffle_epi8(bytes, Table512(kGroupWords));
    const __m512i values = _mm512_or_si512(
        _mm512_mulhi_epu16(_mm512_and_si512(words, _mm512_set1_epi32(kHighSextets)), _mm512_set1_epi32(kHighShifts)),
        _mm512_mullo_epi16(_mm512_and_si512(words, _mm512_set1_epi32(kLowSextets)), _mm512_set1_epi32(kLowShifts)));
    const __m512i index = _mm512_mask_mov_epi8(_mm512_subs_epu8(values, _mm512_set1_epi8(51)),
                                               _mm512_cmplt_epu8_mask(values, _mm512_set1_epi8(26)),
                                               _mm512_set1_epi8(13));
    const __m512i characters = _mm512_add_epi8(values, _mm512_shuffle_epi8(Table512(kCharacterOffsets), index));
    _mm512_storeu_si512(out, characters);
    if (left < 64) {
      const __m512i from = _mm512_add_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                            _mm512_set1_epi32(static_cast<int>(left / 4)));
      _mm512_storeu_si512(out + left + 2, _mm512_maskz_permutexvar_epi32(kEveryLane, from, characters));
    }
  }
};

#endif  // QV_X86_KERNELS

// ---- Loops ------------------------------------------------------------------

// Blocks one after the other, as if there were no line breaks; a block
// that a break falls into (the lines are at least a block long, so one at
// most) is stored twice: whole, and from the break on two bytes further
// along, then CR LF goes between. That second store writes up to a block
// past the block's end, which the next block writes over.
template <typename Block>
size_t EncodeGroupsWith(const uint8_t* in, size_t groups, size_t count, size_t groupsPerLine, size_t& leftInLine,
                        uint8_t* out, size_t room, size_t& written) {
  constexpr size_t kChars = 4 * Block::kGroups;
  if (groupsPerLine < Block::kGroups) return 0;
  const size_t lineChars = 4 * groupsPerLine;
  size_t left = 4 * leftInLine;  // characters before the line's break
  size_t done = 0, o = 0;
  for (; groups - done >= Block::kGroups && count - 3 * done >= Block::kEncodeLoad && room - o >= 2 * kChars + 2;
       done += Block::kGroups) {
    Block::Encode(in + 3 * done, out + o, left);
    if (left > kChars) {
      o += kChars;
      left -= kChars;
      continue;
    }
    out[o + left] = '\r';
    out[o + left + 1] = '\n';
    o += kChars + 2;
    left += lineChars - kChars;
  }
  leftInLine = left / 4;
  written = o;
  return done;
}

template <typename Block>
size_t DecodeBlocksWith(const uint8_t* in, size_t count, size_t i, uint8_t* out, size_t& pos) {
  constexpr size_t kChars = 4 * Block::kGroups;
  while (count - i >= kChars) {
    const uint64_t outside = Block::Decode(in + i, out + pos);
    if (outside == 0) {
      i += kChars;
      pos += 3 * Block::kGroups;
      continue;
    }
    // The groups before the first such character are decoded; a group that
    // holds one is the coder's, and so is anything but white space.
    const size_t groups = static_cast<size_t>(std::countr_zero(outside)) / 4;
    i += 4 * groups;
    pos += 3 * groups;
    if (!IsSpace(in[i])) return i;
    do ++i;
    while (i < count && IsSpace(in[i]));
  }
  return i;
}

// ---- Entries per level ------------------------------------------------------

using GroupEncoder = size_t (*)(const uint8_t*, size_t, size_t, size_t, size_t&, uint8_t*, size_t, size_t&);
using BlockDecoder = size_t (*)(const uint8_t*, size_t, size_t, uint8_t*, size_t&);

size_t EncodeNoGroups(const uint8_t*, size_t, size_t, size_t, size_t&, uint8_t*, size_t, size_t& written) {
  written = 0;
  return 0;
}
size_t DecodeNoBlocks(const uint8_t*, size_t, size_t i, uint8_t*, size_t&) { return i; }

#if QV_X86_KERNELS
QV_KERNEL_SSSE3 QV_FLATTEN size_t EncodeGroupsSsse3(const uint8_t* in, size_t groups, size_t count,
                                                size_t groupsPerLine, size_t& leftInLine, uint8_t* out, size_t room,
                                                size_t& written) {
  return EncodeGroupsWith<Ssse3Block>(in, groups, count, groupsPerLine, leftInLine, out, room, written);
}
QV_KERNEL_AVX2 QV_FLATTEN size_t EncodeGroupsAvx2(const uint8_t* in, size_t groups, size_t count,
                                                size_t groupsPerLine, size_t& leftInLine, uint8_t* out, size_t room,
                                                size_t& written) {
  return EncodeGroupsWith<Avx2Block>(in, groups, count, groupsPerLine, leftInLine, out, room, written);
}
QV_KERNEL_AVX512 QV_FLATTEN size_t EncodeGroupsAvx512(const uint8_t* in, size_t groups, size_t count,
                                                size_t groupsPerLine, size_t& leftInLine, uint8_t* out, size_t room,
                                                size_t& written) {
  return EncodeGroupsWith<Avx512Block>(in, groups, count, groupsPerLine, leftInLine, out, room, written);
}
QV_KERNEL_SSSE3 QV_FLATTEN size_t DecodeBlocksSsse3(const uint8_t* in, size_t count, size_t i, uint8_t* out,
                                                    size_t& pos) {
  return DecodeBlocksWith<Ssse3Block>(in, count, i, out, pos);
}
QV_KERNEL_AVX2 QV_FLATTEN size_t DecodeBlocksAvx2(const uint8_t* in, size_t count, size_t i, uint8_t* out,
                                                  size_t& pos) {
  return DecodeBlocksWith<Avx2Block>(in, count, i, out, pos);
}
QV_KERNEL_AVX512 QV_FLATTEN size_t DecodeBlocksAvx512(const uint8_t* in, size_t count, size_t i, uint8_t* out,
                                                      size_t& pos) {
  return DecodeBlocksWith<Avx512Block>(in, count, i, out, pos);
}

// SSE2 has no byte shuffle: its level keeps the word paths.
constexpr GroupEncoder kGroupEncoders[kVectorLevels] = {EncodeNoGroups,    EncodeNoGroups,   EncodeGroupsSsse3,
                                                      EncodeGroupsSsse3, EncodeGroupsAvx2, EncodeGroupsAvx512};
constexpr BlockDecoder kBlockDecoders[kVectorLevels] = {DecodeNoBlocks,    DecodeNoBlocks,   DecodeBlocksSsse3,
                                                        DecodeBlocksSsse3, DecodeBlocksAvx2, DecodeBlocksAvx512};
#else
constexpr GroupEncoder kGroupEncoders[kVectorLevels] = {EncodeNoGroups, EncodeNoGroups, EncodeNoGroups,
                                                      EncodeNoGroups, EncodeNoGroups, EncodeNoGroups};
constexpr BlockDecoder kBlockDecoders[kVectorLevels] = {DecodeNoBlocks, DecodeNoBlocks, DecodeNoBlocks,
                                                        DecodeNoBlocks, DecodeNoBlocks, DecodeNoBlocks};
#endif

}  // namespace

size_t EncodeGroups(const uint8_t* in, size_t groups, size_t count, size_t groupsPerLine, size_t& leftInLine,
                    uint8_t* out, size_t room, size_t& written) {
  return ForActiveLevel(kGroupEncoders)(in, groups, count, groupsPerLine, leftInLine, out, room, written);
}

size_t DecodeBlocks(const uint8_t* in, size_t count, size_t i, uint8_t* out, size_t& pos) {
  return ForActiveLevel(kBlockDecoders)(in, count, i, out, pos);
}

}  // namespace base64kernels
