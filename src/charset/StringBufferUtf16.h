// StringBufferUtf16: the text conversions between a StringBuffer, whose
// bytes are always in the system ANSI code page, and the UTF-16 text
// (BSTRs) of the automation interfaces.
//
// StringBuffer lives in the core layer, below the conversion engine, so
// these operations are kept here, beside the engine, and take the buffer as
// an argument. Characters the ANSI code page cannot represent are dropped on
// the way in; nothing is reported. A BSTR is text, never a file: a leading
// U+FEFF or U+FFFE is converted as a character (EncodingConvert::ConvertText),
// while 8-bit text coming back keeps the engine's rules for a leading UTF-8
// mark (content read from files has them).
#pragma once

#include <cstdint>

#include "automation/Automation.h"

class StringBuffer;

class StringBufferUtf16 {
 public:
  // A new buffer (the caller owns it) holding the text in the ANSI code
  // page. All of the BSTR's bytes are converted, embedded 0 characters
  // included; the block is the converted length + 6 bytes, the growth
  // increment 200. A null or empty BSTR gives an empty buffer with a 4-byte
  // block. Null when the converted text cannot be held (beyond the
  // library's 32-bit lengths, or no memory for it).
  static StringBuffer* NewFromUtf16(BSTR text);
  // NewFromUtf16 for a text that must be taken exactly or not at all (the
  // argument of a lookup): null when the ANSI code page cannot represent
  // every character of it as it is (ConvertTextExactly), and null as
  // NewFromUtf16 when it cannot be held.
  static StringBuffer* NewExactFromUtf16(BSTR text);
  // Appends the text converted as by NewFromUtf16; a null BSTR changes
  // nothing. False, with nothing appended, when the converted text cannot
  // be held, and false when the buffer gave up (StringBuffer::HasGivenUp).
  static bool AppendUtf16(StringBuffer& buffer, BSTR text);
  // Replaces the buffer's content with the text converted as by
  // NewFromUtf16 (a null BSTR empties it); false as AppendUtf16, the
  // buffer then empty.
  static bool SetFromUtf16(StringBuffer& buffer, BSTR text);
  // Whether the ANSI code page converts a BSTR of ASCII characters alone
  // (with an even byte length) unit for unit to the bytes of the same
  // values, as AppendUtf16 then does: so a reader of such text may take
  // its units at once.
  static bool AnsiKeepsAscii();
  // A new BSTR (the caller owns it) of the buffer's `Length()` bytes
  // converted from the ANSI code page; zero-length when there is nothing to
  // convert, and null only when the text cannot be made: a UTF-16 form
  // beyond the library's lengths or the automation limit, or no memory for
  // it. A caller returns null as a failed call, never as an empty text.
  static BSTR ToUtf16(const StringBuffer& buffer);
  // A new BSTR of `count` units (uninitialised when `units` is null), or
  // null when it passes the automation limit or cannot be had.
  static BSTR NewBstr(const OLECHAR* units, uint64_t count);

  // The most UTF-16 units a BSTR holds: its byte length and the 4-byte
  // prefix and 2-byte terminator stay within 2^31 - 1 bytes.
  static constexpr uint64_t kMaxBstrUnits = (0x7FFFFFFFu - 6) / 2;
};
