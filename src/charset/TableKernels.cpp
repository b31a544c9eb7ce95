// The vector block steps of the table pages (TableKernels.h), per level:
//   - near-identity blocks of single-byte pages: SSE2 and AVX2 widen the
//     block as if every byte were its own unit and then put the entries of
//     the bytes in the exception range in their places; AVX-512 replaces
//     them without a branch, permuting their units from one register;
//   - pair runs of double-byte pages (AVX2): the units of 8 pairs gathered
//     from the pairs array at a time;
//   - mixed blocks of double-byte pages (AVX-512): 16 positions at a time,
//     which of them begin a character worked out from the lead bytes;
//   - double-byte encoding (AVX2): 8 units' entries gathered, then their
//     bytes shuffled together.
// Gathers pay from AVX2 on; below, the callers' loops take the pairs.
#include "charset/TableKernels.h"

#include "core/VectorLevel.h"
#include "core/VectorOps128.h"
#include "core/VectorOps256.h"
#include "core/VectorOps512.h"

namespace {

#if QV_X86_KERNELS
using V128 = VectorOps128;
using V256 = VectorOps256;
using V512 = VectorOps512;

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

QV_KERNEL_SSE2 QV_FLATTEN uint32_t WidenNearIdentitySse2(const uint8_t* bytes, uint32_t count, const uint32_t* single,
                                                        ByteRange exceptions, uint8_t* dst) {
  const V128::Vec low = V128::Bytes(exceptions.low);
  const V128::Vec span = V128::Bytes(exceptions.span);
  uint32_t i = 0;
  for (; count - i >= 16; i += 16) {
    const V128::Vec chunk = V128::Load(bytes + i);
    V128::Store(dst + 2 * i, V128::WidenLow(chunk));
    V128::Store(dst + 2 * i + 16, V128::WidenHigh(chunk));
    const uint32_t inside = ~V128::Mask(V128::Outside8(chunk, low, span)) & V128::kAllBytes;
    uint32_t mapped = kMapped;
    PlaceExceptions(bytes + i, inside, single, dst + 2 * i, mapped);
    if (mapped == 0) break;
  }
  return i;
}

QV_KERNEL_AVX2 QV_FLATTEN uint32_t WidenNearIdentityAvx2(const uint8_t* bytes, uint32_t count, const uint32_t* single,
                                                        ByteRange exceptions, uint8_t* dst) {
  const V256::Vec low = V256::Bytes(exceptions.low);
  const V256::Vec span = V256::Bytes(exceptions.span);
  uint32_t i = 0;
  for (; count - i >= 32; i += 32) {
    const V256::Vec chunk = V256::Load(bytes + i);
    V256::Store(dst + 2 * i, V256::WidenLow(chunk));
    V256::Store(dst + 2 * i + 32, V256::WidenHigh(chunk));
    const uint32_t inside = ~V256::Mask(V256::Outside8(chunk, low, span));
    uint32_t mapped = kMapped;
    PlaceExceptions(bytes + i, inside, single, dst + 2 * i, mapped);
    if (mapped == 0) break;
  }
  return i;
}

// The units of the bytes in the exception range (at most 32 of them, as
// the decoder chooses the near-identity blocks), as one register of 16-bit
// units indexed by byte - low; 0 for an unmappable byte.
QV_KERNEL_AVX512 V512::Vec ExceptionUnits(const uint32_t* single, ByteRange exceptions) {
  const uint32_t lanes = exceptions.span >= 32 ? 0xFFFFFFFFu : (1u << exceptions.span) - 1;
  alignas(64) uint16_t units[32];
  // Masked loads: nothing is read past the range (or past byte 0xFF).
  const uint32_t* const entries = single + exceptions.low;
  _mm256_store_si256(reinterpret_cast<__m256i*>(units),
                     _mm512_maskz_cvtepi32_epi16(0xFFFF, _mm512_maskz_loadu_epi32(lanes & 0xFFFF, entries)));
  _mm256_store_si256(reinterpret_cast<__m256i*>(units + 16),
                     _mm512_maskz_cvtepi32_epi16(0xFFFF, _mm512_maskz_loadu_epi32(lanes >> 16, entries + 16)));
  return V512::LoadAligned(units);
}

// 64 bytes a step without a branch per exception: each half widened, and
// the bytes in the range replaced by their units, permuted from one
// register. Pages with a wider range take the AVX2 kernel.
QV_KERNEL_AVX512 QV_FLATTEN uint32_t WidenNearIdentityAvx512(const uint8_t* bytes, uint32_t count,
                                                            const uint32_t* single, ByteRange exceptions,
                                                            uint8_t* dst) {
  if (exceptions.span > 32) return WidenNearIdentityAvx2(bytes, count, single, exceptions, dst);
  const V512::Vec table = ExceptionUnits(single, exceptions);
  const V512::Vec low = V512::Words(exceptions.low);
  const V512::Vec span = V512::Words(exceptions.span);
  const V512::Vec zero = V512::Zero();
  uint32_t i = 0;
  for (; count - i >= 64; i += 64) {
    const V512::Vec first = V512::LoadWidened(bytes + i);
    const V512::Vec second = V512::LoadWidened(bytes + i + 32);
    const V512::Vec index1 = V512::Sub16(first, low);
    const V512::Vec index2 = V512::Sub16(second, low);
    const V512::Mask inside1 = V512::Below16(index1, span);
    const V512::Mask inside2 = V512::Below16(index2, span);
    const V512::Vec units1 = _mm512_mask_permutexvar_epi16(first, inside1, index1, table);
    const V512::Vec units2 = _mm512_mask_permutexvar_epi16(second, inside2, index2, table);
    // A unit 0 in the range is an unmappable byte: the byte loop takes the block.
    const V512::Mask unmapped =
        _mm512_mask_cmpeq_epi16_mask(inside1, units1, zero) | _mm512_mask_cmpeq_epi16_mask(inside2, units2, zero);
    if (unmapped != 0) break;
    V512::Store(dst + 2 * i, units1);
    V512::Store(dst + 2 * i + 64, units2);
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
    const __m128i chunk = V128::Load(bytes + i);
    // lead << 8 | trail: the bytes of each 16-bit word swapped.
    const __m128i keys = V128::Or(_mm_slli_epi16(chunk, 8), _mm_srli_epi16(chunk, 8));
    const __m256i units = V256::And(
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(pairs), _mm256_cvtepu16_epi32(keys), 2), unitMask);
    V128::Store(dst + i, _mm_packus_epi32(_mm256_castsi256_si128(units), _mm256_extracti128_si256(units, 1)));
    const auto none = static_cast<uint32_t>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(units, V256::Zero()))));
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
  const __m512i zero = V512::Zero();
  constexpr uint32_t kEven = 0x55555555;
  uint32_t i = 0, out = 0;
  // 17 bytes a block: the last position's trail may lie after it.
  while (count - i >= 17) {
    const __m128i chunk = V128::Load(bytes + i);
    // A block of ASCII is left to the ASCII runs, which take it faster.
    if (V128::Mask(chunk) == 0) break;
    const __m512i byte = _mm512_maskz_cvtepu8_epi32(0xFFFF, chunk);
    const __m512i next = _mm512_maskz_cvtepu8_epi32(0xFFFF, V128::Load(bytes + i + 1));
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
    V256::Store(dst + out, _mm512_maskz_cvtepi32_epi16(0xFFFF, _mm512_maskz_compress_epi32(starts, unit)));
    out += 2 * static_cast<uint32_t>(__builtin_popcount(starts));
    i += 16 + (trails >> 16);
  }
  written = out;
  return i;
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Per mask of the 2-byte entries among 8 (bit k: entry k), the shuffle that
// keeps both bytes of those and the first byte of the others, in order.
struct CompactShuffles {
  alignas(16) uint8_t order[256][16];
};

constexpr CompactShuffles MakeCompactShuffles() {
  CompactShuffles shuffles{};
  for (uint32_t mask = 0; mask < 256; ++mask) {
    uint32_t at = 0;
    for (uint32_t k = 0; k < 8; ++k) {
      shuffles.order[mask][at++] = static_cast<uint8_t>(2 * k);
      if (mask >> k & 1) shuffles.order[mask][at++] = static_cast<uint8_t>(2 * k + 1);
    }
    while (at < 16) shuffles.order[mask][at++] = 0x80;  // zero
  }
  return shuffles;
}

constexpr CompactShuffles kCompactShuffles = MakeCompactShuffles();

// The 8 entries gathered from the array, their first two bytes packed
// side by side, then shuffled together past the second bytes that do not
// count.
QV_KERNEL_AVX2 QV_FLATTEN uint32_t EncodeDoubleByteAvx2(const uint8_t* units, uint32_t count, const uint32_t* codes,
                                                       uint8_t* dst, uint32_t& written) {
  const __m128i nonAscii = V128::Words(0xFF80);
  const __m256i bytesMask = _mm256_set1_epi32(0xFFFF);
  const __m256i oneByteMost = _mm256_set1_epi32(static_cast<int>(kTwoBytes - 1));
  uint32_t i = 0, out = 0;
  for (; count - i >= 8; i += 8) {
    const __m128i block = V128::Load(units + 2 * i);
    if (_mm_testz_si128(block, nonAscii)) break;
    const __m256i entries =
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(codes), _mm256_cvtepu16_epi32(block), 4);
    if (V256::Mask(_mm256_cmpeq_epi32(entries, V256::Zero())) != 0) break;
    const auto twoBytes = static_cast<uint32_t>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(entries, oneByteMost))));
    const __m256i pairs = V256::And(entries, bytesMask);
    const __m128i packed = _mm_packus_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
    const __m128i order = V128::LoadAligned(kCompactShuffles.order[twoBytes]);
    V128::Store(dst + out, V128::Shuffle(packed, order));
    out += 8 + static_cast<uint32_t>(__builtin_popcount(twoBytes));
  }
  written = out;
  return i;
}
#endif

constexpr auto kNearIdentity = LevelTable<NearIdentityStep>()
#if QV_X86_KERNELS
                                   .With(VectorLevel::kSse2, WidenNearIdentitySse2)
                                   .With(VectorLevel::kAvx2, WidenNearIdentityAvx2)
                                   .With(VectorLevel::kAvx512, WidenNearIdentityAvx512)
#endif
    ;

constexpr auto kPairRun = LevelTable<PairDecodeStep>()
#if QV_X86_KERNELS
                              .With(VectorLevel::kAvx2, PairRunAvx2)
#endif
    ;

constexpr auto kMixedBlocks = LevelTable<PairDecodeStep>()
#if QV_X86_KERNELS
                                  .With(VectorLevel::kAvx512, MixedBlocksAvx512)
#endif
    ;

constexpr auto kPairEncode = LevelTable<PairEncodeStep>()
#if QV_X86_KERNELS
                                 .With(VectorLevel::kAvx2, EncodeDoubleByteAvx2)
#endif
    ;

}  // namespace

TableKernels ActiveTableKernels() {
  const VectorLevel level = ActiveVectorLevel();
  return {kNearIdentity[level], kPairRun[level], kMixedBlocks[level], kPairEncode[level]};
}
