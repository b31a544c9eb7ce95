// Base64 in vectors: SSSE3 (16 characters a block), AVX2 (32) and AVX-512
// (64; with VBMI, an encoding block of its own), each a block type of the
// loops below, which are written once and compiled per level (QV_KERNEL_*
// entries with QV_FLATTEN, named in a LevelTable; below SSSE3 the entries
// are null). The blocks take their
// loads, stores, logic, comparisons and shuffles from the shared vector
// operations (core/VectorOps*.h); the multiply-adds and permutes that are
// Base64's own are written out.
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
// offset looked up from its range (A-Z, a-z, 0-9, "+", "/"): the index is
// the value's excess over 51, one more from 26 up.
//
// The blocks read and write whole vectors: a loop takes a block only when
// its whole load lies in the input, and a decoding block only when enough
// input is left that its store fits the coder's output block (which has
// room for three quarters of the input, and four bytes more).
#include "coding/Base64Kernels.h"

#include <algorithm>
#include <bit>

#include "core/VectorLevel.h"
#include "core/VectorOps128.h"
#include "core/VectorOps256.h"
#include "core/VectorOps512.h"

namespace base64kernels {
namespace {

// ---- Blocks -----------------------------------------------------------------
//
// A block type has kGroups (the groups of one block), kEncodeLoad (the
// input bytes an encoding block loads: 3 kGroups or a little more),
// kDecodeReach (the characters that must be left for a decoding block: its
// load, and enough that the coder's output block holds its store) and
//   Encode<kAfterBlock>(in, out, left)
//                          4 kGroups characters from 3 kGroups bytes; when
//                          `left` is at most that, CR LF at out + left and
//                          the characters from `left` on after it (a line
//                          break, which may write up to a block past the
//                          block's end: the next block writes over it);
//                          with kAfterBlock, a block has just been encoded
//                          from the bytes before `in`, and it may read the
//                          last four of them;
//   Classify(in)           a bit per character of 4 kGroups, set for each
//                          one outside the alphabet;
//   Decode(in, out)        3 kGroups bytes from 4 kGroups characters
//                          (whatever they are), and maybe some spare ones
//                          after them;
//   DecodeSpliced(in, at, width, out)
//                          Decode of the characters before in[at] and
//                          those from in[at + width] on; returns their
//                          Classify bits.
// Vectors stay inside a block's functions (Load, Outside, Spliced, Store),
// which share its level: a vector passed to a function compiled for a
// lower level would travel in other registers.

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
// By value range: 0 for 0-25, 1 for 26-51, 2-13 for 52-63 (value - 50).
alignas(16) constexpr int8_t kCharacterOffsets[16] = {65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0};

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

// The positions of a vector of 64 bytes.
alignas(64) constexpr uint8_t kPositions[64] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

// CR LF at out + left, where a line's break falls inside a block of
// `chars` characters at `out` or right after it.
void PutLineBreak(uint8_t* out, size_t left, size_t chars) {
  if (left > chars) return;
  out[left] = '\r';
  out[left + 1] = '\n';
}

// A block's decoding steps from its Load, Outside, Spliced and Store, with
// the block's level (`kernel`, a QV_KERNEL_* attribute). A macro, not a
// template: a template's functions would have no level of their own, and
// could not take or give the block's vectors.
// The steps take the text as bytes or as UTF-16 units (Char), by the
// block's two Loads.
#define QV_BASE64_DECODING_STEPS(kernel)                                                              \
  template <typename Char>                                                                            \
  kernel static uint64_t Classify(const Char* in) {                                                   \
    return Outside(Load(in));                                                                         \
  }                                                                                                   \
  template <typename Char>                                                                            \
  kernel static void Decode(const Char* in, uint8_t* out) {                                           \
    Store(Load(in), out);                                                                             \
  }                                                                                                   \
  template <typename Char>                                                                            \
  kernel static uint64_t DecodeSpliced(const Char* in, size_t at, size_t width, uint8_t* out) {       \
    const Vector block = Spliced(Load(in), Load(in + width), at);                                     \
    Store(block, out);                                                                                \
    return Outside(block);                                                                            \
  }

QV_KERNEL_SSSE3 __m128i Table(const void* table) { return _mm_load_si128(static_cast<const __m128i*>(table)); }

struct Ssse3Block {
  using V = VectorOps128;
  static constexpr size_t kGroups = 4;
  static constexpr size_t kEncodeLoad = 16;

  QV_KERNEL_SSSE3 static __m128i High(__m128i c) { return V::And(_mm_srli_epi32(c, 4), V::Bytes(0x0F)); }

  QV_KERNEL_SSSE3 static uint64_t Outside(__m128i c) {
    const __m128i low = V::And(c, V::Bytes(0x0F));
    const __m128i classes = V::And(V::Shuffle(Table(kLowNibbleClasses), low), V::Shuffle(Table(kHighNibbleClasses), High(c)));
    return V::Mask(V::Equal8(classes, V::Zero())) ^ V::kAllBytes;
  }

  QV_KERNEL_SSSE3 static __m128i Values(__m128i c) {
    const __m128i index = V::Add8(High(c), V::Equal8(c, V::Bytes('/')));
    return V::Add8(c, V::Shuffle(Table(kValueOffsets), index));
  }

  // Each lane's four values as its 24 bits.
  QV_KERNEL_SSSE3 static __m128i Combine(__m128i values) {
    return _mm_madd_epi16(_mm_maddubs_epi16(values, _mm_set1_epi32(kPairWeights)), _mm_set1_epi32(kQuadWeights));
  }

  // Each lane's three bytes (as s1 s0 s2 s1) as four values.
  QV_KERNEL_SSSE3 static __m128i Split(__m128i words) {
    const __m128i high = _mm_mulhi_epu16(_mm_and_si128(words, _mm_set1_epi32(kHighSextets)), _mm_set1_epi32(kHighShifts));
    const __m128i low = _mm_mullo_epi16(_mm_and_si128(words, _mm_set1_epi32(kLowSextets)), _mm_set1_epi32(kLowShifts));
    return V::Or(high, low);
  }

  QV_KERNEL_SSSE3 static __m128i Characters(__m128i values) {
    const __m128i index = _mm_sub_epi8(_mm_subs_epu8(values, V::Bytes(51)), V::Greater8(values, V::Bytes(25)));
    return V::Add8(values, V::Shuffle(Table(kCharacterOffsets), index));
  }

  using Vector = __m128i;
  static constexpr size_t kDecodeReach = 16;

  QV_KERNEL_SSSE3 static __m128i Load(const uint8_t* in) {
    return V::Load(in);
  }
  QV_KERNEL_SSSE3 static __m128i Load(const char16_t* in) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(in);
    return V::PackUnsigned16(V::Load(bytes), V::Load(bytes + 16));
  }

  QV_KERNEL_SSSE3 static __m128i Spliced(__m128i block, __m128i after, size_t at) {
    const __m128i before = V::Greater8(V::Bytes(static_cast<uint8_t>(at)),
                                       _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    return V::Select(before, block, after);
  }

  // 12 bytes and 4 spare ones.
  QV_KERNEL_SSSE3 static void Store(__m128i c, uint8_t* out) {
    V::Store(out, V::Shuffle(Combine(Values(c)), Table(kGroupBytes)));
  }

  QV_BASE64_DECODING_STEPS(QV_KERNEL_SSSE3)

  template <bool>
  QV_KERNEL_SSSE3 static void Encode(const uint8_t* in, uint8_t* out, size_t left) {
    const __m128i characters = Characters(Split(V::Shuffle(V::Load(in), Table(kGroupWords))));
    V::Store(out, characters);
    if (left < 16) {
      const __m128i from = V::Add8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                   V::Bytes(static_cast<uint8_t>(left)));
      V::Store(out + left + 2, V::Shuffle(characters, from));
    }
    PutLineBreak(out, left, 16);
  }
};

QV_KERNEL_AVX2 __m256i Table256(const void* table) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(static_cast<const __m128i*>(table)));
}

struct Avx2Block {
  using V = VectorOps256;
  static constexpr size_t kGroups = 8;
  static constexpr size_t kEncodeLoad = 32;

  QV_KERNEL_AVX2 static __m256i High(__m256i c) {
    return V::And(_mm256_srli_epi32(c, 4), V::Bytes(0x0F));
  }

  QV_KERNEL_AVX2 static uint64_t Outside(__m256i c) {
    const __m256i low = V::And(c, V::Bytes(0x0F));
    const __m256i classes =
        V::And(V::Shuffle(Table256(kLowNibbleClasses), low), V::Shuffle(Table256(kHighNibbleClasses), High(c)));
    return ~V::Mask(V::Equal8(classes, V::Zero()));
  }

  QV_KERNEL_AVX2 static __m256i Values(__m256i c) {
    const __m256i index = V::Add8(High(c), V::Equal8(c, V::Bytes('/')));
    return V::Add8(c, V::Shuffle(Table256(kValueOffsets), index));
  }

  QV_KERNEL_AVX2 static __m256i Combine(__m256i values) {
    return _mm256_madd_epi16(_mm256_maddubs_epi16(values, _mm256_set1_epi32(kPairWeights)),
                             _mm256_set1_epi32(kQuadWeights));
  }

  QV_KERNEL_AVX2 static __m256i Split(__m256i words) {
    const __m256i high =
        _mm256_mulhi_epu16(_mm256_and_si256(words, _mm256_set1_epi32(kHighSextets)), _mm256_set1_epi32(kHighShifts));
    const __m256i low =
        _mm256_mullo_epi16(_mm256_and_si256(words, _mm256_set1_epi32(kLowSextets)), _mm256_set1_epi32(kLowShifts));
    return V::Or(high, low);
  }

  QV_KERNEL_AVX2 static __m256i Characters(__m256i values) {
    const __m256i index = _mm256_sub_epi8(_mm256_subs_epu8(values, V::Bytes(51)), V::Greater8(values, V::Bytes(25)));
    return V::Add8(values, V::Shuffle(Table256(kCharacterOffsets), index));
  }

  using Vector = __m256i;
  static constexpr size_t kDecodeReach = 40;  // 3 * 40 / 4 + 4 = 34 bytes of room for the 32-byte store

  QV_KERNEL_AVX2 static __m256i Load(const uint8_t* in) {
    return V::Load(in);
  }
  QV_KERNEL_AVX2 static __m256i Load(const char16_t* in) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(in);
    return V::InterleaveLanes(V::PackUnsigned16(V::Load(bytes), V::Load(bytes + 32)));
  }

  QV_KERNEL_AVX2 static __m256i Spliced(__m256i block, __m256i after, size_t at) {
    const __m256i iota = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                          21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    return V::Select(V::Greater8(V::Bytes(static_cast<uint8_t>(at)), iota), block, after);
  }

  // Each lane's 12 bytes, then the lanes' side by side: 24 bytes and 8 spare ones.
  QV_KERNEL_AVX2 static void Store(__m256i c, uint8_t* out) {
    const __m256i lanes = V::Shuffle(Combine(Values(c)), Table256(kGroupBytes));
    const __m256i bytes = _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
    V::Store(out, bytes);
  }

  QV_BASE64_DECODING_STEPS(QV_KERNEL_AVX2)

  // The 24 bytes of a block, bytes 0-11 into the low lane and 12-23 into
  // the high one, as s1 s0 s2 s1 lanes. The block's first (kAfterBlock
  // false) moves them across by a permute; any later one loads from four
  // bytes back (which the block before read), so that its bytes stand
  // where one in-lane shuffle takes them.
  template <bool kAfterBlock>
  QV_KERNEL_AVX2 static __m256i Groups(const uint8_t* in) {
    if constexpr (kAfterBlock) {
      alignas(32) static constexpr int8_t kWordsFourOn[32] = {5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14,
                                                              1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10};
      return V::Shuffle(V::Load(in - 4), V::Load(reinterpret_cast<const uint8_t*>(kWordsFourOn)));
    } else {
      const __m256i bytes = _mm256_permutevar8x32_epi32(V::Load(in), _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0));
      return V::Shuffle(bytes, Table256(kGroupWords));
    }
  }

  template <bool kAfterBlock>
  QV_KERNEL_AVX2 static void Encode(const uint8_t* in, uint8_t* out, size_t left) {
    const __m256i characters = Characters(Split(Groups<kAfterBlock>(in)));
    V::Store(out, characters);
    if (left < 32) {
      const __m256i from = _mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                            _mm256_set1_epi32(static_cast<int>(left / 4)));
      V::Store(out + left + 2, _mm256_permutevar8x32_epi32(characters, from));
    }
    PutLineBreak(out, left, 32);
  }
};

// NOTE: the zero-masking forms of broadcast, shift and permute (every lane
// kept) compute the same; the plain ones start from an undefined vector,
// which GCC 12 reports as used uninitialized.
constexpr __mmask16 kEveryLane = 0xFFFF;
constexpr __mmask8 kEveryQuad = 0xFF;
constexpr __mmask64 kEveryByte = ~__mmask64{0};

QV_KERNEL_AVX512 __m512i Table512(const void* table) {
  return _mm512_maskz_broadcast_i32x4(kEveryLane, _mm_load_si128(static_cast<const __m128i*>(table)));
}

struct Avx512Block {
  using V = VectorOps512;
  static constexpr size_t kGroups = 16;
  static constexpr size_t kEncodeLoad = 64;
  using Vector = __m512i;
  static constexpr size_t kDecodeReach = 80;  // 3 * 80 / 4 + 4 = 64 bytes of room for the store

  QV_KERNEL_AVX512 static __m512i Load(const uint8_t* in) { return V::Load(in); }
  QV_KERNEL_AVX512 static __m512i Load(const char16_t* in) {
    // The packs work within 128-bit lanes: the quads back in order.
    const __m512i packed = _mm512_packus_epi16(V::Load(in), V::Load(in + 32));
    return _mm512_maskz_permutexvar_epi64(kEveryQuad, _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), packed);
  }

  QV_KERNEL_AVX512 static __m512i High(__m512i c) {
    return _mm512_and_si512(_mm512_maskz_srli_epi32(kEveryLane, c, 4), _mm512_set1_epi8(0x0F));
  }

  QV_KERNEL_AVX512 static uint64_t Outside(__m512i c) {
    const __m512i low = _mm512_and_si512(c, _mm512_set1_epi8(0x0F));
    return _cvtmask64_u64(_mm512_test_epi8_mask(_mm512_shuffle_epi8(Table512(kLowNibbleClasses), low),
                                                _mm512_shuffle_epi8(Table512(kHighNibbleClasses), High(c))));
  }

  // The positions before `at`. 64-bit code builds the mask in a general
  // register; 32-bit code has none that wide, and a mask built there in two
  // halves crosses through memory (twice the time on line-broken text), so
  // it compares the positions, which leaves the mask in a mask register.
  QV_KERNEL_AVX512 static __mmask64 Before(size_t at) {
#if defined(__x86_64__)
    return _cvtu64_mask64((uint64_t{1} << at) - 1);
#else
    return _mm512_cmplt_epu8_mask(V::Load(kPositions), _mm512_set1_epi8(static_cast<char>(at)));
#endif
  }

  QV_KERNEL_AVX512 static __m512i Spliced(__m512i block, __m512i after, size_t at) {
    return _mm512_mask_blend_epi8(Before(at), after, block);
  }

  // 48 bytes and 16 spare ones.
  QV_KERNEL_AVX512 static void Store(__m512i c, uint8_t* out) {
    const __m512i high = High(c);
    const __m512i index =
        _mm512_mask_sub_epi8(high, _mm512_cmpeq_epi8_mask(c, _mm512_set1_epi8('/')), high, _mm512_set1_epi8(1));
    const __m512i values = _mm512_add_epi8(c, _mm512_shuffle_epi8(Table512(kValueOffsets), index));
    const __m512i combined =
        _mm512_madd_epi16(_mm512_maddubs_epi16(values, _mm512_set1_epi32(kPairWeights)), _mm512_set1_epi32(kQuadWeights));
    const __m512i lanes = _mm512_shuffle_epi8(combined, Table512(kGroupBytes));
    V::Store(out, _mm512_maskz_permutexvar_epi32(
                                 kEveryLane, _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15),
                                 lanes));
  }

  QV_BASE64_DECODING_STEPS(QV_KERNEL_AVX512)

  template <bool>
  QV_KERNEL_AVX512 static void Encode(const uint8_t* in, uint8_t* out, size_t left) {
    const __m512i loaded = V::Load(in);
    // Each lane takes the next 12 bytes.
    const __m512i bytes = _mm512_maskz_permutexvar_epi32(
        kEveryLane, _mm512_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0), loaded);
    const __m512i words = _mm512_shuffle_epi8(bytes, Table512(kGroupWords));
    const __m512i values = _mm512_or_si512(
        _mm512_mulhi_epu16(_mm512_and_si512(words, _mm512_set1_epi32(kHighSextets)), _mm512_set1_epi32(kHighShifts)),
        _mm512_mullo_epi16(_mm512_and_si512(words, _mm512_set1_epi32(kLowSextets)), _mm512_set1_epi32(kLowShifts)));
    const __m512i beyond = _mm512_subs_epu8(values, _mm512_set1_epi8(51));
    const __m512i index = _mm512_mask_add_epi8(beyond, _mm512_cmpgt_epu8_mask(values, _mm512_set1_epi8(25)), beyond,
                                               _mm512_set1_epi8(1));
    const __m512i characters = _mm512_add_epi8(values, _mm512_shuffle_epi8(Table512(kCharacterOffsets), index));
    V::Store(out, characters);
    if (left < 64) {
      const __m512i from = _mm512_add_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                            _mm512_set1_epi32(static_cast<int>(left / 4)));
      V::Store(out + left + 2, _mm512_maskz_permutexvar_epi32(kEveryLane, from, characters));
    }
    PutLineBreak(out, left, 64);
  }
};

// AVX-512 VBMI encodes a block in three steps: a byte permute puts each
// group's bytes into its lane as s1 s0 s2 s1 (from 48 bytes anywhere in
// the vector), one multishift takes each character's six bits (with two
// above them) into its byte, and a byte permute of the 64 characters
// (which reads only an index's low six bits) gives the characters.
// Decoding takes the AVX-512 blocks.
struct Avx512VbmiBlock {
  using V = VectorOps512;
  static constexpr size_t kGroups = 16;
  static constexpr size_t kEncodeLoad = 64;

  template <bool>
  QV_KERNEL_AVX512VBMI static void Encode(const uint8_t* in, uint8_t* out, size_t left) {
    alignas(64) static constexpr uint8_t kAlphabet[64 + 1] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Bytes 3j+1, 3j, 3j+2, 3j+1 into lane j.
    const __m512i groups = _mm512_set_epi32(0x2E2F2D2E, 0x2B2C2A2B, 0x28292728, 0x25262425, 0x22232122, 0x1F201E1F,
                                            0x1C1D1B1C, 0x191A1819, 0x16171516, 0x13141213, 0x10110F10, 0x0D0E0C0D,
                                            0x0A0B090A, 0x07080607, 0x04050304, 0x01020001);
    // The lane's bits 10, 4, 22 and 16 on, in each of a quad's two lanes.
    const __m512i fields = _mm512_set1_epi64(0x3036242A1016040A);
    const __m512i words = _mm512_maskz_permutexvar_epi8(kEveryByte, groups, V::Load(in));
    const __m512i characters = _mm512_maskz_permutexvar_epi8(
        kEveryByte, _mm512_maskz_multishift_epi64_epi8(kEveryByte, fields, words), V::Load(kAlphabet));
    V::Store(out, characters);
    if (left <= 64) {
      // CR LF and the characters from the break on in one store: each byte
      // takes the character two before it (the index wraps at 64).
      const __m512i from = _mm512_add_epi8(V::Load(kPositions), _mm512_set1_epi8(static_cast<char>(left - 2)));
      const __m512i rest = _mm512_maskz_permutexvar_epi8(kEveryByte, from, characters);
      // (CR LF as the first 16-bit word: a 32-bit mask, which 32-bit code
      // also keeps in one register.)
      V::Store(out + left, _mm512_mask_mov_epi16(rest, _cvtu32_mask32(1), _mm512_set1_epi16(0x0A0D)));
    }
  }
};

#endif  // QV_X86_KERNELS

// ---- Loops ------------------------------------------------------------------

// The blocks a call encodes: whole blocks of groups whose loads lie in the
// input, while the room left before each holds two blocks and a line break
// (each block writes at most a block and a line break).
template <typename Block>
size_t EncodingBlocks(size_t groups, size_t count, size_t room) {
  constexpr size_t kChars = 4 * Block::kGroups;
  if (count < Block::kEncodeLoad || room < 2 * kChars + 2) return 0;
  return std::min({groups / Block::kGroups, (count - Block::kEncodeLoad) / (3 * Block::kGroups) + 1,
                   (room - 2 * kChars - 2) / (kChars + 2) + 1});
}

// One block at `in`, `out`, `left` characters before the line's break, each
// moved on past it. The lines are at least a block long, so the break
// falls into one block at most, which writes it.
template <typename Block, bool kAfterBlock>
void EncodeBlock(const uint8_t*& in, uint8_t*& out, size_t& left, size_t lineChars) {
  constexpr size_t kChars = 4 * Block::kGroups;
  Block::template Encode<kAfterBlock>(in, out, left);
  in += 3 * Block::kGroups;
  if (left > kChars) {
    out += kChars;
    left -= kChars;
    return;
  }
  out += kChars + 2;
  left += lineChars - kChars;
}

// Blocks one after the other, as if there were no line breaks; the first
// of a call reads nothing before `in`, the others may read the bytes of
// the block before.
template <typename Block>
size_t EncodeGroupsWith(const uint8_t* in, size_t groups, size_t count, size_t groupsPerLine, size_t& leftInLine,
                        uint8_t* out, size_t room, size_t& written) {
  if (groupsPerLine < Block::kGroups) return 0;
  const size_t blocks = EncodingBlocks<Block>(groups, count, room);
  if (blocks == 0) return 0;
  const size_t lineChars = 4 * groupsPerLine;
  size_t left = 4 * leftInLine;  // characters before the line's break
  uint8_t* const start = out;
  EncodeBlock<Block, false>(in, out, left, lineChars);
  for (size_t b = 1; b < blocks; ++b) EncodeBlock<Block, true>(in, out, left, lineChars);
  leftInLine = left / 4;
  written = static_cast<size_t>(out - start);
  return blocks * Block::kGroups;
}

// The length of the line break at in[at] that the loop splices out of a
// block: CR LF or LF, else 0.
template <typename Char>
size_t LineBreakAt(const Char* in, size_t at) {
  if (in[at] == '\n') return 1;
  return in[at] == '\r' && in[at + 1] == '\n' ? 2 : 0;
}

template <typename Block, typename Char>
size_t DecodeBlocksWith(const Char* in, size_t count, size_t i, uint8_t* out, size_t& pos) {
  constexpr size_t kChars = 4 * Block::kGroups;
  while (count - i >= Block::kDecodeReach) {
    const uint64_t outside = Block::Classify(in + i);
    if (outside == 0) {
      Block::Decode(in + i, out + pos);
      i += kChars;
      pos += 3 * Block::kGroups;
      continue;
    }
    const size_t at = static_cast<size_t>(std::countr_zero(outside));
    // A line break between groups, with alphabet characters on to the end
    // of the block (the line's rest, or the next line's start): decoded
    // as a block without it.
    if (at % 4 == 0 && count - i >= Block::kDecodeReach + 2) {
      const size_t width = LineBreakAt(in + i, at);
      if (width != 0 && Block::DecodeSpliced(in + i, at, width, out + pos) == 0) {
        i += kChars + width;
        pos += 3 * Block::kGroups;
        continue;
      }
    }
    // The groups before the first character outside the alphabet; a group
    // that holds one is the coder's, and so is anything but white space.
    Block::Decode(in + i, out + pos);
    const size_t groups = at / 4;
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

#if QV_X86_KERNELS
QV_KERNEL_SSSE3 QV_FLATTEN size_t EncodeGroupsSsse3(const uint8_t* in, size_t groups, size_t count,
                                                    size_t groupsPerLine, size_t& leftInLine, uint8_t* out,
                                                    size_t room, size_t& written) {
  return EncodeGroupsWith<Ssse3Block>(in, groups, count, groupsPerLine, leftInLine, out, room, written);
}
QV_KERNEL_AVX2 QV_FLATTEN size_t EncodeGroupsAvx2(const uint8_t* in, size_t groups, size_t count,
                                                  size_t groupsPerLine, size_t& leftInLine, uint8_t* out, size_t room,
                                                  size_t& written) {
  return EncodeGroupsWith<Avx2Block>(in, groups, count, groupsPerLine, leftInLine, out, room, written);
}
QV_KERNEL_AVX512 QV_FLATTEN size_t EncodeGroupsAvx512(const uint8_t* in, size_t groups, size_t count,
                                                      size_t groupsPerLine, size_t& leftInLine, uint8_t* out,
                                                      size_t room, size_t& written) {
  return EncodeGroupsWith<Avx512Block>(in, groups, count, groupsPerLine, leftInLine, out, room, written);
}
QV_KERNEL_AVX512VBMI QV_FLATTEN size_t EncodeGroupsAvx512Vbmi(const uint8_t* in, size_t groups, size_t count,
                                                              size_t groupsPerLine, size_t& leftInLine, uint8_t* out,
                                                              size_t room, size_t& written) {
  return EncodeGroupsWith<Avx512VbmiBlock>(in, groups, count, groupsPerLine, leftInLine, out, room, written);
}
// The decoding entries take the text as bytes or as UTF-16 units.
template <typename Char>
QV_KERNEL_SSSE3 QV_FLATTEN size_t DecodeBlocksSsse3(const Char* in, size_t count, size_t i, uint8_t* out,
                                                    size_t& pos) {
  return DecodeBlocksWith<Ssse3Block>(in, count, i, out, pos);
}
template <typename Char>
QV_KERNEL_AVX2 QV_FLATTEN size_t DecodeBlocksAvx2(const Char* in, size_t count, size_t i, uint8_t* out,
                                                  size_t& pos) {
  return DecodeBlocksWith<Avx2Block>(in, count, i, out, pos);
}
template <typename Char>
QV_KERNEL_AVX512 QV_FLATTEN size_t DecodeBlocksAvx512(const Char* in, size_t count, size_t i, uint8_t* out,
                                                      size_t& pos) {
  return DecodeBlocksWith<Avx512Block>(in, count, i, out, pos);
}
#endif

// SSE2 has no byte shuffle: below SSSE3 the entries are null, and the
// coder's word paths take the whole input.
constexpr auto kGroupEncoders = LevelTable<GroupEncoder>()
#if QV_X86_KERNELS
                                    .With(VectorLevel::kSsse3, EncodeGroupsSsse3)
                                    .With(VectorLevel::kAvx2, EncodeGroupsAvx2)
                                    .With(VectorLevel::kAvx512, EncodeGroupsAvx512)
                                    .With(VectorLevel::kAvx512Vbmi, EncodeGroupsAvx512Vbmi)
#endif
    ;
template <typename Char>
constexpr auto kBlockDecoders =
    LevelTable<size_t (*)(const Char*, size_t, size_t, uint8_t*, size_t&)>()
#if QV_X86_KERNELS
        .With(VectorLevel::kSsse3, DecodeBlocksSsse3<Char>)
        .With(VectorLevel::kAvx2, DecodeBlocksAvx2<Char>)
        .With(VectorLevel::kAvx512, DecodeBlocksAvx512<Char>)
#endif
    ;

template <typename Char>
size_t DecodeBlocksOf(const Char* in, size_t count, size_t i, uint8_t* out, size_t& pos) {
  const auto decode = kBlockDecoders<Char>.Active();
  return decode ? decode(in, count, i, out, pos) : i;
}

}  // namespace

size_t EncodeGroups(const uint8_t* in, size_t groups, size_t count, size_t groupsPerLine, size_t& leftInLine,
                    uint8_t* out, size_t room, size_t& written) {
  written = 0;
  const GroupEncoder encode = kGroupEncoders.Active();
  return encode ? encode(in, groups, count, groupsPerLine, leftInLine, out, room, written) : 0;
}

size_t DecodeBlocks(const uint8_t* in, size_t count, size_t i, uint8_t* out, size_t& pos) {
  return DecodeBlocksOf(in, count, i, out, pos);
}

size_t DecodeBlocks(const char16_t* in, size_t count, size_t i, uint8_t* out, size_t& pos) {
  return DecodeBlocksOf(in, count, i, out, pos);
}

bool HasDecodingBlocks() { return kBlockDecoders<uint8_t>.Active() != nullptr; }

}  // namespace base64kernels
