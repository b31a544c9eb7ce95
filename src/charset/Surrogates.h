// Surrogates: the UTF-16 surrogate pairs, by which the characters from
// U+10000 to U+10FFFF are written as two units: a high surrogate
// (D800-DBFF, the upper ten bits of value - 0x10000) followed by a low one
// (DC00-DFFF, the lower ten bits). A surrogate that is not part of such a
// pair stands alone and is kept as the unit it is.
#pragma once

#include <cstdint>

namespace qv::utf16 {

inline constexpr char32_t kHighFirst = 0xD800;
inline constexpr char32_t kLowFirst = 0xDC00;
inline constexpr char32_t kLowLast = 0xDFFF;
inline constexpr char32_t kFirstSupplementary = 0x10000;

constexpr bool IsHighSurrogate(char32_t unit) { return unit >= kHighFirst && unit < kLowFirst; }
constexpr bool IsLowSurrogate(char32_t unit) { return unit >= kLowFirst && unit <= kLowLast; }

// The character a high and a low surrogate stand for.
constexpr char32_t JoinPair(char32_t high, char32_t low) {
  return kFirstSupplementary + ((high - kHighFirst) << 10) + (low - kLowFirst);
}

// The two units of a character from U+10000 up.
constexpr char16_t HighSurrogateOf(char32_t value) {
  return static_cast<char16_t>(kHighFirst + ((value - kFirstSupplementary) >> 10));
}
constexpr char16_t LowSurrogateOf(char32_t value) {
  return static_cast<char16_t>(kLowFirst + ((value - kFirstSupplementary) & 0x3FF));
}

}  // namespace qv::utf16
