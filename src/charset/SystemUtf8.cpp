#include "charset/SystemUtf8.h"

#include "charset/Surrogates.h"
#include "os/Utf8Sequence.h"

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
  // U+20AC has two trailing bytes: E2 carries its top 4 bits, then 82 and AC carry six bits each.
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
    uint32_t value = 0;
    const size_t length = qv::os::Utf8SequenceAt(bytes, at, value);
    if (length == 0) {
      out += static_cast<char16_t>(kLowFirst + static_cast<uint8_t>(bytes[at]));
      ++at;
      continue;
    }
    AppendUnits(value, out);
    at += length;
  }
}
