/*
 * Turns form text into name and value buffers, going over each piece twice: one pass counts the
 * decoded bytes, the other writes them into space reserved for that count. Both passes must agree
 * on what an escape is, or the writes would not match the claimed space. Parse looks for
 * separators in the still encoded text, so an escaped "=" or "&" becomes data and does not split a
 * field.
 */
#include "objects/FormParser.h"

#include <cstring>

#include "core/Memory.h"

namespace {

// The value of one character after "%", by the rule of the header.
uint32_t DigitValue(char c) {
  const uint32_t byte = static_cast<uint8_t>(c);
  // The mask folds lower case onto upper case: 'a' is 0x61, 0x61 & 0x4F is 0x41, and 65 - 55 gives
  // 10, as for 'A'.
  return byte < 0x41 ? byte - 0x30 : (byte & 0x4F) - 55;
}

}  // namespace

uint8_t FormParser::EscapedByte(char c1, char c2) {
  return static_cast<uint8_t>(16 * DigitValue(c1) + DigitValue(c2));
}

uint32_t FormParser::TextLength(const uint8_t* body, uint32_t size) {
  if (body == nullptr) return 0;
  const void* end = std::memchr(body, 0, size);
  return end == nullptr ? size : static_cast<uint32_t>(static_cast<const uint8_t*>(end) - body);
}

uint32_t FormParser::DecodedLength(const char* text, uint32_t length) {
  uint32_t escapes = 0;
  for (uint32_t i = 0; i < length; ++i) {
    // NOTE: only a "%" with two characters behind it in this piece is an
    // escape; a shorter one is an ordinary byte.
    if (text[i] == '%' && length - i > 2) {
      ++escapes;
      i += 2;
    }
  }
  // Each escape shrinks three characters to one byte: "a%20b" has length 5 and one escape, so 3.
  return length - 2 * escapes;
}

void FormParser::DecodeInto(const char* text, uint32_t length, DataBuffer& out) {
  const uint32_t decoded = DecodedLength(text, length);
  if (decoded == 0) return;
  // The sum is formed in 64 bits, so it cannot wrap before QvCheckedSize sees it.
  out.Reserve(QvCheckedSize(uint64_t{out.Size()} + decoded));
  uint8_t* write = out.Claim(decoded);
  for (uint32_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '+') {
      *write++ = ' ';
    } else if (c == '%' && length - i > 2) {
      *write++ = EscapedByte(text[i + 1], text[i + 2]);
      i += 2;
    } else {
      *write++ = static_cast<uint8_t>(c);
    }
  }
  out.Commit(decoded);
}

uint32_t FormParser::Parse(const char* text, uint32_t length, FieldSink& sink) {
  uint32_t fields = 0;
  const char* position = text;
  const char* const end = text + length;
  while (position < end) {
    const char* equals = static_cast<const char*>(std::memchr(position, '=', end - position));
    if (equals == nullptr) break;
    const char* valueStart = equals + 1;
    const char* ampersand = static_cast<const char*>(std::memchr(valueStart, '&', end - valueStart));
    const char* valueEnd = ampersand == nullptr ? end : ampersand;
    DataBuffer* name = nullptr;
    DataBuffer* value = nullptr;
    // The sink must set both pointers, as they are dereferenced without a check.
    sink.NewField(name, value);
    DecodeInto(position, static_cast<uint32_t>(equals - position), *name);
    DecodeInto(valueStart, static_cast<uint32_t>(valueEnd - valueStart), *value);
    ++fields;
    if (ampersand == nullptr) break;
    position = ampersand + 1;
  }
  return fields;
}
