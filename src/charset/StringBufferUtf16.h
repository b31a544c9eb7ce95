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

#include "automation/Automation.h"

class StringBuffer;

class StringBufferUtf16 {
 public:
  // A new buffer (the caller owns it) holding the text in the ANSI code
  // page. All of the BSTR's bytes are converted, embedded 0 characters
  // included; the block is the converted length + 6 bytes, the growth
  // increment 200. A null or empty BSTR gives an empty buffer with a 4-byte
  // block.
  static StringBuffer* NewFromUtf16(BSTR text);
  // NewFromUtf16 for a text that must be taken exactly or not at all (the
  // argument of a lookup): null when the ANSI code page cannot represent
  // every character of it as it is (ConvertTextExactly).
  static StringBuffer* NewExactFromUtf16(BSTR text);
  // Appends the text converted as by NewFromUtf16; a null BSTR changes
  // nothing.
  static void AppendUtf16(StringBuffer& buffer, BSTR text);
  // Replaces the buffer's content with the text converted as by
  // NewFromUtf16 (a null BSTR empties it).
  static void SetFromUtf16(StringBuffer& buffer, BSTR text);
  // A new BSTR (the caller owns it) of the buffer's `Length()` bytes
  // converted from the ANSI code page; zero-length, never null, when there
  // is nothing to convert.
  static BSTR ToUtf16(const StringBuffer& buffer);
};
