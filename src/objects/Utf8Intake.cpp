#include "objects/Utf8Intake.h"

#include <cstring>

#include "charset/CodePages.h"
#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"
#include "core/StringBuffer.h"

using qv::codepage::kUtf8;

const char* Utf8Intake::Take(const char* text, bool utf8Value, StringBuffer& room) const {
  if (utf8Value) return text;
  DataBuffer utf8;
  EncodingConvert().ConvertFromAnsi(kUtf8, reinterpret_cast<const uint8_t*>(text),
                                    static_cast<uint32_t>(std::strlen(text)), utf8);
  room.AppendBytes(utf8.Data(), static_cast<int32_t>(utf8.Size()));
  return room.GetText();
}
