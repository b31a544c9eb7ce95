#include "os/posix/NameFold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "os/posix/tables/SimpleUppercase.h"

namespace qv::os::posix {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// The length of the well-formed UTF-8 sequence at `at` and its character
// in `value`; 0 when the byte there does not begin one.
size_t SequenceAt(std::string_view bytes, size_t at, uint32_t& value) {
  const auto lead = static_cast<uint8_t>(bytes[at]);
  size_t length = 0;
  uint32_t least = 0;
  if (lead < 0x80) {
    value = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, least = 0x80, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, least = 0x800, value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, least = 0x10000, value = lead & 0x07;
  } else {
    return 0;
  }
  if (bytes.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(bytes[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  return value < least || surrogate || value > 0x10FFFF ? 0 : length;
}

void AppendUnit(char16_t unit, std::string& fold) {
  fold += static_cast<char>(unit >> 8);
  fold += static_cast<char>(unit & 0xFF);
}

}  // namespace

char16_t SimpleUppercase(char16_t unit) {
  if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
  const auto* begin = std::begin(tables::kSimpleUppercase);
  const auto* end = std::end(tables::kSimpleUppercase);
  const auto* found =
      std::lower_bound(begin, end, unit, [](const tables::UppercasePair& pair, char16_t u) { return pair.unit < u; });
  return found != end && found->unit == unit ? found->upper : unit;
}

std::string FoldName(std::string_view utf8) {
  std::string fold;
  fold.reserve(utf8.size() * 2);
  for (size_t at = 0; at < utf8.size();) {
    uint32_t value = 0;
    const size_t length = SequenceAt(utf8, at, value);
    if (length == 0) {
      AppendUnit(static_cast<char16_t>(kEscapeBase + static_cast<uint8_t>(utf8[at])), fold);
      ++at;
      continue;
    }
    at += length;
    if (value >= 0x10000) {
      // A surrogate pair: no simple uppercase maps a unit of one.
      value -= 0x10000;
      AppendUnit(static_cast<char16_t>(0xD800 + (value >> 10)), fold);
      AppendUnit(static_cast<char16_t>(0xDC00 + (value & 0x3FF)), fold);
    } else {
      AppendUnit(SimpleUppercase(static_cast<char16_t>(value)), fold);
    }
  }
  return fold;
}

bool IsUtf8(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size();) {
    uint32_t value = 0;
    const size_t length = SequenceAt(bytes, at, value);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace qv::os::posix
