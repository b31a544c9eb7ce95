#include "charset/AsciiRun.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/VectorLevel.h"
#include "core/VectorOps128.h"
#include "core/VectorOps256.h"
#include "core/VectorOps512.h"

// The word test below reads units as they lie in memory.
static_assert(std::endian::native == std::endian::little, "UTF-16LE units are read as little-endian words");

namespace {

// The word steps and the item tail, where every level ends.
uint32_t WidenAsciiWords(const uint8_t* bytes, uint32_t count, uint8_t* units, uint32_t i) {
  for (; count - i >= 8; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    if (word & 0x8080808080808080ull) break;
    for (uint32_t k = 0; k < 8; ++k) {
      units[2 * (i + k)] = bytes[i + k];
      units[2 * (i + k) + 1] = 0;
    }
  }
  for (; i < count && bytes[i] < 0x80; ++i) {
    units[2 * i] = bytes[i];
    units[2 * i + 1] = 0;
  }
  return i;
}

// The word steps take ASCII only; the items after them any unit below
// 0x100 outside the exceptions.
uint32_t NarrowAsciiWords(const uint8_t* units, uint32_t count, ByteRange exceptions, uint8_t* bytes, uint32_t i) {
  for (; count - i >= 4; i += 4) {
    uint64_t word;
    std::memcpy(&word, units + 2 * i, 8);
    if (word & 0xFF80FF80FF80FF80ull) break;
    for (uint32_t k = 0; k < 4; ++k) bytes[i + k] = units[2 * (i + k)];
  }
  for (; i < count && units[2 * i + 1] == 0 && (units[2 * i] < 0x80 || !exceptions.Holds(units[2 * i])); ++i) {
    bytes[i] = units[2 * i];
  }
  return i;
}

uint32_t WidenAsciiScalar(const uint8_t* bytes, uint32_t count, uint8_t* units) {
  return WidenAsciiWords(bytes, count, units, 0);
}

uint32_t NarrowAsciiScalar(const uint8_t* units, uint32_t count, ByteRange exceptions, uint8_t* bytes) {
  return NarrowAsciiWords(units, count, exceptions, bytes, 0);
}

#if QV_X86_KERNELS
using V128 = VectorOps128;
using V256 = VectorOps256;
using V512 = VectorOps512;

// Sixteen-item steps from item i; returns where they stopped.
QV_KERNEL_SSE2 uint32_t WidenAscii16(const uint8_t* bytes, uint32_t count, uint8_t* units, uint32_t i) {
  for (; count - i >= 16; i += 16) {
    const V128::Vec chunk = V128::Load(bytes + i);
    if (V128::Mask(chunk) != 0) break;
    V128::Store(units + 2 * i, V128::WidenLow(chunk));
    V128::Store(units + 2 * i + 16, V128::WidenHigh(chunk));
  }
  return i;
}

// Whether the bytes packed from 16 units are all their own bytes: no unit
// was above 0xFF (`highBytes`: the units' high bytes, ORed in pairs) and no
// byte is in the exception range.
QV_KERNEL_SSE2 bool OwnBytes16(V128::Vec packed, V128::Vec highBytes, V128::Vec low, V128::Vec span) {
  const V128::Vec clear = V128::Equal16(highBytes, V128::Zero());
  return V128::Mask(V128::And(V128::Outside8(packed, low, span), clear)) == V128::kAllBytes;
}

QV_KERNEL_SSE2 uint32_t NarrowAscii16(const uint8_t* units, uint32_t count, ByteRange exceptions, uint8_t* bytes,
                                      uint32_t i) {
  const V128::Vec high = V128::Words(0xFF00);
  const V128::Vec low = V128::Bytes(exceptions.low);
  const V128::Vec span = V128::Bytes(exceptions.span);
  for (; count - i >= 16; i += 16) {
    const V128::Vec first = V128::Load(units + 2 * i);
    const V128::Vec second = V128::Load(units + 2 * i + 16);
    const V128::Vec packed = V128::PackUnsigned16(first, second);
    if (!OwnBytes16(packed, V128::And(V128::Or(first, second), high), low, span)) break;
    V128::Store(bytes + i, packed);
  }
  return i;
}

QV_KERNEL_SSE2 QV_FLATTEN uint32_t WidenAsciiSse2(const uint8_t* bytes, uint32_t count, uint8_t* units) {
  return WidenAsciiWords(bytes, count, units, WidenAscii16(bytes, count, units, 0));
}

QV_KERNEL_SSE2 QV_FLATTEN uint32_t NarrowAsciiSse2(const uint8_t* units, uint32_t count, ByteRange exceptions,
                                                   uint8_t* bytes) {
  return NarrowAsciiWords(units, count, exceptions, bytes, NarrowAscii16(units, count, exceptions, bytes, 0));
}

// 32 items a step from item i, for AVX2; returns where they stopped.
QV_KERNEL_AVX2 uint32_t WidenAscii32(const uint8_t* bytes, uint32_t count, uint8_t* units, uint32_t i) {
  for (; count - i >= 32; i += 32) {
    const V256::Vec chunk = V256::Load(bytes + i);
    if (V256::Mask(chunk) != 0) break;
    V256::Store(units + 2 * i, V256::WidenLow(chunk));
    V256::Store(units + 2 * i + 32, V256::WidenHigh(chunk));
  }
  return i;
}

QV_KERNEL_AVX2 uint32_t NarrowAscii32(const uint8_t* units, uint32_t count, ByteRange exceptions, uint8_t* bytes,
                                      uint32_t i) {
  const V256::Vec high = V256::Words(0xFF00);
  const V256::Vec low = V256::Bytes(exceptions.low);
  const V256::Vec span = V256::Bytes(exceptions.span);
  for (; count - i >= 32; i += 32) {
    const V256::Vec first = V256::Load(units + 2 * i);
    const V256::Vec second = V256::Load(units + 2 * i + 32);
    if (!V256::NoneInCommon(V256::Or(first, second), high)) break;
    const V256::Vec packed = V256::InterleaveLanes(V256::PackUnsigned16(first, second));
    if (V256::Mask(V256::Outside8(packed, low, span)) != V256::kAllBytes) break;
    V256::Store(bytes + i, packed);
  }
  return i;
}

// 64 units a step, for AVX-512: each half narrowed by a truncating move,
// and the own-byte test in mask registers.
QV_KERNEL_AVX512 uint32_t NarrowAscii64(const uint8_t* units, uint32_t count, ByteRange exceptions, uint8_t* bytes,
                                        uint32_t i) {
  const V512::Vec limit = V512::Words(0x100);
  const V512::Vec low = V512::Words(exceptions.low);
  const V512::Vec span = V512::Words(exceptions.span);
  for (; count - i >= 64; i += 64) {
    const V512::Vec first = V512::Load(units + 2 * i);
    const V512::Vec second = V512::Load(units + 2 * i + 64);
    // Own bytes: below 0x100 and not in the range.
    const V512::Mask own1 = V512::Below16(first, limit) & V512::Outside16(first, low, span);
    const V512::Mask own2 = V512::Below16(second, limit) & V512::Outside16(second, low, span);
    if ((own1 & own2) != V512::kAllUnits) break;
    V256::Store(bytes + i, V512::Narrow(first));
    V256::Store(bytes + i + 32, V512::Narrow(second));
  }
  return i;
}

// The kernels of the wider levels start with one 16-item block, as the
// UTF-8 routes do: in mixed text most runs are shorter than 32 items, and
// only a run that fills the first block goes on in the level's `Wide`
// blocks, then in 16-item blocks, words and items. Written once for the
// levels, these pass no vector: each level's entry inlines them.
template <uint32_t (*Wide)(const uint8_t*, uint32_t, uint8_t*, uint32_t)>
uint32_t WidenAsciiFromFirstBlock(const uint8_t* bytes, uint32_t count, uint8_t* units) {
  const uint32_t first = WidenAscii16(bytes, std::min(count, 16u), units, 0);
  if (first < 16) return WidenAsciiWords(bytes, count, units, first);
  const uint32_t i = Wide(bytes, count, units, first);
  return WidenAsciiWords(bytes, count, units, WidenAscii16(bytes, count, units, i));
}

template <uint32_t (*Wide)(const uint8_t*, uint32_t, ByteRange, uint8_t*, uint32_t)>
uint32_t NarrowAsciiFromFirstBlock(const uint8_t* units, uint32_t count, ByteRange exceptions, uint8_t* bytes) {
  const uint32_t first = NarrowAscii16(units, std::min(count, 16u), exceptions, bytes, 0);
  if (first < 16) return NarrowAsciiWords(units, count, exceptions, bytes, first);
  const uint32_t i = Wide(units, count, exceptions, bytes, first);
  return NarrowAsciiWords(units, count, exceptions, bytes, NarrowAscii16(units, count, exceptions, bytes, i));
}

QV_KERNEL_AVX2 QV_FLATTEN uint32_t WidenAsciiAvx2(const uint8_t* bytes, uint32_t count, uint8_t* units) {
  return WidenAsciiFromFirstBlock<WidenAscii32>(bytes, count, units);
}

QV_KERNEL_AVX2 QV_FLATTEN uint32_t NarrowAsciiAvx2(const uint8_t* units, uint32_t count, ByteRange exceptions,
                                                   uint8_t* bytes) {
  return NarrowAsciiFromFirstBlock<NarrowAscii32>(units, count, exceptions, bytes);
}

QV_KERNEL_AVX512 QV_FLATTEN uint32_t NarrowAsciiAvx512(const uint8_t* units, uint32_t count, ByteRange exceptions,
                                                       uint8_t* bytes) {
  return NarrowAsciiFromFirstBlock<NarrowAscii64>(units, count, exceptions, bytes);
}
#endif

using WidenKernel = decltype(AsciiRunKernels::widen);
using NarrowKernel = decltype(AsciiRunKernels::narrow);

constexpr auto kWiden = LevelTable<WidenKernel>(WidenAsciiScalar)
#if QV_X86_KERNELS
                            .With(VectorLevel::kSse2, WidenAsciiSse2)
                            .With(VectorLevel::kAvx2, WidenAsciiAvx2)
#endif
    ;

constexpr auto kNarrow = LevelTable<NarrowKernel>(NarrowAsciiScalar)
#if QV_X86_KERNELS
                             .With(VectorLevel::kSse2, NarrowAsciiSse2)
                             .With(VectorLevel::kAvx2, NarrowAsciiAvx2)
                             .With(VectorLevel::kAvx512, NarrowAsciiAvx512)
#endif
    ;

}  // namespace

AsciiRunKernels ActiveAsciiRuns() {
  const VectorLevel level = ActiveVectorLevel();
  return {kWiden[level], kNarrow[level]};
}
