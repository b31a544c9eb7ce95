#include "charset/StringBufferUtf16.h"

#include "charset/CodePages.h"
#include "charset/EncodingConvert.h"
#include "charset/ExactConvert.h"
#include "core/DataBuffer.h"
#include "core/Memory.h"
#include "core/StringBuffer.h"

namespace {

using namespace qv::codepage;

// Room a buffer made from UTF-16 text keeps behind its content.
constexpr uint64_t kSpareBytes = 6;

// A BSTR is UTF-16LE whatever its first unit: a leading U+FFFE is a
// character (which no ANSI code page has), not a mark that makes the rest
// big-endian.
void ToAnsi(BSTR text, DataBuffer& out) {
  EncodingConvert().ConvertText(kUtf16, EncodingConvert::AnsiCodePage(), reinterpret_cast<const uint8_t*>(text),
                                SysStringByteLen(text), out);
}

// A buffer holding the converted bytes, with the spare room behind them.
StringBuffer* NewHolding(const DataBuffer& ansi) {
  auto* buffer = new StringBuffer();
  buffer->Reallocate(QvCheckedSize(ansi.Size() + kSpareBytes));
  buffer->AppendBytes(ansi.Data(), static_cast<int32_t>(ansi.Size()));
  return buffer;
}

}  // namespace

StringBuffer* StringBufferUtf16::NewFromUtf16(BSTR text) {
  if (SysStringByteLen(text) == 0) return new StringBuffer(static_cast<const char*>(nullptr));
  DataBuffer ansi;
  ToAnsi(text, ansi);
  return NewHolding(ansi);
}

StringBuffer* StringBufferUtf16::NewExactFromUtf16(BSTR text) {
  if (SysStringByteLen(text) == 0) return new StringBuffer(static_cast<const char*>(nullptr));
  DataBuffer ansi;
  if (!ConvertTextExactly(kUtf16, EncodingConvert::AnsiCodePage(), reinterpret_cast<const uint8_t*>(text),
                          SysStringByteLen(text), ansi)) {
    return nullptr;
  }
  return NewHolding(ansi);
}

void StringBufferUtf16::AppendUtf16(StringBuffer& buffer, BSTR text) {
  if (!text) return;
  DataBuffer ansi;
  ToAnsi(text, ansi);
  buffer.AppendBytes(ansi.Data(), static_cast<int32_t>(ansi.Size()));
}

void StringBufferUtf16::SetFromUtf16(StringBuffer& buffer, BSTR text) {
  buffer.Clear();
  AppendUtf16(buffer, text);
}

BSTR StringBufferUtf16::ToUtf16(const StringBuffer& buffer) {
  DataBuffer utf16;
  EncodingConvert().ConvertFromAnsi(kUtf16, reinterpret_cast<const uint8_t*>(buffer.GetText()), buffer.Length(),
                                    utf16);
  const uint32_t units = utf16.Size() / 2;
  return SysAllocStringLen(units ? reinterpret_cast<const OLECHAR*>(utf16.Data()) : nullptr, units);
}
