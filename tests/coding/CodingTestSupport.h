// Helpers for the ContentCoding tests: coder results as std::string, and
// inputs copied into heap blocks of exactly their size, so that
// AddressSanitizer reports any read past the count a coder is given.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "coding/ContentCoding.h"
#include "core/Memory.h"
#include "core/StringBuffer.h"

namespace codingtest {

inline std::unique_ptr<char[]> ExactCopy(const char* bytes, size_t count) {
  std::unique_ptr<char[]> copy(new char[count]);
  if (count) std::memcpy(copy.get(), bytes, count);
  return copy;
}

inline std::string Repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

inline std::string Text(const StringBuffer& buffer) { return std::string(buffer.GetText(), buffer.Length()); }

inline std::string Base64Of(const std::string& bytes, int32_t lineLength = ContentCoding::kDefaultLineLength) {
  const auto input = ExactCopy(bytes.data(), bytes.size());
  StringBuffer out;
  EXPECT_TRUE(ContentCoding(lineLength).EncodeBase64(input.get(), bytes.size(), out));
  return Text(out);
}

inline std::string QuotedPrintableOf(const std::string& bytes,
                                     int32_t lineLength = ContentCoding::kDefaultLineLength) {
  const auto input = ExactCopy(bytes.data(), bytes.size());
  StringBuffer out;
  EXPECT_TRUE(ContentCoding(lineLength).EncodeQuotedPrintable(input.get(), bytes.size(), out));
  return Text(out);
}

// The decoded bytes (the counted ones only), or nullopt for no block.
using Decoder = uint8_t* (*)(const char*, uint64_t, uint32_t*);
inline std::optional<std::string> Decoded(Decoder decode, const std::string& text) {
  const auto input = ExactCopy(text.data(), text.size());
  uint32_t count = 12345;
  uint8_t* block = decode(input.get(), text.size(), &count);
  if (!block) {
    EXPECT_EQ(count, 0u);
    return std::nullopt;
  }
  std::string bytes(reinterpret_cast<const char*>(block), count);
  QvFree(block);
  return bytes;
}

inline std::optional<std::string> FromBase64(const std::string& text) {
  return Decoded(ContentCoding::DecodeBase64, text);
}
inline std::optional<std::string> FromQuotedPrintable(const std::string& text) {
  return Decoded(ContentCoding::DecodeQuotedPrintable, text);
}

}  // namespace codingtest
