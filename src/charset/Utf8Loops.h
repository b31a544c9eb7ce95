// Utf8Loops: the loops of the UTF-8 routes, written once as templates over
// a block type of Utf8Blocks.h (a struct with kBlock and the two prefix
// functions, and for the transcoding levels Decode and Encode), and the
// per-character code that the blocks leave the rest to.
//
// Text that mixes ASCII with other characters (accented European words,
// Japanese with spaces and digits) changes character width every few bytes.
// A branch per width is predicted well only while the width stays the same,
// so the ASCII bytes are not taken one by one: a block of 32 (AVX2), 16
// (SSE2) or 8 bytes is widened or narrowed at once, and only its ASCII prefix, found by
// counting trailing zeros of the block's non-ASCII mask, counts. The
// character that ends the prefix is then converted on its own, and so are
// the non-ASCII characters after it, as long as they follow each other.
//
// NOTE: a block store writes up to a whole block of output beyond what
// counts; the callers claim room for that (at most 2 output bytes per input
// byte when decoding; when encoding, kEncodeScratch bytes beyond 3 per
// unit).
//
// Part of Utf8FastPath.cpp, which alone includes it: everything here is
// internal to that file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "charset/EncodingUtf8.h"
#include "charset/Surrogates.h"
#include "charset/Utf8Blocks.h"
#include "core/OutputCursor.h"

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

}  // namespace
