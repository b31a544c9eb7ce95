// ConvertTextExactly: a conversion that either carries the text unchanged
// or refuses it. Lookups and names use it, so that a lossy form of an
// argument (characters dropped or replaced on the way into a code page)
// never stands in for the argument and matches something else.
//
// The text is converted with EncodingConvert::ConvertText and the result
// converted back; the conversion is exact when both directions report no
// loss and the way back gives the very bytes that went in. Then the result
// is appended to `out` and the answer is true; otherwise `out` is left as
// it was and the answer is false. Empty text is exact.
//
// Equal code pages are exact by definition (ConvertText hands the bytes on
// unchanged), so a caller that must also know that bytes are well formed
// in their code page converts through UTF-16 first.
#pragma once

#include <cstdint>

class DataBuffer;

bool ConvertTextExactly(uint32_t fromCodePage, uint32_t toCodePage, const uint8_t* bytes, uint32_t length,
                        DataBuffer& out);
