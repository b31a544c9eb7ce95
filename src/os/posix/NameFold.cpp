#include "os/posix/NameFold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "os/Utf8Sequence.h"
#include "os/posix/tables/SimpleUppercase.h"

namespace qv::os::posix {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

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
    const size_t length = Utf8SequenceAt(utf8, at, value);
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
    const size_t length = Utf8SequenceAt(bytes, at, value);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace qv::os::posix
