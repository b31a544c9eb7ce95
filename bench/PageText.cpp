#include "PageText.h"

#include "charset/TableCodePages.h"
#include "core/DataBuffer.h"

namespace qvsample {
namespace {

// Whether a unit is a letter of a script that single-byte pages carry
// (Latin, Greek, Cyrillic, Hebrew, Arabic, Thai): enough to build words.
bool IsLetter(uint32_t unit) {
  return (unit >= 0x00C0 && unit <= 0x024F && unit != 0x00D7 && unit != 0x00F7) ||
         (unit >= 0x0386 && unit <= 0x03CE) || (unit >= 0x0400 && unit <= 0x045F) ||
         (unit >= 0x05D0 && unit <= 0x05EA) || (unit >= 0x0621 && unit <= 0x064A) ||
         (unit >= 0x0E01 && unit <= 0x0E30) || (unit >= 0x0E40 && unit <= 0x0E46);
}

uint32_t Next(uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return static_cast<uint32_t>(state >> 32);
}

}  // namespace

std::vector<uint8_t> PageText(uint32_t codePage, uint32_t seed, size_t size) {
  // The page's letters in two groups, Latin and the others; the larger is
  // its script (1255's ƒ is no Hebrew letter, 437's Greek are symbols).
  std::vector<uint8_t> latinLetters, otherLetters;
  for (uint32_t b = 0x80; b < 0x100; ++b) {
    const uint8_t byte = static_cast<uint8_t>(b);
    DataBuffer unit;
    if (!DecodeTableCodePage(codePage, &byte, 1, unit) || unit.Size() != 2) continue;
    const uint32_t u = unit.Data()[0] | static_cast<uint32_t>(unit.Data()[1]) << 8;
    if (!IsLetter(u)) continue;
    (u < 0x0250 ? latinLetters : otherLetters).push_back(byte);
  }
  const bool latin = latinLetters.size() >= otherLetters.size();
  const std::vector<uint8_t>& letters = latin ? latinLetters : otherLetters;
  uint64_t state = (static_cast<uint64_t>(seed) << 32 | codePage) * 0x9E3779B97F4A7C15ull;
  std::vector<uint8_t> text;
  text.reserve(size + 128);
  auto letter = [&]() -> uint8_t {
    if (letters.empty() || (latin && Next(state) % 5 != 0)) return static_cast<uint8_t>('a' + Next(state) % 26);
    return letters[Next(state) % letters.size()];
  };
  while (text.size() < size) {
    const size_t lineEnd = text.size() + 30 + Next(state) % 71;
    while (text.size() < lineEnd) {
      const uint32_t length = 2 + Next(state) % 8;
      if (Next(state) % 20 == 0) {
        for (uint32_t k = 0; k < length % 4 + 1; ++k) text.push_back(static_cast<uint8_t>('0' + Next(state) % 10));
      } else {
        for (uint32_t k = 0; k < length; ++k) text.push_back(letter());
      }
      const uint32_t mark = Next(state) % 10;
      if (mark == 0) text.push_back('.');
      if (mark == 1) text.push_back(',');
      text.push_back(' ');
    }
    text.push_back('\r');
    text.push_back('\n');
  }
  text.resize(size);
  return text;
}

}  // namespace qvsample
