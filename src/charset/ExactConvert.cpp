#include "charset/ExactConvert.h"

#include <cstring>

#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"

bool ConvertTextExactly(uint32_t fromCodePage, uint32_t toCodePage, const uint8_t* bytes, uint32_t length,
                        DataBuffer& out) {
  if (length == 0) return true;
  const EncodingConvert converter;
  DataBuffer converted;
  if (!converter.ConvertText(fromCodePage, toCodePage, bytes, length, converted)) return false;
  DataBuffer back;
  if (!converter.ConvertText(toCodePage, fromCodePage, converted.Data(), converted.Size(), back)) return false;
  if (back.Size() != length || std::memcmp(back.Data(), bytes, length) != 0) return false;
  out.Append(converted.Data(), converted.Size());
  return true;
}
