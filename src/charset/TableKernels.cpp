// The vector block steps of the table pages (TableKernels.h), per level:
//   - near-identity blocks of single-byte pages: SSE2 widens the block as
//     if every byte were its own unit and then puts the entries of the
//     bytes in the exception range in their places; AVX2 and AVX-512
//     replace them without a branch, AVX2 shuffling both bytes of their
//     units out of two 16-entry groups, AVX-512 permuting the units from
//     one register;
//   - hashed encoding of single-byte pages such as 1252 (AVX2, AVX-512):
//     each unit is its own byte or is looked up in its slot of
//     HashedUnits, AVX2 by byte shuffles of three planes (32 units packed
//     into bytes), AVX-512 by 16-bit permutes of two registers;
//   - pair runs of double-byte pages (AVX2): the units of 8 pairs gathered
//     from the pairs array at a time;
//   - mixed blocks of double-byte pages (AVX2): 32 positions at a time,
//     which of them begin a character worked out from the lead bytes, each
//     position's pair looked up with a plain load (faster than a gather
//     here, at AVX-512 too), the units of the starts shuffled together;
//   - double-byte encoding (AVX2): 8 units' entries gathered, then their
//     bytes shuffled together.
// The pair runs and the encoding step gather, which pays from AVX2 on;
// below AVX2 the callers' loops take the pairs.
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

// The units of the bytes in the exception range (at most 32), split into
// their low and high bytes for the byte shuffles: [low byte, high byte]
// [group of 16 entries][entry, in both lanes], the first group XORed with
// the second (ByteTableSteps.h: the shuffle of an index moved past a
// group's end gives 0, so the XOR of both groups' shuffles is the entry).
struct ExceptionBytes {
  alignas(32) uint8_t groups[2][2][32];
};

void PrepareExceptionBytes(const uint32_t* single, ByteRange exceptions, ExceptionBytes& table) {
  uint8_t planes[2][32] = {};
  for (uint32_t k = 0; k < exceptions.span; ++k) {
    const uint32_t unit = single[static_cast<uint8_t>(exceptions.low + k)] & 0xFFFF;
    planes[0][k] = static_cast<uint8_t>(unit);
    planes[1][k] = static_cast<uint8_t>(unit >> 8);
  }
  for (uint32_t plane = 0; plane < 2; ++plane) {
    for (uint32_t k = 0; k < 32; ++k) {
      const uint32_t entry = k % 16;
      table.groups[plane][0][k] = planes[plane][entry] ^ planes[plane][16 + entry];
      table.groups[plane][1][k] = planes[plane][16 + entry];
    }
  }
}

// One plane of the exception units for 32 indexes (byte - low), from its
// two groups; 0 for an index of 32 or more.
QV_KERNEL_AVX2 V256::Vec ExceptionPlane(const uint8_t (&groups)[2][32], V256::Vec index) {
  const V256::Vec first = V256::Shuffle(V256::LoadAligned(groups[0]), V256::AddSaturated8(index, V256::Bytes(0x70)));
  const V256::Vec second = V256::Shuffle(V256::LoadAligned(groups[1]), V256::AddSaturated8(index, V256::Bytes(0x60)));
  return V256::Xor(first, second);
}

// 32 bytes a step without a branch per exception: the units of the bytes
// in the range (at most 32 of them, as the decoder chooses the
// near-identity blocks) are shuffled out of two 16-entry groups per byte
// of the unit and put in the widened block in place of the bytes. Pages
// with a wider range take the SSE2 kernel.
QV_KERNEL_AVX2 QV_FLATTEN uint32_t WidenNearIdentityAvx2(const uint8_t* bytes, uint32_t count, const uint32_t* single,
                                                        ByteRange exceptions, uint8_t* dst) {
  if (exceptions.span > 32) return WidenNearIdentitySse2(bytes, count, single, exceptions, dst);
  if (count < 32) return 0;
  ExceptionBytes table;
  PrepareExceptionBytes(single, exceptions, table);
  const V256::Vec low = V256::Bytes(exceptions.low);
  const V256::Vec span = V256::Bytes(exceptions.span);
  uint32_t i = 0;
  for (; count - i >= 32; i += 32) {
    const V256::Vec chunk = V256::Load(bytes + i);
    const V256::Vec outside = V256::Outside8(chunk, low, span);
    // Two blocks without such bytes, as English text has, need no lookup
    // (one alone is too common in European text to branch on).
    if (count - i >= 64) {
      const V256::Vec next = V256::Load(bytes + i + 32);
      if (V256::Mask(V256::And(outside, V256::Outside8(next, low, span))) == 0xFFFFFFFFu) {
        V256::Store(dst + 2 * i, V256::WidenLow(chunk));
        V256::Store(dst + 2 * i + 32, V256::WidenHigh(chunk));
        V256::Store(dst + 2 * i + 64, V256::WidenLow(next));
        V256::Store(dst + 2 * i + 96, V256::WidenHigh(next));
        i += 32;
        continue;
      }
    }
    const V256::Vec index = _mm256_sub_epi8(chunk, low);
    const V256::Vec unitLow = ExceptionPlane(table.groups[0], index);
    const V256::Vec unitHigh = ExceptionPlane(table.groups[1], index);
    // A unit 0 in the range is an unmappable byte: the byte loop takes the block.
    const V256::Vec unmapped = V256::AndNot(outside, V256::Equal8(V256::Or(unitLow, unitHigh), V256::Zero()));
    if (!V256::NoneInCommon(unmapped, unmapped)) break;
    // Outside the range the byte is the unit's low byte, and its high byte 0.
    const V256::Vec lows = V256::InterleaveLanes(V256::Select(outside, chunk, unitLow));
    const V256::Vec highs = V256::InterleaveLanes(V256::AndNot(outside, unitHigh));
    V256::Store(dst + 2 * i, V256::Low8(lows, highs));
    V256::Store(dst + 2 * i + 32, V256::High8(lows, highs));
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
  if (exceptions.span > 32) return WidenNearIdentitySse2(bytes, count, single, exceptions, dst);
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

// Shuffles of 8 16-bit entries, one per mask (bit k: entry k), that put
// the bytes kept side by side in order, zeros after them: both bytes of the
// entries in the mask, and with `firstOfOthers` the first byte of the
// others.
struct CompactShuffles {
  alignas(16) uint8_t order[256][16];
};

constexpr CompactShuffles MakeCompactShuffles(bool firstOfOthers) {
  CompactShuffles shuffles{};
  for (uint32_t mask = 0; mask < 256; ++mask) {
    uint32_t at = 0;
    for (uint32_t k = 0; k < 8; ++k) {
      const bool kept = (mask >> k & 1) != 0;
      if (kept || firstOfOthers) shuffles.order[mask][at++] = static_cast<uint8_t>(2 * k);
      if (kept) shuffles.order[mask][at++] = static_cast<uint8_t>(2 * k + 1);
    }
    while (at < 16) shuffles.order[mask][at++] = 0x80;  // zero
  }
  return shuffles;
}

// The encoder's: 1- and 2-byte codes (the mask: the 2-byte ones).
constexpr CompactShuffles kCodeShuffles = MakeCompactShuffles(true);
// The decoder's: the units of the positions that begin a character.
constexpr CompactShuffles kUnitShuffles = MakeCompactShuffles(false);

// All ones at the bytes of `chunk` that begin some pair (their bits in the
// lead bitmap, seen as 32 bytes: byte b / 8, bit b % 8). The bitmap's two
// halves are looked up by the low bits of b / 8 and chosen by b's top bit.
QV_KERNEL_AVX2 V256::Vec LeadBytesAvx2(V256::Vec chunk, V256::Vec lowLeads, V256::Vec highLeads) {
  const V256::Vec bitOf = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8,
                                           16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const V256::Vec row = V256::And(_mm256_srli_epi16(chunk, 3), V256::Bytes(0x0F));
  const V256::Vec leadBits = V256::Select(chunk, V256::Shuffle(highLeads, row), V256::Shuffle(lowLeads, row));
  const V256::Vec bit = V256::Shuffle(bitOf, V256::And(chunk, V256::Bytes(0x07)));
  return V256::Equal8(V256::And(leadBits, bit), bit);
}

// Which of 32 positions after a character's start are trails, from the
// leads among them (bit k: position k begins some pair): bits 1-32, bit 32
// for the byte after the block. A byte after a run of leads of odd length
// (counted from a character's start) is a trail, and so is every second
// lead in the run; carries through the runs work that out (the bit trick
// that finds escaped characters after runs of backslashes).
inline uint64_t TrailsOf(uint64_t lead) {
  constexpr uint64_t kEven = 0x5555555555555555;
  const uint64_t follows = lead << 1;
  const uint64_t carried = (lead & ~kEven & ~follows) + lead;
  return (kEven ^ (carried << 1)) & follows;
}

// Stores the units of the positions in `starts` (bit k: units[k], of 16)
// side by side at `dst`, 8 at a time; returns the bytes they take. Writes
// 16 bytes past them at most.
QV_KERNEL_AVX2 uint32_t CompactUnitsAvx2(V256::Vec units, uint32_t starts, uint8_t* dst) {
  const uint32_t low = starts & 0xFF, high = starts >> 8 & 0xFF;
  V128::Store(dst, V128::Shuffle(_mm256_castsi256_si128(units), V128::LoadAligned(kUnitShuffles.order[low])));
  const uint32_t at = 2 * static_cast<uint32_t>(__builtin_popcount(low));
  V128::Store(dst + at,
              V128::Shuffle(_mm256_extracti128_si256(units, 1), V128::LoadAligned(kUnitShuffles.order[high])));
  return at + 2 * static_cast<uint32_t>(__builtin_popcount(high));
}

// Blocks of 32 positions, pairs and single bytes mixed, as Japanese text
// is (a switch every few bytes, too often for runs of either), without a
// gather. The character starts follow from the lead bytes (TrailsOf);
// every position's pair is looked up with a plain load (32 loads a block,
// no branch on which positions begin pairs), every other position is its
// byte widened, and the units of the starts are shuffled together. Single
// bytes from 0x80 up that begin a character (half-width katakana on 932)
// take their entries one by one. A lead whose pair the array lacks, or an
// unmappable byte, ends the steps before its block, for the byte loop; a
// block of ASCII ends them for the ASCII runs.
QV_KERNEL_AVX2 QV_FLATTEN uint32_t MixedBlocksAvx2(const uint8_t* bytes, uint32_t count,
                                                  const DoubleByteTables& tables, uint8_t* dst, uint32_t& written) {
  const auto* const bitmap = reinterpret_cast<const uint8_t*>(tables.leads);
  const V256::Vec lowLeads = _mm256_broadcastsi128_si256(V128::Load(bitmap));
  const V256::Vec highLeads = _mm256_broadcastsi128_si256(V128::Load(bitmap + 16));
  const uint16_t* const pairs = tables.pairs;
  alignas(32) uint16_t keys[32];
  alignas(32) uint16_t units[32];
  uint32_t i = 0, out = 0;
  // 33 bytes a block: the last position's trail may lie after it.
  while (count - i >= 33) {
    const V256::Vec chunk = V256::Load(bytes + i);
    const uint32_t high = V256::Mask(chunk);
    if (high == 0) break;
    const V256::Vec next = V256::Load(bytes + i + 1);
    const V256::Vec leadBytes = LeadBytesAvx2(chunk, lowLeads, highLeads);
    const uint32_t lead = V256::Mask(leadBytes);
    const uint64_t trails = TrailsOf(lead);
    const auto starts = static_cast<uint32_t>(~trails);
    // lead << 8 | next byte at every position, in the order of the bytes.
    const V256::Vec first = V256::WidenLow(chunk), second = V256::WidenHigh(chunk);
    V256::Store(reinterpret_cast<uint8_t*>(keys), V256::Or(_mm256_slli_epi16(first, 8), V256::WidenLow(next)));
    V256::Store(reinterpret_cast<uint8_t*>(keys + 16), V256::Or(_mm256_slli_epi16(second, 8), V256::WidenHigh(next)));
    for (uint32_t k = 0; k < 32; ++k) units[k] = pairs[keys[k]];
    const V256::Vec pairs1 = V256::LoadAligned(reinterpret_cast<const uint8_t*>(units));
    const V256::Vec pairs2 = V256::LoadAligned(reinterpret_cast<const uint8_t*>(units + 16));
    const V256::Vec zero = V256::Zero();
    const uint32_t noPair =
        V256::Mask(V256::InterleaveLanes(V256::Pack16(V256::Equal16(pairs1, zero), V256::Equal16(pairs2, zero))));
    if ((noPair & lead & starts) != 0) break;
    // Sign-widened: all ones at a lead.
    const V256::Vec lead1 = _mm256_cvtepi8_epi16(_mm256_castsi256_si128(leadBytes));
    const V256::Vec lead2 = _mm256_cvtepi8_epi16(_mm256_extracti128_si256(leadBytes, 1));
    V256::Vec units1 = V256::Select(lead1, pairs1, first), units2 = V256::Select(lead2, pairs2, second);
    const uint32_t highSingles = high & ~lead & starts;
    if (highSingles != 0) {
      V256::Store(reinterpret_cast<uint8_t*>(units), units1);
      V256::Store(reinterpret_cast<uint8_t*>(units + 16), units2);
      uint32_t mapped = kMapped;
      for (uint32_t left = highSingles; left != 0; left &= left - 1) {
        const uint32_t k = static_cast<uint32_t>(__builtin_ctz(left));
        const uint32_t entry = tables.single[bytes[i + k]];
        units[k] = static_cast<uint16_t>(entry);
        mapped &= entry;
      }
      if (mapped == 0) break;
      units1 = V256::LoadAligned(reinterpret_cast<const uint8_t*>(units));
      units2 = V256::LoadAligned(reinterpret_cast<const uint8_t*>(units + 16));
    }
    const uint32_t at = out + CompactUnitsAvx2(units1, starts & 0xFFFF, dst + out);
    out = at + CompactUnitsAvx2(units2, starts >> 16, dst + at);
    i += 32 + static_cast<uint32_t>(trails >> 32);
  }
  written = out;
  return i;
}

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
    const __m128i order = V128::LoadAligned(kCodeShuffles.order[twoBytes]);
    V128::Store(dst + out, V128::Shuffle(packed, order));
    out += 8 + static_cast<uint32_t>(__builtin_popcount(twoBytes));
  }
  written = out;
  return i;
}

// One plane of HashedUnits for 32 slots (bytes below 64), from its four
// groups of 16: bits 0-3 of the slot index a group's entries, bits 4 and 5
// (moved up to bit 7, which the blends read) choose the group.
QV_KERNEL_AVX2 V256::Vec HashedPlane(const uint8_t (&groups)[4][32], V256::Vec slots, V256::Vec bit4, V256::Vec bit5) {
  const V256::Vec low = V256::Select(bit4, V256::Shuffle(V256::LoadAligned(groups[1]), slots),
                                     V256::Shuffle(V256::LoadAligned(groups[0]), slots));
  const V256::Vec high = V256::Select(bit4, V256::Shuffle(V256::LoadAligned(groups[3]), slots),
                                      V256::Shuffle(V256::LoadAligned(groups[2]), slots));
  return V256::Select(bit5, high, low);
}

// The slots of 16 units, one in the low byte of each: the top 6 bits of
// the product.
QV_KERNEL_AVX2 V256::Vec HashedSlots(V256::Vec unit, V256::Vec multiplier) {
  return _mm256_srli_epi16(_mm256_mullo_epi16(unit, multiplier), HashedUnits::kShift);
}

// The low bytes of 16 units in the low half of each lane, their high bytes
// in the high half.
QV_KERNEL_AVX2 V256::Vec SplitBytes(V256::Vec units) {
  const V256::Vec order = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15,
                                           0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  return V256::Shuffle(units, order);
}

// 32 units a step, as bytes: the units' low and high bytes, whether each is
// its own byte, and its slot are packed into one register each (in the
// order of packing, lanes interleaved, which the store puts right); the
// slots' units and bytes are shuffled out of three planes of four groups
// and compared with the units (without a branch on whether any unit needs
// its slot: in European text blocks that do and blocks that do not
// alternate too often).
QV_KERNEL_AVX2 QV_FLATTEN uint32_t EncodeHashedAvx2(const uint8_t* units, uint32_t count, const HashedUnits& table,
                                                   uint8_t* bytes) {
  const V256::Vec multiplier = V256::Words(table.multiplier);
  const V256::Vec nonAscii = V256::Words(0xFF80);
  const V256::Vec exceptionsLow = V256::Bytes(table.exceptions.low);
  const V256::Vec exceptionsSpan = V256::Bytes(table.exceptions.span);
  uint32_t i = 0;
  for (; count - i >= 32; i += 32) {
    const V256::Vec first = V256::Load(units + 2 * i);
    const V256::Vec second = V256::Load(units + 2 * i + 32);
    // A block of ASCII, as in English text, needs no lookup.
    if (V256::NoneInCommon(V256::Or(first, second), nonAscii)) {
      V256::Store(bytes + i, V256::InterleaveLanes(V256::PackUnsigned16(first, second)));
      continue;
    }
    // In the order of packing the two: the lanes' halves paired.
    const V256::Vec firstBytes = SplitBytes(first);
    const V256::Vec secondBytes = SplitBytes(second);
    const V256::Vec low = _mm256_unpacklo_epi64(firstBytes, secondBytes);
    const V256::Vec high = _mm256_unpackhi_epi64(firstBytes, secondBytes);
    // Own bytes: a high byte 0, a low byte outside the range.
    const V256::Vec own = V256::And(V256::Equal8(high, V256::Zero()), V256::Outside8(low, exceptionsLow, exceptionsSpan));
    const V256::Vec slots = V256::PackUnsigned16(HashedSlots(first, multiplier), HashedSlots(second, multiplier));
    const V256::Vec bit4 = _mm256_slli_epi16(slots, 3);
    const V256::Vec bit5 = _mm256_slli_epi16(slots, 2);
    const V256::Vec hashed = V256::And(V256::Equal8(HashedPlane(table.groups[0], slots, bit4, bit5), low),
                                       V256::Equal8(HashedPlane(table.groups[1], slots, bit4, bit5), high));
    if (V256::Mask(V256::Or(own, hashed)) != 0xFFFFFFFFu) break;
    const V256::Vec byte = HashedPlane(table.groups[2], slots, bit4, bit5);
    V256::Store(bytes + i, V256::InterleaveLanes(V256::Select(own, low, byte)));
  }
  return i;
}

// 32 units a step: the unit and the byte of each unit's slot permuted from
// two registers each (vpermi2w takes bits 0-5 of the slot). No branch for
// blocks of ASCII: at this speed, European text's mispredictions of it
// would cost more than English text gains.
QV_KERNEL_AVX512 QV_FLATTEN uint32_t EncodeHashedAvx512(const uint8_t* units, uint32_t count,
                                                       const HashedUnits& table, uint8_t* bytes) {
  const V512::Vec slotUnitsLow = V512::LoadAligned(table.units);
  const V512::Vec slotUnitsHigh = V512::LoadAligned(table.units + 32);
  const V512::Vec slotBytesLow = V512::LoadAligned(table.bytes);
  const V512::Vec slotBytesHigh = V512::LoadAligned(table.bytes + 32);
  const V512::Vec multiplier = V512::Words(table.multiplier);
  const V512::Vec low = V512::Words(table.exceptions.low);
  const V512::Vec span = V512::Words(table.exceptions.span);
  const V512::Vec ownEnd = V512::Words(0x100);
  uint32_t i = 0;
  for (; count - i >= 32; i += 32) {
    const V512::Vec unit = V512::Load(units + 2 * i);
    const V512::Mask own = V512::Below16(unit, ownEnd) & V512::Outside16(unit, low, span);
    const V512::Vec slots = _mm512_srli_epi16(_mm512_mullo_epi16(unit, multiplier), HashedUnits::kShift);
    const V512::Mask hashed = V512::Equal16(V512::Permute16(slotUnitsLow, slots, slotUnitsHigh), unit);
    if ((own | hashed) != V512::kAllUnits) break;
    const V512::Vec byte = V512::Permute16(slotBytesLow, slots, slotBytesHigh);
    V256::Store(bytes + i, V512::Narrow(V512::Select16(own, unit, byte)));
  }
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
                                  .With(VectorLevel::kAvx2, MixedBlocksAvx2)
#endif
    ;

constexpr auto kPairEncode = LevelTable<PairEncodeStep>()
#if QV_X86_KERNELS
                                 .With(VectorLevel::kAvx2, EncodeDoubleByteAvx2)
#endif
    ;

constexpr auto kHashedEncode = LevelTable<HashedEncodeStep>()
#if QV_X86_KERNELS
                                   .With(VectorLevel::kAvx2, EncodeHashedAvx2)
                                   .With(VectorLevel::kAvx512, EncodeHashedAvx512)
#endif
    ;

// The slot of a unit, as the kernels compute it.
uint32_t HashedSlot(uint32_t unit, uint32_t multiplier) {
  return static_cast<uint16_t>(unit * multiplier) >> HashedUnits::kShift;
}

// Whether the multiplier gives every unit a slot of its own.
bool SetApart(const uint16_t* units, uint32_t count, uint32_t multiplier) {
  uint64_t used = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint64_t bit = uint64_t{1} << HashedSlot(units[k], multiplier);
    if (used & bit) return false;
    used |= bit;
  }
  return true;
}

}  // namespace

bool PrepareHashedUnits(const uint32_t* codes, ByteRange exceptions, HashedUnits& table) {
  uint16_t units[HashedUnits::kSlots];
  uint32_t count = 0;
  for (uint32_t unit = 0x80; unit < 0x10000; ++unit) {
    const bool own = unit < 0x100 && !exceptions.Holds(unit);
    if (own || codes[unit] >> 16 != 1 || (codes[unit] & 0xFF) < 0x80) continue;
    if (count == HashedUnits::kSlots) return false;
    units[count++] = static_cast<uint16_t>(unit);
  }
  // The first multiplier that sets the units apart (for 1252's 27, one of
  // the first few hundred).
  for (uint32_t multiplier = 1; multiplier < 0x10000; ++multiplier) {
    if (!SetApart(units, count, multiplier)) continue;
    table.multiplier = static_cast<uint16_t>(multiplier);
    table.exceptions = exceptions;
    std::memset(table.units, 0, sizeof table.units);
    std::memset(table.bytes, 0, sizeof table.bytes);
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t slot = HashedSlot(units[k], multiplier);
      table.units[slot] = units[k];
      table.bytes[slot] = static_cast<uint16_t>(codes[units[k]] & 0xFF);
    }
    for (uint32_t g = 0; g < 4; ++g) {
      for (uint32_t k = 0; k < 32; ++k) {
        const auto at = [&](uint32_t plane, uint32_t group) -> uint8_t {
          const uint32_t slot = 16 * group + k % 16;
          return static_cast<uint8_t>(plane == 0 ? table.units[slot] : plane == 1 ? table.units[slot] >> 8
                                                                                  : table.bytes[slot]);
        };
        for (uint32_t plane = 0; plane < 3; ++plane) table.groups[plane][g][k] = at(plane, g);
      }
    }
    return true;
  }
  return false;
}

TableKernels ActiveTableKernels() {
  const VectorLevel level = ActiveVectorLevel();
  return {kNearIdentity[level], kPairRun[level], kMixedBlocks[level], kPairEncode[level], kHashedEncode[level]};
}
