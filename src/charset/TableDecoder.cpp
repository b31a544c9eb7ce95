#include "charset/TableDecoder.h"

#include <algorithm>
#include <cstring>

#include "charset/AsciiRun.h"
#include "charset/HashConvert.h"
#include "charset/UnicodeLookup.h"
#include "core/Memory.h"
#include "core/OutputCursor.h"
#include "core/VectorLevel.h"

#if QV_X86_KERNELS
#include <immintrin.h>
#endif

namespace {

// Set in an entry of single_ that holds a unit (U+0000 included).
constexpr uint32_t kMapped = 0x10000;
// Positions the fast loop decodes per claim of output room (2 bytes each).
constexpr uint32_t kStep = 32;
// The most high bytes that are not their own units (0x80-0x9F on 1252) for
// which the near-identity blocks beat the table step: text in such a page
// is mostly ASCII and own bytes.
constexpr uint32_t kNearIdentitySpan = 0x20;

void PutUnit(OutputCursor& out, uint32_t unit) {
  out.Put2(static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8));
}

void PutValue(OutputCursor& out, const uint8_t* value, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) out.Put(value[i]);
}

void StoreUnit(uint8_t* dst, uint32_t unit) {
  const uint16_t u = static_cast<uint16_t>(unit);
  std::memcpy(dst, &u, 2);  // the units are little-endian, as the platform is
}

// Units after the 65,536 of the pairs array, which the pair runs' 32-bit
// gathers read past its last unit.
constexpr uint32_t kPairSlack = 1;

// What the block steps of a double-byte page read: the arrays of
// TableDecoder, and a bitmap of the lead bytes (bit b: some pair begins
// with byte b).
struct DoubleByteTables {
  const uint16_t* pairs;
  const uint32_t* single;
  const uint32_t* leads;
};

// A block step of a double-byte page at one vector level: consumes what it
// can of the text at `bytes` in blocks, giving each position what the byte
// loop would, and returns the bytes done, with the bytes it wrote in
// `written`. The pair runs take pairs only (one unit per two bytes); the
// mixed blocks take pairs and single bytes, and need every byte below 0x80
// to be its own unit and no lead byte.
using DoubleByteKernel = uint32_t (*)(const uint8_t*, uint32_t, const DoubleByteTables&, uint8_t*, uint32_t&);

// The block step of a single-byte page at one vector level: bytes outside
// the page's exception range are their own units (ASCII, and on pages such
// as 28591 or 1252 most of the high half too), the ones inside take their
// entries.
using NearIdentityKernel = uint32_t (*)(const uint8_t*, uint32_t, const uint32_t*, ByteRange,
                                        uint8_t*);

#if QV_X86_KERNELS
// Puts the units of the bytes flagged in `flags` (bit k: block[k]) in
// their places, and clears `mapped` when one of them is unmappable.
void PlaceExceptions(const uint8_t* block, uint64_t flags, const uint32_t* single, uint8_t* dst, uint32_t& mapped) {
  for (; flags != 0; flags &= flags - 1) {
    const uint32_t k = static_cast<uint32_t>(__builtin_ctzll(flags));
    const uint32_t entry = single[block[k]];
    StoreUnit(dst + 2 * k, entry);
    mapped &= entry;
  }
}

// Blocks of a single-byte page at a time: the block is widened as if every
// byte were its own unit, then the bytes in the exception range get their
// entries. Stops before a block with an unmappable byte (which the caller
// then takes byte by byte); returns the bytes done, writing two bytes per
// byte.
QV_KERNEL_SSE2 QV_FLATTEN uint32_t WidenNearIdentitySse2(const uint8_t* bytes, uint32_t count, const uint32_t* single,
                                                        ByteRange exceptions, uint8_t* dst) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_set1_epi8(static_cast<char>(exceptions.low));
  const __m128i span = _mm_set1_epi8(static_cast<char>(exceptions.span));
  uint32_t i = 0;
  for (; count - i >= 16; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), _mm_unpacklo_epi8(chunk, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i + 16), _mm_unpackhi_epi8(chunk, zero));
    // In the range when (byte - low) mod 256 is below the span.
    const __m128i offset = _mm_sub_epi8(chunk, low);
    const __m128i outside = _mm_cmpeq_epi8(_mm_max_epu8(offset, span), offset);
    const uint32_t inside = ~static_cast<uint32_t>(_mm_movemask_epi8(outside)) & 0xFFFF;
    uint32_t mapped = kMapped;
    PlaceExceptions(bytes + i, inside, single, dst + 2 * i, mapped);
    if (mapped == 0) break;
  }
  return i;
}

QV_KERNEL_AVX2 QV_FLATTEN uint32_t WidenNearIdentityAvx2(const uint8_t* bytes, uint32_t count, const uint32_t* single,
                                                        ByteRange exceptions, uint8_t* dst) {
  const __m256i low = _mm256_set1_epi8(static_cast<char>(exceptions.low));
  const __m256i span = _mm256_set1_epi8(static_cast<char>(exceptions.span));
  uint32_t i = 0;
  for (; count - i >= 32; i += 32) {
    const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * i), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(chunk)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * i + 32),
                        _mm256_cvtepu8_epi16(_mm256_extracti128_si256(chunk, 1)));
    const __m256i offset = _mm256_sub_epi8(chunk, low);
    const __m256i outside = _mm256_cmpeq_epi8(_mm256_max_epu8(offset, span), offset);
    const uint32_t inside = ~static_cast<uint32_t>(_mm256_movemask_epi8(outside));
    uint32_t mapped = kMapped;
    PlaceExceptions(bytes + i, inside, single, dst + 2 * i, mapped);
    if (mapped == 0) break;
  }
  return i;
}

// The units of the bytes in the exception range (at most 32 of them, as
// the near-identity blocks are chosen: kNearIdentitySpan), as one register
// of 16-bit units indexed by byte - low; 0 for an unmappable byte.
QV_KERNEL_AVX512 __m512i ExceptionUnits(const uint32_t* single, ByteRange exceptions) {
  const uint32_t lanes = exceptions.span >= 32 ? 0xFFFFFFFFu : (1u << exceptions.span) - 1;
  alignas(64) uint16_t units[32];
  // Masked loads: nothing is read past the range (or past byte 0xFF).
  _mm256_store_si256(reinterpret_cast<__m256i*>(units),
                     _mm512_maskz_cvtepi32_epi16(0xFFFF, _mm512_maskz_loadu_epi32(lanes & 0xFFFF, single + exceptions.low)));
  _mm256_store_si256(reinterpret_cast<__m256i*>(units + 16),
                     _mm512_maskz_cvtepi32_epi16(0xFFFF, _mm512_maskz_loadu_epi32(lanes >> 16, single + exceptions.low + 16)));
  return _mm512_load_si512(units);
}

// 64 bytes a step without a branch per exception: each half widened, and
// the bytes in the range replaced by their units, permuted from one
// register. Pages with a wider range take the AVX2 kernel.
QV_KERNEL_AVX512 QV_FLATTEN uint32_t WidenNearIdentityAvx512(const uint8_t* bytes, uint32_t count,
                                                            const uint32_t* single, ByteRange exceptions,
                                                            uint8_t* dst) {
  if (exceptions.span > 32) return WidenNearIdentityAvx2(bytes, count, single, exceptions, dst);
  const __m512i table = ExceptionUnits(single, exceptions);
  const __m512i low = _mm512_set1_epi16(exceptions.low);
  const __m512i span = _mm512_set1_epi16(exceptions.span);
  const __m512i zero = _mm512_setzero_si512();
  uint32_t i = 0;
  for (; count - i >= 64; i += 64) {
    const __m512i first = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i)));
    const __m512i second = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i + 32)));
    const __m512i index1 = _mm512_sub_epi16(first, low);
    const __m512i index2 = _mm512_sub_epi16(second, low);
    const __mmask32 inside1 = _mm512_cmplt_epu16_mask(index1, span);
    const __mmask32 inside2 = _mm512_cmplt_epu16_mask(index2, span);
    const __m512i units1 = _mm512_mask_permutexvar_epi16(first, inside1, index1, table);
    const __m512i units2 = _mm512_mask_permutexvar_epi16(second, inside2, index2, table);
    // A unit 0 in the range is an unmappable byte: the byte loop takes the block.
    if ((_mm512_mask_cmpeq_epi16_mask(inside1, units1, zero) | _mm512_mask_cmpeq_epi16_mask(inside2, units2, zero)) != 0) {
      break;
    }
    _mm512_storeu_si512(dst + 2 * i, units1);
    _mm512_storeu_si512(dst + 2 * i + 64, units2);
  }
  return i;
}

// A block of bytes taken as pairs from its start: the units of the pairs
// gathered from the array, 0 for a position the array has no pair for. The
// block counts up to its first such position.
QV_KERNEL_AVX2 QV_FLATTEN uint32_t PairRunAvx2(const uint8_t* bytes, uint32_t count, const DoubleByteTables& tables,
                                              uint8_t* dst, uint32_t& written) {
  const uint16_t* const pairs = tables.pairs;
  const __m256i unitMask = _mm256_set1_epi32(0xFFFF);
  uint32_t i = 0;
  while (count - i >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    // lead << 8 | trail: the bytes of each 16-bit word swapped.
    const __m128i keys = _mm_or_si128(_mm_slli_epi16(chunk, 8), _mm_srli_epi16(chunk, 8));
    const __m256i units = _mm256_and_si256(
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(pairs), _mm256_cvtepu16_epi32(keys), 2), unitMask);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_packus_epi32(_mm256_castsi256_si128(units), _mm256_extracti128_si256(units, 1)));
    const auto none = static_cast<uint32_t>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(units, _mm256_setzero_si256()))));
    if (none != 0) {
      i += 2 * static_cast<uint32_t>(__builtin_ctz(none));
      break;
    }
    i += 16;
  }
  written = i;
  return i;
}

// Blocks of 16 positions, pairs and single bytes mixed, as Japanese text
// is (a switch every few bytes, too often for runs of either). Which
// positions begin a character follows from the lead bytes alone: a byte
// after a run of leads of odd length (counted from a character's start) is
// a trail, and so is every second lead in the run; the block, starting at
// a character, works that out with carries through the runs (the bit trick
// that finds escaped characters after runs of backslashes). A lead whose
// pair the array lacks, or an unmappable byte, ends the steps before its
// block, for the byte loop; a block of ASCII ends them for the ASCII runs.
// NOTE: GCC 12 takes the undefined pass-through operand inside some
// AVX-512 intrinsics (shifts, permutes) for an uninitialized variable of
// ours and warns; there is none.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
QV_KERNEL_AVX512 QV_FLATTEN uint32_t MixedBlocksAvx512(const uint8_t* bytes, uint32_t count,
                                                      const DoubleByteTables& tables, uint8_t* dst,
                                                      uint32_t& written) {
  // The 8 words of the bitmap in the low half (lanes 8-15 are never indexed).
  const __m512i leadBits = _mm512_maskz_loadu_epi32(0x00FF, tables.leads);
  const __m512i unitMask = _mm512_set1_epi32(0xFFFF);
  const __m512i mapped = _mm512_set1_epi32(static_cast<int>(kMapped));
  const __m512i bitIndex = _mm512_set1_epi32(31);
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i asciiEnd = _mm512_set1_epi32(0x80);
  const __m512i zero = _mm512_setzero_si512();
  constexpr uint32_t kEven = 0x55555555;
  uint32_t i = 0, out = 0;
  // 17 bytes a block: the last position's trail may lie after it.
  while (count - i >= 17) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    // A block of ASCII is left to the ASCII runs, which take it faster.
    if (_mm_movemask_epi8(chunk) == 0) break;
    const __m512i byte = _mm512_maskz_cvtepu8_epi32(0xFFFF, chunk);
    const __m512i next =
        _mm512_maskz_cvtepu8_epi32(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1)));
    const __m512i word = _mm512_permutexvar_epi32(_mm512_srli_epi32(byte, 5), leadBits);
    const uint32_t lead = _mm512_test_epi32_mask(_mm512_srlv_epi32(word, _mm512_and_si512(byte, bitIndex)), one);
    const uint32_t follows = lead << 1;
    const uint32_t carried = (lead & ~kEven & ~follows) + lead;
    const uint32_t trails = (kEven ^ (carried << 1)) & follows;  // bits 1-16
    const auto starts = static_cast<__mmask16>(~trails);
    const auto pairStarts = static_cast<__mmask16>(starts & lead);
    const __m512i keys = _mm512_or_si512(_mm512_slli_epi32(byte, 8), next);
    const __m512i pairUnits =
        _mm512_and_si512(_mm512_mask_i32gather_epi32(zero, pairStarts, keys, tables.pairs, 2), unitMask);
    if ((pairStarts & _mm512_testn_epi32_mask(pairUnits, pairUnits)) != 0) break;
    __m512i unit = _mm512_mask_mov_epi32(byte, pairStarts, pairUnits);
    // Single bytes from 0x80 up (half-width katakana on 932) take their entries.
    const auto highSingles = static_cast<__mmask16>(starts & ~lead & _mm512_cmpge_epu32_mask(byte, asciiEnd));
    if (highSingles != 0) {
      const __m512i entries = _mm512_mask_i32gather_epi32(zero, highSingles, byte, tables.single, 4);
      if ((highSingles & _mm512_testn_epi32_mask(entries, mapped)) != 0) break;
      unit = _mm512_mask_mov_epi32(unit, highSingles, _mm512_and_si512(entries, unitMask));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + out),
                        _mm512_maskz_cvtepi32_epi16(0xFFFF, _mm512_maskz_compress_epi32(starts, unit)));
    out += 2 * static_cast<uint32_t>(__builtin_popcount(starts));
    i += 16 + (trails >> 16);
  }
  written = out;
  return i;
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Gathers pay from AVX2 on; below, the byte loop takes the pairs.
constexpr DoubleByteKernel kPairRun[kVectorLevels] = {nullptr, nullptr, nullptr, nullptr, PairRunAvx2, PairRunAvx2};
constexpr DoubleByteKernel kMixedBlocks[kVectorLevels] = {nullptr, nullptr, nullptr, nullptr, nullptr, MixedBlocksAvx512};

// No such step without vectors: the byte loop of DecodeFast does it.
constexpr NearIdentityKernel kNearIdentity[kVectorLevels] = {
    nullptr, WidenNearIdentitySse2, WidenNearIdentitySse2, WidenNearIdentitySse2, WidenNearIdentityAvx2,
    WidenNearIdentityAvx512};
#else
constexpr DoubleByteKernel kPairRun[kVectorLevels] = {};
constexpr DoubleByteKernel kMixedBlocks[kVectorLevels] = {};
constexpr NearIdentityKernel kNearIdentity[kVectorLevels] = {};
#endif

}  // namespace

TableDecoder::TableDecoder(UnicodeLookup* lookup, bool asciiFlag) : lookup_(lookup), asciiFlag_(asciiFlag) {
  DeriveSingleByte();
}

TableDecoder::TableDecoder(HashConvert* table) : table_(table), asciiFlag_(table->AsciiFlag()) {
  DeriveDoubleByte();
}

TableDecoder::~TableDecoder() {
  delete lookup_;
  delete table_;
  QvFree(single_);
  QvFree(pairs_);
  delete byteTable_;
}

void TableDecoder::DeriveSingleByte() {
  single_ = static_cast<uint32_t*>(QvAllocZeroed(256 * sizeof(uint32_t)));
  single_[0] = kMapped;
  for (uint32_t b = 1; b < 256; ++b) {
    const uint16_t unit = lookup_->Unit(static_cast<uint8_t>(b));
    single_[b] = unit != 0 ? kMapped | unit : 0;
  }
  fast_ = true;
  // Blocks of ASCII only when every byte below 0x80 is its own unit.
  asciiRuns_ = asciiFlag_;
  for (uint32_t b = 0; b < 0x80 && asciiRuns_; ++b) asciiRuns_ = single_[b] == (kMapped | b);
  exceptions_ = HighExceptions([this](uint32_t b) { return single_[b] == (kMapped | b); });
  if (!asciiRuns_ || exceptions_.span > kNearIdentitySpan) {
    uint16_t units[256];
    for (uint32_t b = 0; b < 256; ++b) units[b] = static_cast<uint16_t>(single_[b]);
    byteTable_ = new ByteDecodeTable;
    PrepareByteDecodeTable(units, *byteTable_);
  }
}

void TableDecoder::DeriveDoubleByte() {
  single_ = static_cast<uint32_t*>(QvAllocZeroed(256 * sizeof(uint32_t)));
  // What the rules give a byte before its 1-byte key is looked at.
  single_[0] = kMapped;
  if (asciiFlag_) {
    for (uint32_t b = 1; b < 0x80; ++b) single_[b] = kMapped | b;
  }
  // One unit more than the pairs: the gathers of the pair runs read 4 bytes
  // at each pair's unit (kPairSlack).
  pairs_ = static_cast<uint16_t*>(QvAllocZeroed((0x10000 + kPairSlack) * sizeof(uint16_t)));
  bool asciiLead = false;  // whether a 2-byte key begins with a byte below 0x80
  bool exact = true;
  table_->VisitEntries([&](const uint8_t* key, uint32_t keyLength, const uint8_t* value,
                           uint32_t valueLength) {
    const uint32_t unit = valueLength == 2 ? value[0] | static_cast<uint32_t>(value[1]) << 8 : 0;
    if (keyLength == 1) {
      if (single_[key[0]] & kMapped) return;  // hidden by the rules or by an earlier entry
      if (valueLength != 2) exact = false;
      single_[key[0]] = kMapped | unit;
    } else if (keyLength == 2) {
      uint16_t& pair = pairs_[key[0] << 8 | key[1]];
      if (pair != 0) return;  // an earlier entry with this key wins
      if (valueLength != 2 || unit == 0) exact = false;
      asciiLead = asciiLead || key[0] < 0x80;
      pair = static_cast<uint16_t>(unit);
    } else if (keyLength <= 4) {
      exact = false;  // reached by the 3- and 4-byte probes
    }
  });
  fast_ = exact;
  asciiRuns_ = exact && asciiFlag_ && !asciiLead;
  for (uint32_t code = 0; code < 0x10000; ++code) {
    if (pairs_[code] != 0) leads_[code >> 13] |= 1u << (code >> 8 & 31);
  }
}

bool TableDecoder::Decode(const uint8_t* bytes, uint32_t length, DataBuffer& out) const {
  if (!fast_) return DecodeReference(bytes, length, out);
  return lookup_ ? DecodeFast<false>(bytes, length, out) : DecodeFast<true>(bytes, length, out);
}

// Walks the characters as DecodeDoubleByteReference does: the shortest key
// that the table has, else the byte alone. A table with the fast path has
// every 2-byte key in the pairs array and no longer key, so one load per
// character answers what the hash probes would (a walk of probes costs
// several times the conversion of the same bytes).
uint32_t TableDecoder::SettledLength(const uint8_t* bytes, uint32_t length) const {
  if (lookup_) return length;
  constexpr uint32_t kLongestKey = 4;
  uint32_t i = 0;
  if (fast_) {
    while (length - i >= kLongestKey) i += pairs_[bytes[i] << 8 | bytes[i + 1]] != 0 ? 2 : 1;
    return i;
  }
  uint8_t value[HashConvert::kMaxLength];
  while (length - i >= kLongestKey) {
    uint32_t keyLength = 2;
    while (keyLength <= kLongestKey && table_->Lookup(bytes + i, keyLength, value, nullptr) == 0) ++keyLength;
    i += keyLength <= kLongestKey ? keyLength : 1;
  }
  return i;
}

bool TableDecoder::DecodeReference(const uint8_t* bytes, uint32_t length, DataBuffer& out) const {
  return lookup_ ? DecodeSingleByteReference(bytes, length, out)
                 : DecodeDoubleByteReference(bytes, length, out);
}

// The arrays give every position what the reference rules give it: the
// pair when its row has the trail byte, else the byte alone. A byte alone
// is written without branching on whether it maps: its unit is stored
// either way and the write position moves on only when it does.
template <bool DoubleByte>
bool TableDecoder::DecodeFast(const uint8_t* bytes, uint32_t length, DataBuffer& out) const {
  OutputCursor cursor(out);
  // NOTE: in locals, so that the compiler need not load them again after
  // every byte stored into the output (a byte store may alias any member).
  const uint32_t* const single = single_;
  const uint16_t* const pairs = pairs_;
  const bool asciiRuns = asciiRuns_;
  const AsciiRunKernels& ascii = ActiveAsciiRuns();
  const NearIdentityKernel nearIdentity = DoubleByte ? nullptr : ForActiveLevel(kNearIdentity);
  const ByteRange exceptions = exceptions_;
  const ByteDecodeTable* const byteTable = byteTable_;
  const ByteDecodeStep tableStep = byteTable != nullptr ? ActiveByteTableSteps().decode : nullptr;
  DoubleByteKernel pairRun = nullptr;
  if (DoubleByte) pairRun = asciiRuns && ForActiveLevel(kMixedBlocks) ? ForActiveLevel(kMixedBlocks) : ForActiveLevel(kPairRun);
  const DoubleByteTables doubleByte = {pairs, single, leads_};
  uint32_t mapped = kMapped;
  uint32_t i = 0;
  while (i < length) {
    uint8_t* dst = cursor.Claim(2 * kStep);
    uint32_t written = 0;
    if (asciiRuns || tableStep != nullptr || pairRun != nullptr) {
      // Blocks (of pairs, of ASCII, of mostly own bytes, or through the
      // table) as far as the room leaves the 2 * kStep bytes of the loop
      // below.
      const uint32_t most = std::min(length - i, (cursor.Room() - 2 * kStep) / 2);
      // Single bytes and ASCII write two bytes per byte; pairs (on
      // double-byte pages) one unit per two bytes.
      uint32_t done = 0;
      if (tableStep != nullptr) {
        done = tableStep(bytes + i, most, *byteTable, dst);
      } else if (nearIdentity != nullptr) {
        done = nearIdentity(bytes + i, most, single, exceptions, dst);
      }
      written = 2 * done;
      if (pairRun != nullptr) done = pairRun(bytes + i, most, doubleByte, dst, written);
      if (asciiRuns) {
        const uint32_t run = ascii.widen(bytes + i + done, most - done, dst + written);
        done += run;
        written += 2 * run;
      }
      i += done;
    }
    const uint32_t start = i;
    const uint32_t end = length - i < kStep ? length : i + kStep;
    // Positions with a byte after them may begin a pair; the last byte of
    // the input is always alone.
    const uint32_t pairEnd = DoubleByte ? std::min(end, length - 1) : 0;
    while (i < pairEnd) {
      const uint8_t b = bytes[i];
      const uint16_t unit = pairs[b << 8 | bytes[i + 1]];
      if (unit != 0) {
        // Where a pair step exists, it takes the pairs after the items it
        // could not.
        if (pairRun != nullptr && i != start) break;
        StoreUnit(dst + written, unit);
        written += 2;
        i += 2;
        continue;
      }
      const uint32_t alone = single[b];
      StoreUnit(dst + written, alone);
      written += (alone >> 15) & 2;
      mapped &= alone;
      ++i;
    }
    // The rest, unless the pair loop stopped early for the pair step.
    for (; i < end && i >= pairEnd; ++i) {
      const uint32_t alone = single[bytes[i]];
      StoreUnit(dst + written, alone);
      written += (alone >> 15) & 2;
      mapped &= alone;
    }
    cursor.Commit(written);
  }
  return mapped != 0;
}

bool TableDecoder::DecodeSingleByteReference(const uint8_t* bytes, uint32_t length,
                                             DataBuffer& out) const {
  OutputCursor cursor(out);
  bool ok = true;
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t b = bytes[i];
    if (b == 0) {
      PutUnit(cursor, 0);
    } else if (lookup_->Unit(b) != 0) {
      PutUnit(cursor, lookup_->Unit(b));
    } else {
      ok = false;
    }
  }
  return ok;
}

bool TableDecoder::DecodeDoubleByteReference(const uint8_t* bytes, uint32_t length,
                                             DataBuffer& out) const {
  OutputCursor cursor(out);
  bool ok = true;
  uint8_t value[HashConvert::kMaxLength];
  uint32_t i = 0;
  while (i < length) {
    const uint32_t remaining = length - i;
    // The 2-, 3- and 4-byte keys, as far as the input reaches.
    uint32_t found = 0;
    uint32_t keyLength = 2;
    for (; keyLength <= 4 && keyLength <= remaining && found == 0; ++keyLength) {
      found = table_->Lookup(bytes + i, keyLength, value, nullptr);
    }
    if (found != 0) {
      PutValue(cursor, value, found);
      i += keyLength - 1;
      continue;
    }
    const uint8_t b = bytes[i];
    if (b == 0 || (asciiFlag_ && b < 0x80)) {
      PutUnit(cursor, b);
    } else if ((found = table_->Lookup(&b, 1, value, nullptr)) != 0) {
      PutValue(cursor, value, found);
    } else {
      ok = false;
    }
    ++i;
  }
  return ok;
}
