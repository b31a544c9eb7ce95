// ConvertState: the state one character-by-character conversion carries from
// character to character. A fresh one (zero) starts every conversion and is
// handed to each DecodeChar and EncodeUnit call of that conversion; the
// stateless UTF-8 converter ignores it.
#pragma once

#include <cstdint>

struct ConvertState {
  uint32_t value = 0;
};
