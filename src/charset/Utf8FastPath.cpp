#include "charset/Utf8FastPath.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "charset/EncodingUtf8.h"
#include "charset/Surrogates.h"
#include "core/OutputCursor.h"
#include "core/VectorLevel.h"

#if QV_X86_KERNELS
#include <immintrin.h>
#endif

// Text that mixes ASCII with other characters (accented European words,
// Japanese with spaces and digits) changes character width every few bytes.
// A branch per width is predicted well only while the width stays the same,
// so the ASCII bytes are not taken one by one: a block of 32 (AVX2), 16
// (SSE2) or 8 bytes is widened or narrowed at once, and only its ASCII prefix, found by
// counting trailing zeros of the block's non-ASCII mask, counts. The
// character that ends the prefix is then converted on its own, and so are
// the non-ASCII characters after it, as long as they follow each other.
//
// From SSSE3 up, the characters that are not ASCII are transcoded a block
// at a time too (TranscodingBlock below): byte shuffles (pshufb) gather the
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
// The loops are written once, as templates over the block (a struct with
// kBlock and the two prefix functions, and for the transcoding levels
// Decode and Encode), and compiled into one entry per vector level
// (core/VectorLevel.h).
//
// NOTE: a block store writes up to a whole block of output beyond what
// counts; the callers claim room for that (at most 2 output bytes per input
// byte when decoding; when encoding, kEncodeScratch bytes beyond 3 per
// unit).

// Words are read and written as they lie in memory.
static_assert(std::endian::native == std::endian::little, "UTF-8 words are read as little-endian");

namespace {

// Input taken per claim of output room: a claim covers the most that much
// input can give, so the loops inside check no room.
constexpr ptrdiff_t kBytesPerClaim = 8192;
constexpr ptrdiff_t kUnitsPerClaim = 5461;
// The most that decoding writes beyond twice its input: a four-byte
// sequence that starts at the last byte of a claim's input writes its
// pair, four bytes, for that one byte.
constexpr uint32_t kPairBeyondStop = 2;
// Room beyond 3 bytes per unit that an encoding claim adds: the last
// 16-byte store of a transcoding block (which counts at least 4 of them)
// and the last 4-byte store of StoreThreeBytes.
constexpr uint32_t kEncodeScratch = 16;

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

// The tables of the transcoding blocks.
//
// Each is a shuffle that packs bytes at the front of a vector (the rest
// zero) and the count of those bytes, for an 8-bit index:
//   units[mask]: the 16-bit lanes whose bits are set;
//   pairs[mask]: the low byte of every 16-bit lane, and the high one where
//     the lane's bit is set (1- and 2-byte characters, one per lane);
//   chars[index]: the 1-3 low bytes of each of four 32-bit lanes, one
//     character per lane: bit i of the index says lane i's unit is above
//     0x7F, and bit i + 4 that it is above 0x7FF.
struct alignas(16) Shuffle {
  uint8_t bytes[16];
};

struct GatherTable {
  Shuffle shuffles[256];
  uint8_t counts[256];
};

struct GatherTables {
  GatherTable units;
  GatherTable pairs;
  GatherTable chars;
};

// A table over lanes of `width` bytes, of which lane i of index `index`
// keeps the first take(index, i).
template <typename Take>
constexpr GatherTable MakeGatherTable(uint32_t width, Take take) {
  GatherTable t{};
  for (uint32_t index = 0; index < 256; ++index) {
    uint32_t next = 0;
    for (uint32_t lane = 0; lane < 16 / width; ++lane) {
      for (uint32_t i = 0; i < take(index, lane); ++i) {
        t.shuffles[index].bytes[next++] = static_cast<uint8_t>(width * lane + i);
      }
    }
    t.counts[index] = static_cast<uint8_t>(next);
    while (next < 16) t.shuffles[index].bytes[next++] = 0x80;
  }
  return t;
}

constexpr GatherTables MakeGatherTables() {
  return {
      MakeGatherTable(2, [](uint32_t mask, uint32_t lane) { return 2 * (mask >> lane & 1); }),
      MakeGatherTable(2, [](uint32_t mask, uint32_t lane) { return 1 + (mask >> lane & 1); }),
      MakeGatherTable(4, [](uint32_t index, uint32_t lane) {
        return 1 + (index >> lane & 1) + (index >> (lane + 4) & 1);
      }),
  };
}

constexpr GatherTables kGather = MakeGatherTables();

// One bit per byte of a decoding block (signed comparisons: 80-BF are the
// lowest bytes, ASCII the highest).
template <typename Mask>
struct ByteMasks {
  Mask nonAscii;  // 80-FF
  Mask cont;      // 80-BF
  Mask aboveC1;   // C2-FF, and ASCII
  Mask aboveDF;   // E0-FF, and ASCII
  Mask aboveEF;   // F0-FF, and ASCII
  Mask e0;        // E0
  Mask belowA0;   // 80-9F
};

template <typename Mask>
uint32_t HighestBit(Mask mask) {
  return static_cast<uint32_t>(8 * sizeof(Mask) - 1 - std::countl_zero(mask));
}

// How many bytes at the start of a decoding block of kWidth bytes (the
// first where a character starts) are whole characters of the forms
// EncodingUtf8 decodes, and in `ends` the bit of each one's last byte. 0
// when the first character is not such a one (or does not end in the
// block): the per-character code takes it.
//
// A lead byte says where continuation bytes must be; where those are and
// where the continuation bytes are must agree, and the bytes that no form
// has (C0, C1, F0-FF, an overlong E0) are faults too. Only the characters
// before the first fault are taken, and the last one that starts in the
// block is left (it may go on past the block).
template <typename Mask, uint32_t kWidth>
uint32_t WholeCharacters(const ByteMasks<Mask>& m, Mask& ends) {
  constexpr Mask kAll = kWidth == 8 * sizeof(Mask) ? ~Mask{0} : (Mask{1} << kWidth) - 1;
  const Mask starts = ~m.cont & kAll;
  const Mask bounds = starts & ~Mask{1};
  if (bounds == 0) return 0;
  // The next block starts where this one stops, so the stop is found from
  // the starts alone, and the check of the bytes before it is a branch
  // that goes the same way in valid text: the processor then need not wait
  // for the check before it reads the next block.
  uint32_t taken = HighestBit(bounds);
  const Mask lead2 = m.nonAscii & m.aboveC1 & ~m.aboveDF;
  const Mask lead3 = m.nonAscii & m.aboveDF & ~m.aboveEF;
  const Mask bad = (m.nonAscii & ~m.cont & ~m.aboveC1) | (m.nonAscii & m.aboveEF) | (m.e0 << 1 & m.belowA0);
  const Mask expected = ((lead2 | lead3) << 1 | lead3 << 2) & kAll;
  const Mask faults = (m.cont ^ expected) | bad;
  // Bits 0 to `taken`; Mask{2} << 63 wraps to 0, and 0 - 1 is all bits.
  if ((faults & ((Mask{2} << taken) - 1)) != 0) [[unlikely]] {
    // The bits below the first fault; a start there has whole characters
    // before it.
    const Mask clean = (faults & (Mask{0} - faults)) - 1;
    if ((bounds & clean) == 0) return 0;
    taken = HighestBit(bounds & clean);
  }
  ends = starts >> 1 & ((Mask{1} << taken) - 1);
  return taken;
}

// The index of kGather.chars for the four units at lane `first` of
// `above`, which has a bit per unit above 0x7F in bits 0-7 and one per unit
// above 0x7FF in bits 8-15.
uint32_t CharIndex(uint32_t above, uint32_t first) {
  return (above >> first & 0x0F) | (above >> (first + 4) & 0xF0);
}

QV_KERNEL_AVX2 __m256i Load256(const uint8_t* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); }

// The top bit of each byte.
QV_KERNEL_SSE2 uint32_t Bits(__m128i v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }
QV_KERNEL_AVX2 uint32_t Bits(__m256i v) { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }

QV_KERNEL_SSSE3 __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
QV_KERNEL_AVX2 __m256i Select(__m256i mask, __m256i yes, __m256i no) { return _mm256_blendv_epi8(no, yes, mask); }

// Stores the bytes of `vector` that kGather's `table` keeps for `index`
// at `out`, writing 16 bytes, and moves `out` past them.
QV_KERNEL_SSSE3 void StoreGathered(uint8_t*& out, __m128i vector, const GatherTable& table, uint32_t index) {
  const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(table.shuffles[index].bytes));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(vector, shuffle));
  out += table.counts[index];
}

// The masks of one vector's bytes.
QV_KERNEL_SSSE3 ByteMasks<uint32_t> MasksOf(__m128i bytes) {
  return {
      Bits(bytes),
      Bits(_mm_cmplt_epi8(bytes, _mm_set1_epi8(-64))),
      Bits(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(-63))),
      Bits(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(-33))),
      Bits(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(-17))),
      Bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(-32))),
      Bits(_mm_cmplt_epi8(bytes, _mm_set1_epi8(-96))),
  };
}

QV_KERNEL_AVX2 ByteMasks<uint32_t> MasksOf(__m256i bytes) {
  return {
      Bits(bytes),
      Bits(_mm256_cmpgt_epi8(_mm256_set1_epi8(-64), bytes)),
      Bits(_mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(-63))),
      Bits(_mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(-33))),
      Bits(_mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(-17))),
      Bits(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(-32))),
      Bits(_mm256_cmpgt_epi8(_mm256_set1_epi8(-96), bytes)),
  };
}

// The masks of two vectors' bytes, `second` from bit `shift` on.
template <typename Mask>
ByteMasks<Mask> Joined(const ByteMasks<uint32_t>& first, const ByteMasks<uint32_t>& second, uint32_t shift) {
  auto join = [shift](uint32_t low, uint32_t high) { return Mask{low} | Mask{high} << shift; };
  return {join(first.nonAscii, second.nonAscii), join(first.cont, second.cont),
          join(first.aboveC1, second.aboveC1),   join(first.aboveDF, second.aboveDF),
          join(first.aboveEF, second.aboveEF),   join(first.e0, second.e0),
          join(first.belowA0, second.belowA0)};
}

// Stores the units of the characters that end at the bytes of `bytes`
// whose bits are set in `ends` (see the block's comment); prev1 and prev2
// are the bytes one and two places before each.
QV_KERNEL_SSSE3 void StoreEndingUnits(uint8_t*& out, __m128i bytes, __m128i prev1, __m128i prev2, uint32_t ends) {
  const __m128i ascii = _mm_cmpgt_epi8(bytes, _mm_set1_epi8(-1));
  const __m128i low = Select(ascii, bytes,
                             _mm_or_si128(_mm_and_si128(bytes, _mm_set1_epi8(0x3F)),
                                          _mm_and_si128(_mm_slli_epi16(prev1, 6), _mm_set1_epi8(-64))));
  const __m128i afterCont = _mm_cmplt_epi8(prev1, _mm_set1_epi8(-64));
  const __m128i leadBits = _mm_and_si128(afterCont, _mm_and_si128(_mm_slli_epi16(prev2, 4), _mm_set1_epi8(-16)));
  const __m128i high =
      _mm_andnot_si128(ascii, _mm_or_si128(_mm_and_si128(_mm_srli_epi16(prev1, 2), _mm_set1_epi8(0x0F)), leadBits));
  StoreGathered(out, _mm_unpacklo_epi8(low, high), kGather.units, ends & 0xFF);
  StoreGathered(out, _mm_unpackhi_epi8(low, high), kGather.units, ends >> 8 & 0xFF);
}

QV_KERNEL_AVX2 void StoreEndingUnits(uint8_t*& out, __m256i bytes, __m256i prev1, __m256i prev2, uint32_t ends) {
  const __m256i ascii = _mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(-1));
  const __m256i low = Select(ascii, bytes,
                             _mm256_or_si256(_mm256_and_si256(bytes, _mm256_set1_epi8(0x3F)),
                                             _mm256_and_si256(_mm256_slli_epi16(prev1, 6), _mm256_set1_epi8(-64))));
  const __m256i afterCont = _mm256_cmpgt_epi8(_mm256_set1_epi8(-64), prev1);
  const __m256i leadBits =
      _mm256_and_si256(afterCont, _mm256_and_si256(_mm256_slli_epi16(prev2, 4), _mm256_set1_epi8(-16)));
  const __m256i high = _mm256_andnot_si256(
      ascii, _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(prev1, 2), _mm256_set1_epi8(0x0F)), leadBits));
  const __m256i units1 = _mm256_unpacklo_epi8(low, high);  // units of bytes 0-7 and 16-23
  const __m256i units2 = _mm256_unpackhi_epi8(low, high);  // 8-15 and 24-31
  StoreGathered(out, _mm256_castsi256_si128(units1), kGather.units, ends & 0xFF);
  StoreGathered(out, _mm256_castsi256_si128(units2), kGather.units, ends >> 8 & 0xFF);
  StoreGathered(out, _mm256_extracti128_si256(units1, 1), kGather.units, ends >> 16 & 0xFF);
  StoreGathered(out, _mm256_extracti128_si256(units2, 1), kGather.units, ends >> 24);
}

QV_KERNEL_SSE2 __m128i LoadVector(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// Widens the two vectors of bytes at `at` to units at `out`.
QV_KERNEL_SSE2 void WidenTwo(const uint8_t* at, uint8_t* out, const __m128i*) {
  const __m128i zero = _mm_setzero_si128();
  for (uint32_t i = 0; i < 2; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32 * i), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32 * i + 16), _mm_unpackhi_epi8(bytes, zero));
  }
}
QV_KERNEL_AVX2 void WidenTwo(const uint8_t* at, uint8_t* out, const __m256i*) {
  for (uint32_t i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * i), _mm256_cvtepu8_epi16(bytes));
  }
}

// StoreEndingUnits for the two vectors of bytes at `at`, the first at the
// start of a block: the bytes before it are zeros (an AVX2 vector's upper
// lane takes the end of the lower one); the second's are in the block.
QV_KERNEL_SSSE3 void StoreEndingUnitsOfTwo(uint8_t*& out, const uint8_t* at, uint64_t ends, const __m128i*) {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  StoreEndingUnits(out, first, _mm_slli_si128(first, 1), _mm_slli_si128(first, 2), static_cast<uint32_t>(ends));
  StoreEndingUnits(out, LoadVector(at + 16), LoadVector(at + 15), LoadVector(at + 14), static_cast<uint32_t>(ends >> 16));
}
QV_KERNEL_AVX2 void StoreEndingUnitsOfTwo(uint8_t*& out, const uint8_t* at, uint64_t ends, const __m256i*) {
  const __m256i first = Load256(at);
  const __m256i carried = _mm256_permute2x128_si256(first, first, 0x08);
  StoreEndingUnits(out, first, _mm256_alignr_epi8(first, carried, 15), _mm256_alignr_epi8(first, carried, 14),
                   static_cast<uint32_t>(ends));
  StoreEndingUnits(out, Load256(at + 32), Load256(at + 31), Load256(at + 30), static_cast<uint32_t>(ends >> 32));
}

// A bit mask that is not 0 when any unit is a surrogate (D800-DFFF), given
// the units' top five bits (units AND F800), which the encoding blocks have
// at hand.
QV_KERNEL_SSSE3 uint32_t Surrogates(__m128i top5) {
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(top5, _mm_set1_epi16(static_cast<short>(0xD800)))));
}
QV_KERNEL_AVX2 uint32_t Surrogates(__m256i top5) {
  return static_cast<uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi16(top5, _mm256_set1_epi16(static_cast<short>(0xD800)))));
}

// A decoding block of two vectors of type Vector at `at`, whose bytes'
// masks are `masks` (Decode's contract).
template <typename Vector, typename Mask>
uint32_t DecodeVectors(const uint8_t* at, uint8_t*& out, const ByteMasks<Mask>& masks) {
  constexpr uint32_t kBytes = 2 * sizeof(Vector);
  constexpr const Vector* kType = nullptr;
  if (masks.nonAscii == 0) {
    WidenTwo(at, out, kType);
    out += 2 * kBytes;
    return kBytes;
  }
  Mask ends = 0;
  const uint32_t taken = WholeCharacters<Mask, kBytes>(masks, ends);
  if (taken != 0) StoreEndingUnitsOfTwo(out, at, ends, kType);
  return taken;
}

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
    StoreGathered(out, _mm_unpacklo_epi16(pairs, third), kGather.chars, CharIndex(above, 0));
    StoreGathered(out, _mm_unpackhi_epi16(pairs, third), kGather.chars, CharIndex(above, 4));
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
    // Per lane: bits 0-7 units above 0x7F, 8-15 above 0x7FF.
    const uint32_t above = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(ascii, two)));
    const uint32_t surrogates = Surrogates(top5);
    if (above == 0) {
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
    if ((above & 0xFF00FF00) == 0) {  // one or two bytes each: one shuffle per lane
      StoreGathered(out, _mm256_castsi256_si128(pairs), kGather.pairs, above & 0xFF);
      StoreGathered(out, _mm256_extracti128_si256(pairs, 1), kGather.pairs, above >> 16 & 0xFF);
      return Encoded::kMixed;
    }
    if (surrogates != 0) [[unlikely]] return Encoded::kSurrogate;
    const __m256i chars1 = _mm256_unpacklo_epi16(pairs, third);  // units 0-3 and 8-11
    const __m256i chars2 = _mm256_unpackhi_epi16(pairs, third);  // 4-7 and 12-15
    if (above == 0xFFFFFFFF) {  // three bytes each (CJK): the same shuffle for all
      const __m256i shuffle = _mm256_broadcastsi128_si256(
          _mm_load_si128(reinterpret_cast<const __m128i*>(kGather.chars.shuffles[0xFF].bytes)));
      const __m256i packed1 = _mm256_shuffle_epi8(chars1, shuffle);
      const __m256i packed2 = _mm256_shuffle_epi8(chars2, shuffle);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_castsi256_si128(packed2));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(packed1, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 36), _mm256_extracti128_si256(packed2, 1));
      out += 48;
      return Encoded::kMixed;
    }
    StoreGathered(out, _mm256_castsi256_si128(chars1), kGather.chars, CharIndex(above, 0));
    StoreGathered(out, _mm256_castsi256_si128(chars2), kGather.chars, CharIndex(above, 4));
    StoreGathered(out, _mm256_extracti128_si256(chars1, 1), kGather.chars, CharIndex(above, 16));
    StoreGathered(out, _mm256_extracti128_si256(chars2, 1), kGather.chars, CharIndex(above, 20));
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

void StoreUnit(uint8_t* out, uint32_t unit) {
  out[0] = static_cast<uint8_t>(unit);
  out[1] = static_cast<uint8_t>(unit >> 8);
}

// Widens the ASCII run at `at` (at[0] < 0x80), block by block while the
// blocks are all ASCII; returns its length (at least 1). A run starts with
// a block of Block::First: in mixed text most runs are a word or two, which
// a narrower block serves better, and only a run that fills it goes on in
// the widest blocks.
template <typename Block>
uint32_t WidenAsciiRun(const uint8_t* at, const uint8_t* stop, uint8_t* out) {
  using First = typename Block::First;
  const uint8_t* p = at;
  bool whole = true;
  if (stop - p >= ptrdiff_t{First::kBlock}) {
    const uint32_t prefix = First::Widen(p, out);
    p += prefix;
    whole = prefix == First::kBlock;
  }
  while (whole && stop - p >= ptrdiff_t{Block::kBlock}) {
    const uint32_t prefix = Block::Widen(p, out + 2 * (p - at));
    p += prefix;
    whole = prefix == Block::kBlock;
  }
  if (p == at) {
    StoreUnit(out, at[0]);  // too near the end of the stretch for a block
    ++p;
  }
  return static_cast<uint32_t>(p - at);
}

// The two units of a four-byte sequence (`word`, as it lies in memory: the
// lead in bits 0-7) at `out`: the surrogate pair of the character, or false
// and nothing written when the bytes are not a character from U+10000 to
// U+10FFFF. The range check on the value rules out both the overlong forms
// (below 0x10000) and the leads beyond F4 along with F4 90 and up.
bool DecodeFourBytes(uint32_t word, uint8_t* out) {
  if ((word & 0xC0C0C0F8) != 0x808080F0) return false;
  const uint32_t value =
      (word & 0x07) << 18 | (word >> 8 & 0x3F) << 12 | (word >> 16 & 0x3F) << 6 | (word >> 24 & 0x3F);
  if (value - qv::utf16::kFirstSupplementary > 0x10FFFF - qv::utf16::kFirstSupplementary) return false;
  StoreUnit(out, qv::utf16::HighSurrogateOf(value));
  StoreUnit(out + 2, qv::utf16::LowSurrogateOf(value));
  return true;
}

// Decodes one character that does not start with an ASCII byte and moves
// `out` past its one or two units; returns the bytes it took, 0 (and
// nothing written) for a lead byte to skip on its own.
uint32_t DecodeMultiByte(const uint8_t* at, const uint8_t* end, uint8_t*& out) {
  const ptrdiff_t available = end - at;
  if (available >= 4) {
    // Three bytes in one test: a lead E0-EF and two continuation bytes, and
    // no overlong form (after E0 the second byte has bit 5 set).
    const uint32_t word = Load32(at);
    if ((word & 0xC0C0F0) == 0x8080E0 && (word & 0x200F) != 0) {
      StoreUnit(out, (word & 0x0F) << 12 | (word & 0x3F00) >> 2 | (word & 0x3F0000) >> 16);
      out += 2;
      return 3;
    }
  }
  const uint32_t lead = at[0];
  if ((lead & 0xF0) == 0xE0) {
    if (available < 3 || ((uint32_t{at[1]} << 8 | at[2]) & 0xC0C0) != 0x8080 || (lead == 0xE0 && at[1] < 0xA0)) {
      return 0;
    }
    StoreUnit(out, (lead & 0x0F) << 12 | (at[1] & 0x3Fu) << 6 | (at[2] & 0x3Fu));
    out += 2;
    return 3;
  }
  if (lead >= 0xC2 && lead <= 0xDF && available >= 2 && IsContinuation(at[1])) {
    StoreUnit(out, (lead & 0x1F) << 6 | (at[1] & 0x3Fu));
    out += 2;
    return 2;
  }
  if (lead >= 0xF0 && available >= 4 && DecodeFourBytes(Load32(at), out)) {
    out += 4;
    return 4;
  }
  return 0;
}

// The unit of a three-byte sequence whose lead byte is bits 0-7 of `bytes`.
uint64_t ThreeByteUnit(uint64_t bytes) {
  return (bytes & 0x0F) << 12 | (bytes >> 8 & 0x3F) << 6 | (bytes >> 16 & 0x3F);
}

// Japanese and Chinese text is mostly runs of three-byte characters: four of
// them (12 bytes readable at `at`) are checked with two masks and decoded
// without a branch each. False, and nothing written, unless all four are
// three-byte characters with leads E1-EF (E0 needs its own test).
bool DecodeFourThreeByte(const uint8_t* at, uint8_t* out) {
  const uint64_t first = Load64(at);
  const uint32_t rest = Load32(at + 8);
  // Leads at bytes 0, 3, 6 and 9 (E0-EF), continuation bytes between.
  if ((first & 0xC0F0C0C0F0C0C0F0ull) != 0x80E08080E08080E0ull || (rest & 0xC0C0F0C0u) != 0x8080E080u) return false;
  const uint64_t leadNibbles = (first & 0x0F) * (first >> 24 & 0x0F) * (first >> 48 & 0x0F) * (rest >> 8 & 0x0F);
  if (leadNibbles == 0) return false;
  const uint64_t units = ThreeByteUnit(first) | ThreeByteUnit(first >> 24) << 16 |
                         ThreeByteUnit(first >> 48 | uint64_t{rest} << 16) << 32 | ThreeByteUnit(rest >> 8) << 48;
  std::memcpy(out, &units, sizeof units);
  return true;
}

// Decodes the characters that start in [at, stop) one by one, ASCII runs a
// block at a time; a character may end past `stop` but never past `end`.
// Each one writes at *out one unit (two bytes) for every byte or more it
// takes, or a pair for its four bytes, so the output is at most twice
// stop - at, and kPairBeyondStop bytes more when a four-byte sequence
// starts in the last three bytes before `stop`. Returns where the next
// character starts; sets `skipped` when a byte was skipped.
template <typename Block>
const uint8_t* DecodeUtf8Chars(const uint8_t* at, const uint8_t* stop, const uint8_t* end, uint8_t*& out,
                               bool& skipped) {
  uint8_t* o = out;
  while (at < stop) {
    if (at[0] < 0x80) {
      const uint32_t ascii = WidenAsciiRun<Block>(at, stop, o);
      at += ascii;
      o += 2 * ascii;
      continue;
    }
    do {
      if (stop - at >= 12 && DecodeFourThreeByte(at, o)) {
        at += 12;
        o += 8;
        continue;
      }
      const uint32_t taken = DecodeMultiByte(at, end, o);
      // A byte that starts no character this reader knows is skipped on
      // its own.
      if (taken == 0) skipped = true;
      at += taken != 0 ? taken : 1;
    } while (at < stop && at[0] >= 0x80);
  }
  out = o;
  return at;
}

// Decodes the character at `at`, or skips its first byte when it is not
// one (and sets `skipped`); returns where the next one starts.
const uint8_t* DecodeOne(const uint8_t* at, const uint8_t* end, uint8_t*& out, bool& skipped) {
  if (at[0] < 0x80) {
    StoreUnit(out, at[0]);
    out += 2;
    return at + 1;
  }
  const uint32_t taken = DecodeMultiByte(at, end, out);
  if (taken == 0) skipped = true;
  return at + (taken != 0 ? taken : 1);
}

// DecodeUtf8Chars' contract. A transcoding block takes every block of
// bytes, as EncodeUtf16Run's do; the character it stops at (a fault, or one
// it cannot take at its start) is decoded on its own, and after a block of
// ASCII the ASCII blocks take over as long as they are all ASCII.
template <typename Block>
const uint8_t* DecodeUtf8Run(const uint8_t* at, const uint8_t* stop, const uint8_t* end, uint8_t*& out,
                             bool& skipped) {
  if constexpr (Block::kTranscodes) {
    constexpr ptrdiff_t kBytes = Block::kDecodeBytes;
    while (stop - at >= kBytes) {
      const uint32_t whole = Block::Decode(at, out);
      at += whole;
      if (whole == 0) {
        at = DecodeOne(at, end, out, skipped);
      } else if (whole == kBytes) {
        // A block that is not all ASCII ends the run; the transcoding block
        // then starts there again, over what this one wrote.
        while (stop - at >= ptrdiff_t{Block::kWhole} && Block::WidenWhole(at, out)) {
          at += Block::kWhole;
          out += 2 * Block::kWhole;
        }
      }
    }
  }
  return DecodeUtf8Chars<Block>(at, stop, end, out, skipped);
}

// Narrows the ASCII run of units at `at` (the first below 0x80), block by
// block while the blocks are all ASCII, starting as WidenAsciiRun does;
// returns its length in units.
template <typename Block>
uint32_t NarrowAsciiRun(const uint8_t* at, const uint8_t* stop, uint8_t* out) {
  using First = typename Block::First;
  const uint8_t* p = at;
  bool whole = true;
  if (stop - p >= 2 * ptrdiff_t{First::kBlock}) {
    const uint32_t prefix = First::Narrow(p, out);
    p += 2 * prefix;
    whole = prefix == First::kBlock;
  }
  while (whole && stop - p >= 2 * ptrdiff_t{Block::kBlock}) {
    const uint32_t prefix = Block::Narrow(p, out + (p - at) / 2);
    p += 2 * prefix;
    whole = prefix == Block::kBlock;
  }
  if (p == at) {
    out[0] = at[0];  // too near the end of the stretch for a block
    p += 2;
  }
  return static_cast<uint32_t>(p - at) / 2;
}

// Writes a unit of 0x800 or above as three bytes, with one 4-byte store
// (so one byte of room more is needed).
void StoreThreeBytes(uint8_t* out, uint32_t unit) {
  const uint32_t word = (0xE0 | unit >> 12) | (0x80 | (unit >> 6 & 0x3F)) << 8 | (0x80 | (unit & 0x3F)) << 16;
  std::memcpy(out, &word, sizeof word);
}

// Encodes the units in [at, stop) one by one, ASCII runs a block at a time,
// at *out: at most three bytes per unit (a pair's four bytes are two per
// unit) and kEncodeScratch bytes of scratch beyond them. A high surrogate
// just before `stop` may take its low one from [stop, limit). Returns where
// the next unit is: `stop`, or the unit after it.
template <typename Block>
const uint8_t* EncodeUtf16Units(const uint8_t* at, const uint8_t* stop, const uint8_t* limit, uint8_t*& out) {
  auto unitAt = [](const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; };
  uint8_t* o = out;
  while (at < stop) {
    uint32_t unit = unitAt(at);
    if (unit < 0x80) {
      const uint32_t ascii = NarrowAsciiRun<Block>(at, stop, o);
      at += 2 * ascii;
      o += ascii;
      continue;
    }
    do {
      if (unit < 0x800) {
        o += EncodingUtf8::Write(unit, o);
        at += 2;
      } else if (qv::utf16::IsHighSurrogate(unit) && limit - at >= 4 && qv::utf16::IsLowSurrogate(unitAt(at + 2)))
          [[unlikely]] {
        o += EncodingUtf8::Write(qv::utf16::JoinPair(unit, unitAt(at + 2)), o);
        at += 4;
      } else {
        StoreThreeBytes(o, unit);
        o += 3;
        at += 2;
      }
      if (at >= stop) break;
      unit = unitAt(at);
    } while (unit >= 0x80);
  }
  out = o;
  return at;
}

// Encodes the units in [at, stop) (an even number of bytes, not ending
// inside a pair) at *out, at most three bytes per unit and kEncodeScratch
// bytes of scratch beyond them.
//
// A transcoding block takes every block of units, whatever they are: in
// mixed text a branch on each character's width, or on whether a block is
// all ASCII, goes wrong too often. Only after a block of ASCII do the
// ASCII blocks take over, as long as they are all ASCII. (Those loops step
// by whole blocks, not by the ASCII prefix each finds: the next step then
// need not wait for this one's test.) A block with a surrogate in it
// goes to the per-unit code, which may take the unit after the block too.
template <typename Block>
void EncodeUtf16Run(const uint8_t* at, const uint8_t* stop, uint8_t*& out) {
  if constexpr (Block::kTranscodes) {
    constexpr ptrdiff_t kBytes = 2 * ptrdiff_t{Block::kEncodeUnits};
    while (stop - at >= kBytes) {
      const Encoded encoded = Block::Encode(at, out);
      if (encoded == Encoded::kSurrogate) [[unlikely]] {
        at = EncodeUtf16Units<Block>(at, at + kBytes, stop, out);
        continue;
      }
      at += kBytes;
      if (encoded == Encoded::kAscii) {
        // As when decoding: a block not all ASCII ends the run, and is
        // encoded again.
        while (stop - at >= 2 * ptrdiff_t{Block::kWhole} && Block::NarrowWhole(at, out)) {
          at += 2 * Block::kWhole;
          out += Block::kWhole;
        }
      }
    }
  }
  EncodeUtf16Units<Block>(at, stop, stop, out);
}

// Decodes as Utf8ToUtf16 does; the result says whether every byte was
// taken into a character (none skipped).
template <typename Block>
bool Utf8ToUtf16With(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  OutputCursor cursor(out);
  const uint8_t* at = bytes;
  const uint8_t* const end = bytes + length;
  bool skipped = false;
  while (at < end) {
    const auto take = static_cast<uint32_t>(std::min<ptrdiff_t>(end - at, kBytesPerClaim));
    uint8_t* const first = cursor.Claim(take * 2 + kPairBeyondStop);
    uint8_t* o = first;
    at = DecodeUtf8Run<Block>(at, at + take, end, o, skipped);
    cursor.Commit(static_cast<uint32_t>(o - first));
  }
  return !skipped;
}

template <typename Block>
bool Utf16ToUtf8With(const uint8_t* units, uint32_t length, DataBuffer& out) {
  if (length == 1) return false;
  OutputCursor cursor(out);
  const uint32_t whole = length & ~1u;
  const uint8_t* at = units;
  const uint8_t* const end = units + whole;
  while (at < end) {
    auto count = static_cast<uint32_t>(std::min<ptrdiff_t>((end - at) / 2, kUnitsPerClaim));
    // A pair is not split between two claims: its four bytes are written
    // together, by the claim of its high unit.
    const uint8_t* last = at + 2 * (count - 1);
    if (last + 2 < end && qv::utf16::IsHighSurrogate(uint32_t{last[0]} | uint32_t{last[1]} << 8)) --count;
    uint8_t* const first = cursor.Claim(count * EncodingUtf8::kMaxUnitBytes + kEncodeScratch);
    uint8_t* o = first;
    EncodeUtf16Run<Block>(at, at + 2 * count, o);
    at += 2 * count;
    cursor.Commit(static_cast<uint32_t>(o - first));
  }
  return whole == length;
}

using Route = bool (*)(const uint8_t*, uint32_t, DataBuffer&);
struct Routes {
  Route utf8ToUtf16;
  Route utf16ToUtf8;
};

bool Utf8ToUtf16Scalar(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  return Utf8ToUtf16With<WordBlock>(bytes, length, out);
}
bool Utf16ToUtf8Scalar(const uint8_t* units, uint32_t length, DataBuffer& out) {
  return Utf16ToUtf8With<WordBlock>(units, length, out);
}

#if QV_X86_KERNELS
QV_KERNEL_SSE2 QV_FLATTEN bool Utf8ToUtf16Sse2(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  return Utf8ToUtf16With<Sse2Block>(bytes, length, out);
}
QV_KERNEL_SSE2 QV_FLATTEN bool Utf16ToUtf8Sse2(const uint8_t* units, uint32_t length, DataBuffer& out) {
  return Utf16ToUtf8With<Sse2Block>(units, length, out);
}
QV_KERNEL_SSSE3 QV_FLATTEN bool Utf8ToUtf16Ssse3(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  return Utf8ToUtf16With<Ssse3Block>(bytes, length, out);
}
QV_KERNEL_SSSE3 QV_FLATTEN bool Utf16ToUtf8Ssse3(const uint8_t* units, uint32_t length, DataBuffer& out) {
  return Utf16ToUtf8With<Ssse3Block>(units, length, out);
}
QV_KERNEL_AVX2 QV_FLATTEN bool Utf8ToUtf16Avx2(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  return Utf8ToUtf16With<Avx2Block>(bytes, length, out);
}
QV_KERNEL_AVX2 QV_FLATTEN bool Utf16ToUtf8Avx2(const uint8_t* units, uint32_t length, DataBuffer& out) {
  return Utf16ToUtf8With<Avx2Block>(units, length, out);
}
QV_KERNEL_AVX512 QV_FLATTEN bool Utf8ToUtf16Avx512(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  return Utf8ToUtf16With<Avx512Block>(bytes, length, out);
}
QV_KERNEL_AVX512 QV_FLATTEN bool Utf16ToUtf8Avx512(const uint8_t* units, uint32_t length, DataBuffer& out) {
  return Utf16ToUtf8With<Avx512Block>(units, length, out);
}

constexpr Routes kByLevel[kVectorLevels] = {
    {Utf8ToUtf16Scalar, Utf16ToUtf8Scalar},
    {Utf8ToUtf16Sse2, Utf16ToUtf8Sse2},
    {Utf8ToUtf16Ssse3, Utf16ToUtf8Ssse3},
    {Utf8ToUtf16Ssse3, Utf16ToUtf8Ssse3},
    {Utf8ToUtf16Avx2, Utf16ToUtf8Avx2},
    {Utf8ToUtf16Avx512, Utf16ToUtf8Avx512},
};
#else
constexpr Routes kByLevel[kVectorLevels] = {
    {Utf8ToUtf16Scalar, Utf16ToUtf8Scalar}, {Utf8ToUtf16Scalar, Utf16ToUtf8Scalar},
    {Utf8ToUtf16Scalar, Utf16ToUtf8Scalar}, {Utf8ToUtf16Scalar, Utf16ToUtf8Scalar},
    {Utf8ToUtf16Scalar, Utf16ToUtf8Scalar}, {Utf8ToUtf16Scalar, Utf16ToUtf8Scalar},
};
#endif

}  // namespace

bool Utf8FastPath::Utf8ToUtf16(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  ForActiveLevel(kByLevel).utf8ToUtf16(bytes, length, out);
  return true;
}

bool Utf8FastPath::Utf8ToUtf16TakingEveryByte(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  return ForActiveLevel(kByLevel).utf8ToUtf16(bytes, length, out);
}

bool Utf8FastPath::Utf16ToUtf8(const uint8_t* units, uint32_t length, DataBuffer& out) {
  return ForActiveLevel(kByLevel).utf16ToUtf8(units, length, out);
}
