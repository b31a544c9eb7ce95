// Utf8Blocks: the block types of the UTF-8 routes, one per vector level,
// over which the loops of Utf8Loops.h are written once. WordBlock (every
// CPU) and Sse2Block widen and narrow ASCII a block at a time; from SSSE3 up
// a block transcodes every character.
//
// From SSSE3 up, the characters that are not ASCII are transcoded a block
// at a time too (Ssse3Block and up): byte shuffles (pshufb) gather the
// bytes of each character, or the units of a block of characters, from
// lookup tables indexed by bit masks. A decoding block first checks that
// its bytes are whole characters of the one- to three-byte forms that
// EncodingUtf8 accepts and takes only the ones before the first that is
// not; that character (invalid, or a four-byte sequence) is then left to
// the per-character code, so any input gives exactly the plain path's
// units. An encoding block that holds a surrogate is likewise left to
// the per-unit code, which joins a high and a low surrogate (the low one
// perhaps in the next block) into one four-byte sequence and writes a lone
// one as its own three bytes.
//
// Part of Utf8FastPath.cpp, which alone includes it (through Utf8Loops.h):
// everything here is internal to that file.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "charset/Utf8BlockParts.h"
#include "core/VectorLevel.h"

// Words are read and written as they lie in memory.
static_assert(std::endian::native == std::endian::little, "UTF-8 words are read as little-endian");

namespace {

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

uint64_t Load64(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

uint32_t Load32(const uint8_t* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// What a transcoding block's Encode did: encoded units that were all ASCII
// or not, or nothing, because a surrogate among them may be part of a pair.
enum class Encoded { kAscii, kMixed, kSurrogate };

// A block type: Widen(at, out) widens the ASCII prefix of the kBlock bytes
// at `at` (at[0] < 0x80), writing 2 * kBlock bytes at `out`; Narrow(at,
// out) narrows the ASCII prefix of the kBlock units at `at` (at[0..1] below
// 0x80), writing kBlock bytes at `out`. Both return the prefix length.
// First is the block type an ASCII run starts with.
struct WordBlock {
  static constexpr uint32_t kBlock = 8;
  static constexpr bool kTranscodes = false;
  using First = WordBlock;

  static uint32_t Widen(const uint8_t* at, uint8_t* out) {
    for (uint32_t i = 0; i < kBlock; ++i) {
      out[2 * i] = at[i];
      out[2 * i + 1] = 0;
    }
    const uint64_t high = Load64(at) & 0x8080808080808080ull;
    return high == 0 ? kBlock : static_cast<uint32_t>(__builtin_ctzll(high)) / 8;
  }

  static uint32_t Narrow(const uint8_t* at, uint8_t* out) {
    uint32_t i = 0;
    while (i < kBlock && at[2 * i + 1] == 0 && at[2 * i] < 0x80) {
      out[i] = at[2 * i];
      ++i;
    }
    return i;
  }
};

#if QV_X86_KERNELS
// The mask of the 16 units in `first` and `second` that are above 0x7F, one
// bit per unit.
QV_KERNEL_SSE2 uint32_t NonAsciiUnits16(__m128i first, __m128i second) {
  const __m128i limit = _mm_set1_epi16(0x7F);
  // Units above 0x7F as signed numbers: the ones above 0x7FFF are negative,
  // so they are found as "less than 0" too.
  const __m128i zero = _mm_setzero_si128();
  const __m128i above1 = _mm_or_si128(_mm_cmpgt_epi16(first, limit), _mm_cmplt_epi16(first, zero));
  const __m128i above2 = _mm_or_si128(_mm_cmpgt_epi16(second, limit), _mm_cmplt_epi16(second, zero));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(above1, above2)));
}

struct Sse2Block {
  static constexpr uint32_t kBlock = 16;
  static constexpr bool kTranscodes = false;
  using First = Sse2Block;

  QV_KERNEL_SSE2 static uint32_t Widen(const uint8_t* at, uint8_t* out) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(bytes, zero));
    const auto high = static_cast<uint32_t>(_mm_movemask_epi8(bytes));
    return high == 0 ? kBlock : static_cast<uint32_t>(__builtin_ctz(high));
  }

  QV_KERNEL_SSE2 static uint32_t Narrow(const uint8_t* at, uint8_t* out) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(first, second));
    const uint32_t high = NonAsciiUnits16(first, second);
    return high == 0 ? kBlock : static_cast<uint32_t>(__builtin_ctz(high));
  }
};

// A transcoding block: besides the ASCII blocks of its base, and
// WidenWhole / NarrowWhole, which widen or narrow kWhole bytes or units as
// Widen and Narrow do and say whether they were all ASCII,
// Decode(at, out) decodes the whole characters at the start of the
// kDecodeBytes bytes at `at` (see WholeCharacters), writing up to
// 2 * kDecodeBytes bytes at `out`; it returns the bytes it took (0: none;
// all of them only when they are all ASCII) and moves `out` past the
// units. Encode(at, out) encodes the kEncodeUnits
// units at `at`, writing up to 3 * kEncodeUnits + 4 bytes at `out`, moves
// `out` past their bytes, and says whether they were all ASCII; when one
// of them is a surrogate it writes nothing and says so (the per-unit
// code then joins the pair).
//
// Decoding computes, at every byte, the unit of a character that would end
// there: the byte itself when it is ASCII; otherwise the low six bits of
// the byte, the bits of the byte before it (a two-byte lead, whose bit 5 is
// clear, or the middle of a three-byte form), and the lead's four bits two
// bytes back when the byte before is a continuation byte. The units at the
// last bytes of the characters are then packed together. Bytes before the
// block are never needed: a block starts where a character does. A block
// is two vectors: the next block starts where this one stops, which the
// processor learns only at the end of the checks, so each step should
// cover as much as it can.
//
// Encoding puts each unit's one to three bytes in a 32-bit lane and packs
// the lanes' bytes together, four lanes at a time; when no unit needs three
// bytes, each one's bytes stay in its 16-bit lane and eight are packed at
// once.
struct Ssse3Block : Sse2Block {
  static constexpr bool kTranscodes = true;
  static constexpr uint32_t kDecodeBytes = 32;
  static constexpr uint32_t kEncodeUnits = 8;
  static constexpr uint32_t kWhole = kBlock;

  QV_KERNEL_SSSE3 static bool WidenWhole(const uint8_t* at, uint8_t* out) { return Widen(at, out) == kBlock; }
  QV_KERNEL_SSSE3 static bool NarrowWhole(const uint8_t* at, uint8_t* out) { return Narrow(at, out) == kBlock; }

  QV_KERNEL_SSSE3 static uint32_t Decode(const uint8_t* at, uint8_t*& out) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
    return DecodeVectors<__m128i>(at, out, Joined<uint32_t>(MasksOf(first), MasksOf(second), 16));
  }

  QV_KERNEL_SSSE3 static Encoded Encode(const uint8_t* at, uint8_t*& out) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i zero = _mm_setzero_si128();
    const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))), zero);
    const __m128i top5 = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xF800)));
    const __m128i two = _mm_cmpeq_epi16(top5, zero);
    const uint32_t above = ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(ascii, two))) & 0xFFFF;
    // Taken here, while the top bits are at hand: the 3-byte path then keeps
    // its constants in registers.
    const uint32_t surrogates = Surrogates(top5);
    if (above == 0) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
      out += kEncodeUnits;
      return Encoded::kAscii;
    }
    const __m128i lead = Select(two, _mm_or_si128(_mm_srli_epi16(units, 6), _mm_set1_epi16(0xC0)),
                                _mm_or_si128(_mm_srli_epi16(units, 12), _mm_set1_epi16(0xE0)));
    const __m128i first = Select(ascii, units, lead);
    const __m128i second = _mm_or_si128(_mm_and_si128(Select(two, units, _mm_srli_epi16(units, 6)), _mm_set1_epi16(0x3F)),
                                        _mm_set1_epi16(0x80));
    const __m128i third = _mm_or_si128(_mm_and_si128(units, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
    const __m128i pairs = _mm_or_si128(first, _mm_slli_epi16(second, 8));
    if ((above & 0xFF00) == 0) {  // one or two bytes each: one shuffle for all
      StoreGathered(out, pairs, kGather.pairs, above);
      return Encoded::kMixed;
    }
    if (surrogates != 0) [[unlikely]] return Encoded::kSurrogate;
    const uint32_t index = CharIndexes(Bits(ascii), Bits(two));
    StoreGathered(out, _mm_unpacklo_epi16(pairs, third), kGather.chars, index & 0xFF);
    StoreGathered(out, _mm_unpackhi_epi16(pairs, third), kGather.chars, index >> 8 & 0xFF);
    return Encoded::kMixed;
  }
};

// The AVX2 blocks: the same steps on 64 bytes or 16 units. The byte
// shuffles and unpacks work within 128-bit lanes, so the lanes' results
// are stored one after the other.
struct Avx2Block {
  static constexpr uint32_t kBlock = 32;
  static constexpr bool kTranscodes = true;
  static constexpr uint32_t kDecodeBytes = 64;
  static constexpr uint32_t kEncodeUnits = 16;
  static constexpr uint32_t kWhole = kBlock;
  using First = Sse2Block;

  QV_KERNEL_AVX2 static bool WidenWhole(const uint8_t* at, uint8_t* out) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1)));
    return _mm256_movemask_epi8(bytes) == 0;
  }

  QV_KERNEL_AVX2 static bool NarrowWhole(const uint8_t* at, uint8_t* out) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
    return _mm256_testz_si256(_mm256_or_si256(first, second), _mm256_set1_epi16(static_cast<short>(0xFF80))) != 0;
  }
  QV_KERNEL_AVX2 static uint32_t Widen(const uint8_t* at, uint8_t* out) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1)));
    const auto high = static_cast<uint32_t>(_mm256_movemask_epi8(bytes));
    return high == 0 ? kBlock : static_cast<uint32_t>(__builtin_ctz(high));
  }

  QV_KERNEL_AVX2 static uint32_t Narrow(const uint8_t* at, uint8_t* out) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    // The pack works within 128-bit lanes: the permute puts the lanes in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
    // Units above 0x7F: any of bits 7-15 set (the saturating pack folds
    // them into bytes, so they are tested on the units).
    const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF80));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ascii1 = _mm256_cmpeq_epi16(_mm256_and_si256(first, high), zero);
    const __m256i ascii2 = _mm256_cmpeq_epi16(_mm256_and_si256(second, high), zero);
    const __m256i ascii = _mm256_permute4x64_epi64(_mm256_packs_epi16(ascii1, ascii2), 0xD8);
    const auto above = ~static_cast<uint32_t>(_mm256_movemask_epi8(ascii));
    return above == 0 ? kBlock : static_cast<uint32_t>(__builtin_ctz(above));
  }

  QV_KERNEL_AVX2 static uint32_t Decode(const uint8_t* at, uint8_t*& out) {
    return DecodeVectors<__m256i>(at, out, Joined<uint64_t>(MasksOf(Load256(at)), MasksOf(Load256(at + 32)), 32));
  }

  QV_KERNEL_AVX2 static Encoded Encode(const uint8_t* at, uint8_t*& out) {
    const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ascii =
        _mm256_cmpeq_epi16(_mm256_and_si256(units, _mm256_set1_epi16(static_cast<short>(0xFF80))), zero);
    const __m256i top5 = _mm256_and_si256(units, _mm256_set1_epi16(static_cast<short>(0xF800)));
    const __m256i two = _mm256_cmpeq_epi16(top5, zero);
    // Two bits per unit.
    const uint32_t asciiBits = Bits(ascii);
    const uint32_t twoBits = Bits(two);
    const uint32_t surrogates = Surrogates(top5);
    if (asciiBits == 0xFFFFFFFF) {
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(units, units), 0x08);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
      out += kEncodeUnits;
      return Encoded::kAscii;
    }
    const __m256i lead = Select(two, _mm256_or_si256(_mm256_srli_epi16(units, 6), _mm256_set1_epi16(0xC0)),
                                _mm256_or_si256(_mm256_srli_epi16(units, 12), _mm256_set1_epi16(0xE0)));
    const __m256i first = Select(ascii, units, lead);
    const __m256i second = _mm256_or_si256(
        _mm256_and_si256(Select(two, units, _mm256_srli_epi16(units, 6)), _mm256_set1_epi16(0x3F)), _mm256_set1_epi16(0x80));
    const __m256i third = _mm256_or_si256(_mm256_and_si256(units, _mm256_set1_epi16(0x3F)), _mm256_set1_epi16(0x80));
    const __m256i pairs = _mm256_or_si256(first, _mm256_slli_epi16(second, 8));
    if (twoBits == 0xFFFFFFFF) {  // one or two bytes each: one shuffle per lane
      // Per lane: bits 0-7 units above 0x7F (and again in bits 8-15).
      const uint32_t above = ~Bits(_mm256_packs_epi16(ascii, ascii));
      StoreGathered(out, _mm256_castsi256_si128(pairs), kGather.pairs, above & 0xFF);
      StoreGathered(out, _mm256_extracti128_si256(pairs, 1), kGather.pairs, above >> 16 & 0xFF);
      return Encoded::kMixed;
    }
    if (surrogates != 0) [[unlikely]] return Encoded::kSurrogate;
    // The same steps for every block with three-byte units, even one of
    // them alone: in Japanese text a branch on whether all of them are
    // (the same shuffle for all, no table) goes wrong every few blocks, and
    // costs more than the tables' loads save.
    const uint32_t index = CharIndexes(asciiBits, twoBits);
    const __m256i chars1 = _mm256_unpacklo_epi16(pairs, third);  // units 0-3 and 8-11
    const __m256i chars2 = _mm256_unpackhi_epi16(pairs, third);  // 4-7 and 12-15
    StoreGathered(out, _mm256_castsi256_si128(chars1), kGather.chars, index & 0xFF);
    StoreGathered(out, _mm256_castsi256_si128(chars2), kGather.chars, index >> 8 & 0xFF);
    StoreGathered(out, _mm256_extracti128_si256(chars1, 1), kGather.chars, index >> 16 & 0xFF);
    StoreGathered(out, _mm256_extracti128_si256(chars2, 1), kGather.chars, index >> 24);
    return Encoded::kMixed;
  }
};

// The AVX-512 (F, BW, VL) blocks: the ASCII runs in 64-byte vectors, and
// the decoding block's masks straight from comparisons into mask
// registers; the rest as AVX2 does it.
struct Avx512Block : Avx2Block {
  static constexpr uint32_t kWhole = 64;

  // NOTE: halves are loaded from memory rather than extracted from a
  // 512-bit vector, and the permute is the zero-masked form: GCC 12's
  // extract and unmasked permute start from an "undefined" vector that
  // -Wmaybe-uninitialized reports in the 32-bit build.
  QV_KERNEL_AVX512 static bool WidenWhole(const uint8_t* at, uint8_t* out) {
    const __m512i bytes = _mm512_loadu_si512(at);
    _mm512_storeu_si512(out, _mm512_cvtepu8_epi16(Load256(at)));
    _mm512_storeu_si512(out + 64, _mm512_cvtepu8_epi16(Load256(at + 32)));
    return _mm512_movepi8_mask(bytes) == 0;
  }

  QV_KERNEL_AVX512 static bool NarrowWhole(const uint8_t* at, uint8_t* out) {
    const __m512i first = _mm512_loadu_si512(at);
    const __m512i second = _mm512_loadu_si512(at + 64);
    // The pack works within 128-bit lanes: the permute puts the lanes' halves in order.
    const __m512i order = _mm512_set_epi64(7, 5, 3, 1, 6, 4, 2, 0);
    _mm512_storeu_si512(out, _mm512_maskz_permutexvar_epi64(0xFF, order, _mm512_packus_epi16(first, second)));
    return _mm512_test_epi16_mask(_mm512_or_si512(first, second), _mm512_set1_epi16(static_cast<short>(0xFF80))) == 0;
  }

  QV_KERNEL_AVX512 static uint32_t Decode(const uint8_t* at, uint8_t*& out) {
    const __m512i bytes = _mm512_loadu_si512(at);
    const ByteMasks<uint64_t> masks = {
        _mm512_movepi8_mask(bytes),
        _mm512_cmplt_epi8_mask(bytes, _mm512_set1_epi8(-64)),
        _mm512_cmpgt_epi8_mask(bytes, _mm512_set1_epi8(-63)),
        _mm512_cmpgt_epi8_mask(bytes, _mm512_set1_epi8(-33)),
        _mm512_cmpgt_epi8_mask(bytes, _mm512_set1_epi8(-17)),
        _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(-32)),
        _mm512_cmplt_epi8_mask(bytes, _mm512_set1_epi8(-96)),
    };
    return DecodeVectors<__m256i>(at, out, masks);
  }
};
#endif

}  // namespace
