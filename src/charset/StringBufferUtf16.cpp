#include "charset/StringBufferUtf16.h"

#include <memory>

#include "charset/AsciiRun.h"
#include "charset/CodePages.h"
#include "charset/EncodingConvert.h"
#include "charset/ExactConvert.h"
#include "core/DataBuffer.h"
#include "core/Memory.h"
#include "core/StringBuffer.h"
#include "os/Os.h"

namespace {

using namespace qv::codepage;

// Room a buffer made from UTF-16 text keeps behind its content.
constexpr uint64_t kSpareBytes = 6;

// A BSTR is UTF-16LE whatever its first unit: a leading U+FFFE is a
// character (which no ANSI code page has), not a mark that makes the rest
// big-endian. False, with `out` given up, when the converted text cannot
// be held.
bool ToAnsi(BSTR text, DataBuffer& out) {
  out.SetGivesUpBeyondLimit();
  EncodingConvert().ConvertText(kUtf16, EncodingConvert::AnsiCodePage(), reinterpret_cast<const uint8_t*>(text),
                                SysStringByteLen(text), out);
  return !out.HasGivenUp();
}

// The code pages that Windows reports as ANSI code pages: in each, U+0000
// to U+007F are the bytes 00 to 7F in both directions.
bool KeepsAscii(uint32_t codePage) {
  return codePage == 874 || codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ||
         (codePage >= 1250 && codePage <= 1258) || codePage == kUtf8;
}

// Text of ASCII characters alone, narrowed unit for unit: what the engine
// makes of it in those code pages, without its per-call work (most text
// that scripts pass is ASCII). False, with the content as it was (the block
// may have grown), for any other text or code page, and when the room for
// it cannot be had.
bool AppendAscii(BSTR text, StringBuffer& buffer) {
  const uint32_t bytes = SysStringByteLen(text);
  // The system's answer is every one of those code pages as it is, so
  // EncodingConvert::AnsiCodePage's check of it is not needed here.
  if (bytes % 2 != 0 || !KeepsAscii(qv::os::AnsiCodePage())) return false;
  const uint32_t units = bytes / 2;
  uint8_t* room = buffer.Claim(units);
  if (room == nullptr) return false;
  const uint32_t narrowed =
      ActiveAsciiRuns().narrow(reinterpret_cast<const uint8_t*>(text), units, kHighHalf, room);
  if (narrowed != units) return false;
  buffer.Commit(units);
  return true;
}

// Gives `buffer`, which is empty, the converted text in `ansi` without
// copying it: ansi's block, cut down to the text and kSpareBytes, becomes
// the buffer's (shrinking a block moves nothing: the heap splits it, or the
// system keeps its pages). A large text is thus written once, into one
// fresh block, as the ASCII case writes it. False, with `ansi` still
// holding the text, when the block cannot be cut.
bool MoveConverted(DataBuffer& ansi, StringBuffer& buffer) {
  const uint32_t size = ansi.Size();
  const uint64_t capacity = uint64_t{size} + kSpareBytes;
  uint8_t* const block = ansi.Detach();
  if (block == nullptr) return false;
  void* const fitted = QvTryRealloc(block, capacity);
  if (fitted == nullptr) {
    ansi.TakeOwnership(block, size);
    return false;
  }
  buffer.TakeOwnership(static_cast<char*>(fitted), size, static_cast<uint32_t>(capacity));
  return true;
}

// A new buffer holding the text in the ANSI code page, in a block of its
// length + kSpareBytes: ASCII text narrowed at once (AppendAscii is exact),
// other text converted by `convert`, which appends to a DataBuffer that
// gives up and may refuse, and whose block the buffer then takes. Null when
// it refuses or the text cannot be held.
template <class Convert>
StringBuffer* NewConverted(BSTR text, Convert convert) {
  if (SysStringByteLen(text) == 0) return new StringBuffer(static_cast<const char*>(nullptr));
  // One unit is one byte in the ASCII case; otherwise this block goes back
  // before the conversion makes its own. When it cannot be had, the
  // converted text may still fit.
  std::unique_ptr<StringBuffer> buffer(StringBuffer::NewInBlock(uint64_t{SysStringLen(text)} + kSpareBytes));
  if (buffer != nullptr && AppendAscii(text, *buffer)) return buffer.release();
  buffer.reset();
  DataBuffer ansi;
  ansi.SetGivesUpBeyondLimit();
  if (!convert(ansi) || ansi.HasGivenUp()) return nullptr;
  buffer = std::make_unique<StringBuffer>();
  return MoveConverted(ansi, *buffer) ? buffer.release() : nullptr;
}

}  // namespace

StringBuffer* StringBufferUtf16::NewFromUtf16(BSTR text) {
  return NewConverted(text, [text](DataBuffer& ansi) { return ToAnsi(text, ansi); });
}

StringBuffer* StringBufferUtf16::NewExactFromUtf16(BSTR text) {
  return NewConverted(text, [text](DataBuffer& ansi) {
    return ConvertTextExactly(kUtf16, EncodingConvert::AnsiCodePage(), reinterpret_cast<const uint8_t*>(text),
                              SysStringByteLen(text), ansi);
  });
}

bool StringBufferUtf16::AppendUtf16(StringBuffer& buffer, BSTR text) {
  if (!text || AppendAscii(text, buffer)) return true;
  DataBuffer ansi;
  if (!ToAnsi(text, ansi)) return false;
  if (buffer.Length() == 0 && !buffer.HasGivenUp() && MoveConverted(ansi, buffer)) return true;
  buffer.AppendBytes(ansi.Data(), static_cast<int32_t>(ansi.Size()));
  return !buffer.HasGivenUp();
}

bool StringBufferUtf16::AnsiKeepsAscii() { return KeepsAscii(qv::os::AnsiCodePage()); }

bool StringBufferUtf16::SetFromUtf16(StringBuffer& buffer, BSTR text) {
  buffer.Clear();
  return AppendUtf16(buffer, text);
}

BSTR StringBufferUtf16::ToUtf16(const StringBuffer& buffer) {
  DataBuffer utf16;
  utf16.SetGivesUpBeyondLimit();
  EncodingConvert().ConvertFromAnsi(kUtf16, reinterpret_cast<const uint8_t*>(buffer.GetText()), buffer.Length(),
                                    utf16);
  if (utf16.HasGivenUp()) return nullptr;
  return NewBstr(reinterpret_cast<const OLECHAR*>(utf16.Data()), utf16.Size() / 2);
}

BSTR StringBufferUtf16::NewBstr(const OLECHAR* units, uint64_t count) {
  // A BSTR counts its length in bytes, in 32 bits; the automation
  // allocators refuse what passes that (SysAllocStringLen answers null).
  if (count > kMaxBstrUnits || !QvMayAllocate(count * sizeof(OLECHAR))) return nullptr;
  return SysAllocStringLen(count != 0 ? units : nullptr, static_cast<UINT>(count));
}
