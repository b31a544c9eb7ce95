// Helpers shared by the charset tests: running a conversion into a fresh
// DataBuffer and getting back its result and bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/DataBuffer.h"

namespace qvtest {

using Bytes = std::vector<uint8_t>;

struct Converted {
  bool ok;
  Bytes bytes;
  bool operator==(const Converted&) const = default;
};

inline Bytes BytesOf(const DataBuffer& buffer) {
  return Bytes(buffer.Data(), buffer.Data() + buffer.Size());
}

// Calls `convert(data, length, out)` on a copy of `in` held in a block of
// exactly its size, so that AddressSanitizer sees a read past the end.
template <typename Convert>
Converted Run(const Bytes& in, Convert convert) {
  Bytes exact(in);
  exact.shrink_to_fit();
  DataBuffer out;
  const bool ok = convert(exact.empty() ? nullptr : exact.data(), static_cast<uint32_t>(exact.size()), out);
  return {ok, BytesOf(out)};
}

// The bytes a transformation that reports nothing (the ISO-2022
// converters) appends for `in`.
template <typename Transform>
Bytes Transformed(const Bytes& in, Transform transform) {
  return Run(in, [&](const uint8_t* p, uint32_t n, DataBuffer& out) {
           transform(p, n, out);
           return true;
         }).bytes;
}

// A row of a table of transformation cases.
struct TransformCase {
  const char* why;
  Bytes in;
  Bytes out;
};

// UTF-16LE bytes of units.
inline Bytes Utf16(const std::u16string& text) {
  Bytes out;
  for (char16_t unit : text) {
    out.push_back(static_cast<uint8_t>(unit));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return out;
}

// The standard UTF-8 and UTF-16LE forms of one value (a surrogate value
// as its own three bytes or unit), written out here bit by bit, apart from
// the converters under test.
inline void AppendUtf8(char32_t value, Bytes& out) {
  if (value < 0x80) {
    out.push_back(static_cast<uint8_t>(value));
    return;
  }
  const int trailing = value < 0x800 ? 1 : value < 0x10000 ? 2 : 3;
  const uint8_t marks[] = {0, 0xC0, 0xE0, 0xF0};
  out.push_back(static_cast<uint8_t>(marks[trailing] | value >> (6 * trailing)));
  for (int i = trailing - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(0x80 | (value >> (6 * i) & 0x3F)));
}

inline void AppendUtf16(char32_t value, Bytes& out) {
  auto unit = [&out](char32_t u) {
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
  };
  if (value < 0x10000) {
    unit(value);
    return;
  }
  unit(0xD800 + ((value - 0x10000) >> 10));
  unit(0xDC00 + (value & 0x3FF));
}

}  // namespace qvtest
