/*
 * Splits a form body into name and value pairs and decodes each piece on its own, so an escape
 * cannot reach across a separator.
 */
#include "ReferenceForm.h"

#include <algorithm>
#include <cstring>

namespace {

int DigitValue(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  // The mask folds 'a' (0x61) onto 'A' (0x41), so both give 10.
  return u < 0x41 ? u - 0x30 : (u & 0x4F) - 55;
}

}  // namespace

std::string ReferenceForm::Decode(const char* text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && length - i > 2) {
      out += static_cast<char>(16 * DigitValue(text[i + 1]) + DigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

ReferenceForm::Fields ReferenceForm::Parse(const std::string& body) {
  Fields fields;
  const size_t end = std::min(body.size(), std::strlen(body.c_str()));
  size_t position = 0;
  while (position < end) {
    const size_t equals = body.find('=', position);
    // Trailing text without '=' is dropped: "a=1&b" yields one field, while "a&b=1" yields the
    // name "a&b".
    if (equals == std::string::npos || equals >= end) break;
    const size_t ampersand = body.find('&', equals + 1);
    // The search covers the whole body, so a '&' beyond the first 0 byte must not extend the
    // value.
    const size_t valueEnd = ampersand == std::string::npos || ampersand > end ? end : ampersand;
    fields.emplace_back(Decode(body.data() + position, equals - position),
                        Decode(body.data() + equals + 1, valueEnd - equals - 1));
    if (valueEnd == end) break;
    position = valueEnd + 1;
  }
  return fields;
}
