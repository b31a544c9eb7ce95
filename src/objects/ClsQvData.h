// ClsQvData: the behaviour behind the QvData automation class, a byte
// buffer for scripts. It holds the content, two settings (the line-end flag
// Crlf and the Base64 line length, which is never below 10), three
// descriptive strings and an error log.
//
// Text arrives as UTF-16 and becomes content in the ANSI code page
// (characters it cannot represent are lost); text goes out converted back.
// Where a member converts line ends, Crlf set makes every line end CR LF (a
// lone CR is dropped) and Crlf clear makes CR LF a bare LF.
//
// The file members fail with their result and with records in the log
// (FileAccess, FileLoader), which nothing but the object's end clears.
// The log keeps its texts in UTF-8 (Utf8Intake), so that a file name the ANSI
// code page cannot represent reads back intact from LastErrorText. Every
// other member fails only when what it takes in or makes cannot be held
// (beyond the library's 32-bit lengths or the automation limit, or no
// memory for it): false, or a null BSTR, with "Not enough memory" in the
// log (LogBase::LogNoMemory) and the object as it was. Otherwise an index
// outside the content gives 0, VT_NULL or an empty text, and a VARIANT
// that carries no bytes empties the content. Text results are new BSTRs,
// zero-length rather than null.
#pragma once

#include <cstdint>

#include "automation/Automation.h"
#include "charset/XString.h"
#include "core/DataBuffer.h"
#include "core/StringBuffer.h"
#include "log/Logger.h"

class ClsQvData {
 public:
  static constexpr int32_t kDefaultBase64LineLength = 72;
  static constexpr int32_t kMinBase64LineLength = 10;

  ClsQvData() = default;
  ClsQvData(const ClsQvData&) = delete;
  ClsQvData& operator=(const ClsQvData&) = delete;

  int32_t NumBytes() const;
  // 1 when the line-end flag is set, else 0; any non-zero value sets it.
  int32_t Crlf() const;
  void SetCrlf(int32_t value);
  int32_t Base64LineLength() const;
  // Values below 10 store 10.
  void SetBase64LineLength(int32_t value);

  // Replaces the content with the bytes the value carries (VariantBytes).
  bool LoadBinary(const VARIANT& value);
  // The whole content as a VT_ARRAY|VT_UI1 array, VT_NULL when empty.
  bool GetBinary(VARIANT* out) const;
  // The bytes from `fromIndex` on, at most `count` taken as unsigned (so a
  // negative count means "to the end"); VT_NULL when that is nothing.
  bool GetChunk(int32_t fromIndex, int32_t count, VARIANT* out) const;

  // Typed readers at any byte offset, unaligned; 0 when fewer bytes than
  // the reader's width remain at `index` (or the index is negative).
  int32_t GetByte(int32_t index) const;
  int32_t GetUnsignedByte(int32_t index) const;
  int32_t GetWord(int32_t index) const;
  int32_t GetUnsignedWord(int32_t index) const;
  int32_t GetWordBigEndian(int32_t index) const;
  int32_t GetUWordBigEndian(int32_t index) const;
  int32_t GetLong(int32_t index) const;
  int32_t GetLongBigEndian(int32_t index) const;

  // The descriptive strings: a put stores the text in the ANSI code page.
  BSTR Description() const;
  bool SetDescription(BSTR text);
  BSTR ContentType() const;
  bool SetContentType(BSTR text);
  // The last name put, or used by LoadFile, SaveToFile or SaveToTempFile,
  // read back as it was given (a put's in the ANSI code page).
  BSTR Filename();
  bool SetFilename(BSTR text);
  static BSTR Version();

  // The text as content, line ends converted.
  bool LoadString(BSTR text);
  // The text behind (before) the content, line ends as they are.
  bool AppendString(BSTR text);
  bool PrependString(BSTR text);
  // The content as text, line ends converted; a content that begins with
  // FF FE (and holds more) is the UTF-16LE text behind that mark instead.
  BSTR GetString() const;
  // `numChars` bytes of the content from `index` (0 when negative), as
  // text with line ends converted.
  BSTR GetSubString(int32_t index, int32_t numChars) const;

  // 1 when the file's bytes became the content (or it was written), else 0.
  int32_t LoadFile(BSTR filename);
  int32_t SaveToFile(BSTR filename);
  // The full name of the new file in the directory for temporary files,
  // named after the template (TempFile), or null when none was written.
  BSTR SaveToTempFile(BSTR templateFilename);

  BSTR GetBase64() const;
  bool LoadBase64(BSTR text);
  // Quoted-printable with lines of 72 characters.
  BSTR GetQuotedPrintable() const;
  bool LoadQuotedPrintable(BSTR text);
  // GetQuotedPrintable's text with "&", "<", ">" and '"' escaped for HTML.
  BSTR GetHtmlEscapedQP() const;
  // Static, so a text it cannot make is a null BSTR without a log record.
  static BSTR HtmlEscape(BSTR text);

  BSTR LastErrorText();
  BSTR LastErrorXml();
  BSTR LastErrorHtml();

 private:
  using Rendering = void (Logger::*)(StringBuffer&);
  using Decoder = bool (*)(const char* text, uint64_t count, DataBuffer& out);

  void ConvertLineEnds(StringBuffer& text) const;
  // The bytes (ANSI code page) as UTF-16 text, line ends converted.
  BSTR LinesOut(const uint8_t* bytes, uint32_t count) const;
  bool Concatenate(BSTR text, bool atFront);
  bool LoadDecoded(BSTR text, Decoder decode);
  // decoded_ empty, giving up rather than stopping, and not given up.
  void ResetDecoded();
  // Into `out`, which is set to give up; false when the form cannot be held.
  bool EncodeQuotedPrintable(StringBuffer& out) const;
  // Records that `bytes` could not be held; false, for the member's result.
  bool NoMemory(uint64_t bytes) const;
  // The text made, or null with the record of NoMemory(bytes).
  BSTR Made(BSTR text, uint64_t bytes) const;
  // The file name a client passes, every form made; false, with the record
  // of NoMemory, when one cannot be held.
  bool TakeName(XString& name, BSTR text) const;
  void RememberFileName(XString& name);
  BSTR Render(Rendering rendering);

  // The `width` bytes at `index`, or null when they are not all inside the
  // content. Compared without arithmetic that could overflow.
  const uint8_t* BytesAt(int32_t index, uint32_t width) const;
  // The unsigned value of `width` bytes at `index` in either order; 0 when
  // out of range.
  uint32_t LittleEndianAt(int32_t index, uint32_t width) const;
  uint32_t BigEndianAt(int32_t index, uint32_t width) const;

  bool crlf_ = true;
  DataBuffer content_;
  int32_t base64LineLength_ = kDefaultBase64LineLength;
  // Kept for the decoding loads (LoadDecoded): the text's ANSI form, and
  // the decoded bytes, which then change places with the content. Blocks
  // used again spare the new pages of a large allocation, which cost more
  // than the decoding (on Windows they come from the system every time).
  StringBuffer codedText_;
  DataBuffer decoded_;
  StringBuffer description_;
  StringBuffer contentType_;
  // Set in the form the name came in: ANSI from a put, UTF-16 from a file
  // member; XString converts it back either way.
  XString fileName_;
  // Recording a failure changes none of the object's state: the getters
  // that can fail stay const.
  mutable Logger log_;
};
