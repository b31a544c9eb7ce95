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

#if QV_X86_KERNELS
#include "core/VectorOps512.h"
#endif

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
using V128 = VectorOps128;
using V256 = VectorOps256;
using V512 = VectorOps512;

// The mask of the 16 units in `first` and `second` that are above 0x7F, one
// bit per unit.
QV_KERNEL_SSE2 uint32_t NonAsciiUnits16(V128::Vec first, V128::Vec second) {
  const V128::Vec limit = V128::Words(0x7F);
  // Units above 0x7F as signed numbers: the ones above 0x7FFF are negative,
  // so they are found as "less than 0" too.
  const V128::Vec above1 = V128::Or(V128::Greater16(first, limit), V128::Negative16(first));
  const V128::Vec above2 = V128::Or(V128::Greater16(second, limit), V128::Negative16(second));
  return V128::Mask(V128::Pack16(above1, above2));
}

struct Sse2Block {
  static constexpr uint32_t kBlock = 16;
  static constexpr bool kTranscodes = false;
  using First = Sse2Block;

  QV_KERNEL_SSE2 static uint32_t Widen(const uint8_t* at, uint8_t* out) {
    const V128::Vec bytes = V128::Load(at);
    V128::Store(out, V128::WidenLow(bytes));
    V128::Store(out + 16, V128::WidenHigh(bytes));
    const uint32_t high = V128::Mask(bytes);
    return high == 0 ? kBlock : static_cast<uint32_t>(__builtin_ctz(high));
  }

  QV_KERNEL_SSE2 static uint32_t Narrow(const uint8_t* at, uint8_t* out) {
    const V128::Vec first = V128::Load(at);
    const V128::Vec second = V128::Load(at + 16);
    V128::Store(out, V128::PackUnsigned16(first, second));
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
//
// These steps are written once for 16- and 32-byte vectors
// (Utf8VectorSteps.inc, as Utf8BlockParts.h's steps128 and steps256).
struct Ssse3Block : Sse2Block {
  static constexpr bool kTranscodes = true;
  static constexpr uint32_t kDecodeBytes = 32;
  static constexpr uint32_t kEncodeUnits = 8;
  static constexpr uint32_t kWhole = kBlock;

  QV_KERNEL_SSSE3 static bool WidenWhole(const uint8_t* at, uint8_t* out) { return Widen(at, out) == kBlock; }
  QV_KERNEL_SSSE3 static bool NarrowWhole(const uint8_t* at, uint8_t* out) { return Narrow(at, out) == kBlock; }

  QV_KERNEL_SSSE3 static uint32_t Decode(const uint8_t* at, uint8_t*& out) {
    const V128::Vec first = V128::Load(at);
    const V128::Vec second = V128::Load(at + 16);
    return steps128::DecodeVectors(at, out, Joined<uint32_t>(steps128::MasksOf(first), steps128::MasksOf(second), 16));
  }

  QV_KERNEL_SSSE3 static Encoded Encode(const uint8_t* at, uint8_t*& out) { return steps128::EncodeUnits(at, out); }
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
    const V256::Vec bytes = V256::Load(at);
    V256::Store(out, V256::WidenLow(bytes));
    V256::Store(out + 32, V256::WidenHigh(bytes));
    return V256::Mask(bytes) == 0;
  }

  QV_KERNEL_AVX2 static bool NarrowWhole(const uint8_t* at, uint8_t* out) {
    const V256::Vec first = V256::Load(at);
    const V256::Vec second = V256::Load(at + 32);
    V256::Store(out, V256::InterleaveLanes(V256::PackUnsigned16(first, second)));
    return V256::NoneInCommon(V256::Or(first, second), V256::Words(0xFF80));
  }
  QV_KERNEL_AVX2 static uint32_t Widen(const uint8_t* at, uint8_t* out) {
    const V256::Vec bytes = V256::Load(at);
    V256::Store(out, V256::WidenLow(bytes));
    V256::Store(out + 32, V256::WidenHigh(bytes));
    const uint32_t high = V256::Mask(bytes);
    return high == 0 ? kBlock : static_cast<uint32_t>(__builtin_ctz(high));
  }

  QV_KERNEL_AVX2 static uint32_t Narrow(const uint8_t* at, uint8_t* out) {
    const V256::Vec first = V256::Load(at);
    const V256::Vec second = V256::Load(at + 32);
    V256::Store(out, V256::InterleaveLanes(V256::PackUnsigned16(first, second)));
    // Units above 0x7F: any of bits 7-15 set (the saturating pack folds
    // them into bytes, so they are tested on the units).
    const V256::Vec high = V256::Words(0xFF80);
    const V256::Vec zero = V256::Zero();
    const V256::Vec ascii1 = V256::Equal16(V256::And(first, high), zero);
    const V256::Vec ascii2 = V256::Equal16(V256::And(second, high), zero);
    const uint32_t above = ~V256::Mask(V256::InterleaveLanes(V256::Pack16(ascii1, ascii2)));
    return above == 0 ? kBlock : static_cast<uint32_t>(__builtin_ctz(above));
  }

  QV_KERNEL_AVX2 static uint32_t Decode(const uint8_t* at, uint8_t*& out) {
    const ByteMasks<uint64_t> masks =
        Joined<uint64_t>(steps256::MasksOf(V256::Load(at)), steps256::MasksOf(V256::Load(at + 32)), 32);
    return steps256::DecodeVectors(at, out, masks);
  }

  QV_KERNEL_AVX2 static Encoded Encode(const uint8_t* at, uint8_t*& out) { return steps256::EncodeUnits(at, out); }
};

// The AVX-512 (F, BW, VL) blocks: the ASCII runs in 64-byte vectors, and
// the decoding block's masks straight from comparisons into mask
// registers; the rest as AVX2 does it.
struct Avx512Block : Avx2Block {
  static constexpr uint32_t kWhole = 64;

  // NOTE: halves are loaded from memory rather than extracted from a
  // 512-bit vector: GCC 12's extract starts from an "undefined" vector that
  // -Wmaybe-uninitialized reports in the 32-bit build.
  QV_KERNEL_AVX512 static bool WidenWhole(const uint8_t* at, uint8_t* out) {
    const V512::Vec bytes = V512::Load(at);
    V512::Store(out, V512::LoadWidened(at));
    V512::Store(out + 64, V512::LoadWidened(at + 32));
    return V512::Negative8(bytes) == 0;
  }

  QV_KERNEL_AVX512 static bool NarrowWhole(const uint8_t* at, uint8_t* out) {
    const V512::Vec first = V512::Load(at);
    const V512::Vec second = V512::Load(at + 64);
    V512::Store(out, V512::InterleaveLanes(V512::PackUnsigned16(first, second)));
    return V512::Test16(V512::Or(first, second), V512::Words(0xFF80)) == 0;
  }

  QV_KERNEL_AVX512 static uint32_t Decode(const uint8_t* at, uint8_t*& out) {
    using V = V512;
    const V::Vec bytes = V::Load(at);
    const ByteMasks<uint64_t> masks = {
        V::Negative8(bytes),
        V::Less8(bytes, V::Bytes(0xC0)),
        V::Greater8(bytes, V::Bytes(0xC1)),
        V::Greater8(bytes, V::Bytes(0xDF)),
        V::Greater8(bytes, V::Bytes(0xEF)),
        V::Equal8(bytes, V::Bytes(0xE0)),
        V::Less8(bytes, V::Bytes(0xA0)),
    };
    return steps256::DecodeVectors(at, out, masks);
  }
};
#endif

}  // namespace
