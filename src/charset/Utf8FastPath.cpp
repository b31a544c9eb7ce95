#include "charset/Utf8FastPath.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "charset/EncodingUtf8.h"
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
// The loops are written once, as templates over the block (a struct with
// kBlock and the two prefix functions), and compiled into one entry per
// vector level (core/VectorLevel.h).
//
// NOTE: a block store writes up to a whole block of output beyond what
// counts; the callers claim room for that (at most 2 output bytes per input
// byte when decoding, 1 per unit when encoding, of the block read).

// Words are read and written as they lie in memory.
static_assert(std::endian::native == std::endian::little, "UTF-8 words are read as little-endian");

namespace {

// Input taken per claim of output room: a claim covers the most that much
// input can give, so the loops inside check no room.
constexpr ptrdiff_t kBytesPerClaim = 8192;
constexpr ptrdiff_t kUnitsPerClaim = 5461;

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

// A block type: Widen(at, out) widens the ASCII prefix of the kBlock bytes
// at `at` (at[0] < 0x80), writing 2 * kBlock bytes at `out`; Narrow(at,
// out) narrows the ASCII prefix of the kBlock units at `at` (at[0..1] below
// 0x80), writing kBlock bytes at `out`. Both return the prefix length.
// First is the block type an ASCII run starts with.
struct WordBlock {
  static constexpr uint32_t kBlock = 8;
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

struct Avx2Block {
  static constexpr uint32_t kBlock = 32;
  using First = Sse2Block;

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

// Decodes one character that does not start with an ASCII byte; returns
// the bytes it took, 0 for a lead byte to skip on its own.
uint32_t DecodeMultiByte(const uint8_t* at, const uint8_t* end, uint8_t* out) {
  const ptrdiff_t available = end - at;
  if (available >= 4) {
    // Three bytes in one test: a lead E0-EF and two continuation bytes, and
    // no overlong form (after E0 the second byte has bit 5 set).
    const uint32_t word = Load32(at);
    if ((word & 0xC0C0F0) == 0x8080E0 && (word & 0x200F) != 0) {
      StoreUnit(out, (word & 0x0F) << 12 | (word & 0x3F00) >> 2 | (word & 0x3F0000) >> 16);
      return 3;
    }
  }
  const uint32_t lead = at[0];
  if ((lead & 0xF0) == 0xE0) {
    if (available < 3 || ((uint32_t{at[1]} << 8 | at[2]) & 0xC0C0) != 0x8080 || (lead == 0xE0 && at[1] < 0xA0)) {
      return 0;
    }
    StoreUnit(out, (lead & 0x0F) << 12 | (at[1] & 0x3Fu) << 6 | (at[2] & 0x3Fu));
    return 3;
  }
  if (lead >= 0xC2 && lead <= 0xDF && available >= 2 && IsContinuation(at[1])) {
    StoreUnit(out, (lead & 0x1F) << 6 | (at[1] & 0x3Fu));
    return 2;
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

// Decodes the characters that start in [at, stop); a character may end past
// `stop` but never past `end`. Each one writes one unit (two bytes) at *out,
// so the output is at most twice stop - at. Returns where the next character
// starts.
template <typename Block>
const uint8_t* DecodeUtf8Run(const uint8_t* at, const uint8_t* stop, const uint8_t* end, uint8_t*& out) {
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
      if (taken != 0) {
        o += 2;
        at += taken;
      } else {
        at += 1;  // not a character this reader knows: skipped on its own
      }
    } while (at < stop && at[0] >= 0x80);
  }
  out = o;
  return at;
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

// Encodes the units in [at, stop) (an even number of bytes) at *out, at most
// three bytes per unit and one byte of scratch beyond them.
template <typename Block>
void EncodeUtf16Run(const uint8_t* at, const uint8_t* stop, uint8_t*& out) {
  uint8_t* o = out;
  while (at < stop) {
    uint32_t unit = uint32_t{at[0]} | uint32_t{at[1]} << 8;
    if (unit < 0x80) {
      const uint32_t ascii = NarrowAsciiRun<Block>(at, stop, o);
      at += 2 * ascii;
      o += ascii;
      continue;
    }
    do {
      if (unit >= 0x800) {
        StoreThreeBytes(o, unit);
        o += 3;
      } else {
        o += EncodingUtf8::Write(static_cast<uint16_t>(unit), o);
      }
      at += 2;
      if (at == stop) break;
      unit = uint32_t{at[0]} | uint32_t{at[1]} << 8;
    } while (unit >= 0x80);
  }
  out = o;
}

template <typename Block>
bool Utf8ToUtf16With(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  OutputCursor cursor(out);
  const uint8_t* at = bytes;
  const uint8_t* const end = bytes + length;
  while (at < end) {
    const auto take = static_cast<uint32_t>(std::min<ptrdiff_t>(end - at, kBytesPerClaim));
    uint8_t* const first = cursor.Claim(take * 2);
    uint8_t* o = first;
    at = DecodeUtf8Run<Block>(at, at + take, end, o);
    cursor.Commit(static_cast<uint32_t>(o - first));
  }
  return true;
}

template <typename Block>
bool Utf16ToUtf8With(const uint8_t* units, uint32_t length, DataBuffer& out) {
  if (length == 1) return false;
  OutputCursor cursor(out);
  const uint32_t whole = length & ~1u;
  const uint8_t* at = units;
  const uint8_t* const end = units + whole;
  while (at < end) {
    const auto count = static_cast<uint32_t>(std::min<ptrdiff_t>((end - at) / 2, kUnitsPerClaim));
    // One byte more than the units need: the last 4-byte store.
    uint8_t* const first = cursor.Claim(count * EncodingUtf8::kMaxUnitBytes + 1);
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
QV_KERNEL_AVX2 QV_FLATTEN bool Utf8ToUtf16Avx2(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  return Utf8ToUtf16With<Avx2Block>(bytes, length, out);
}
QV_KERNEL_AVX2 QV_FLATTEN bool Utf16ToUtf8Avx2(const uint8_t* units, uint32_t length, DataBuffer& out) {
  return Utf16ToUtf8With<Avx2Block>(units, length, out);
}

constexpr Routes kByLevel[kVectorLevels] = {
    {Utf8ToUtf16Scalar, Utf16ToUtf8Scalar},
    {Utf8ToUtf16Sse2, Utf16ToUtf8Sse2},
    {Utf8ToUtf16Sse2, Utf16ToUtf8Sse2},
    {Utf8ToUtf16Sse2, Utf16ToUtf8Sse2},
    {Utf8ToUtf16Avx2, Utf16ToUtf8Avx2},
    {Utf8ToUtf16Avx2, Utf16ToUtf8Avx2},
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
  return ForActiveLevel(kByLevel).utf8ToUtf16(bytes, length, out);
}

bool Utf8FastPath::Utf16ToUtf8(const uint8_t* units, uint32_t length, DataBuffer& out) {
  return ForActiveLevel(kByLevel).utf16ToUtf8(units, length, out);
}
