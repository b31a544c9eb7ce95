#include "charset/SystemUtf8.h"

#include "charset/Surrogates.h"

using namespace qv::utf16;

namespace {

// Units that stand for a byte of a POSIX name that is not valid UTF-8.
constexpr char16_t kEscapeFirst = 0xDC80;
constexpr char16_t kEscapeLast = 0xDCFF;

void AppendCodePoint(uint32_t value, std::string& out) {
  if (value < 0x80) {
    out += static_cast<char>(value);
    return;
  }
  const int trailing = value < 0x800 ? 1 : value < 0x10000 ? 2 : 3;
  static constexpr uint8_t kLeadMarks[] = {0, 0xC0, 0xE0, 0xF0};
  out += static_cast<char>(kLeadMarks[trailing] | (value >> (6 * trailing)));
  for (int shift = 6 * (trailing - 1); shift >= 0; shift -= 6) {
    out += static_cast<char>(0x80 | ((value >> shift) & 0x3F));
  }
}

void AppendUnits(uint32_t value, std::u16string& out) {
  if (value < kFirstSupplementary) {
    out += static_cast<char16_t>(value);
    return;
  }
  out += HighSurrogateOf(value);
  out += LowSurrogateOf(value);
}

// The length of the well-formed UTF-8 sequence at `at`, with its character
// in `value`; 0 when the byte there does not begin one (an overlong form,
// an encoded surrogate, a value beyond U+10FFFF or a cut sequence).
int DecodeSequence(const std::string& bytes, size_t at, uint32_t& value) {
  const auto lead = static_cast<uint8_t>(bytes[at]);
  int length;
  uint32_t least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, least = 0x80, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, least = 0x800, value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, least = 0x10000, value = lead & 0x07;
  } else {
    return 0;
  }
  if (bytes.size() - at < static_cast<size_t>(length)) return 0;
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(bytes[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  const bool surrogate = value >= kHighFirst && value <= kLowLast;
  if (value < least || surrogate || value > 0x10FFFF) return 0;
  return length;
}

}  // namespace

void SystemUtf8::FromUtf16(const char16_t* units, std::string& out) {
  out.clear();
  for (size_t i = 0; units[i] != 0; ++i) {
    const char16_t unit = units[i];
    if (IsHighSurrogate(unit) && IsLowSurrogate(units[i + 1])) {
      AppendCodePoint(JoinPair(unit, units[i + 1]), out);
      ++i;
    } else if (unit >= kEscapeFirst && unit <= kEscapeLast) {
      out += static_cast<char>(unit - kLowFirst);
    } else {
      AppendCodePoint(unit, out);
    }
  }
}

void SystemUtf8::ToUtf16(const std::string& bytes, std::u16string& out) {
  out.clear();
  for (size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<uint8_t>(bytes[at]);
    uint32_t value = byte;
    const int length = byte < 0x80 ? 1 : DecodeSequence(bytes, at, value);
    if (length == 0) {
      out += static_cast<char16_t>(kLowFirst + byte);
      ++at;
      continue;
    }
    AppendUnits(value, out);
    at += static_cast<size_t>(length);
  }
}
