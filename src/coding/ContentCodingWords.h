// Internal to the coding layer: what the Base64 and the quoted-printable
// coders of ContentCoding share (ContentCodingBase64.cpp,
// ContentCodingQuotedPrintable.cpp): how much output they write per claim,
// and the reads of eight-byte words their fast paths make.
// Words are read with memcpy (no alignment assumed) and never past the
// input's end.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace contentcoding {

// The most output a coder writes per claim, and the least room it claims:
// it then writes into all the room the buffer has behind its content, up
// to kWindow, so the block grows only when it is full.
inline constexpr size_t kWindow = 16384;
inline constexpr uint32_t kLeastWindow = 64;

// Words are read in memory order with the first byte lowest.
static_assert(std::endian::native == std::endian::little, "the word-at-a-time paths assume little-endian words");

inline constexpr uint64_t kEachByte = 0x0101010101010101ull;
inline constexpr uint64_t kHighBits = kEachByte * 0x80;

inline uint64_t LoadWord(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// High bit set in the first byte of `word` (in memory order) that is 0, and
// maybe in later ones; 0 when no byte is 0.
inline uint64_t ZeroBytes(uint64_t word) { return (word - kEachByte) & ~word & kHighBits; }

// Index, in memory order, of the first byte flagged by ZeroBytes.
inline size_t FirstFlagged(uint64_t flags) { return static_cast<size_t>(std::countr_zero(flags)) / 8; }

}  // namespace contentcoding
