#include "objects/ClsQvData.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "charset/StringBufferUtf16.h"
#include "coding/ContentCoding.h"
#include "core/Memory.h"
#include "QuorvelVersion.h"
#include "objects/Utf8Intake.h"
#include "objects/VariantBytes.h"
#include "platform/FileAccess.h"
#include "platform/FileLoader.h"
#include "platform/TempFile.h"

int32_t ClsQvData::NumBytes() const { return static_cast<int32_t>(content_.Size()); }

int32_t ClsQvData::Crlf() const { return crlf_ ? 1 : 0; }

void ClsQvData::SetCrlf(int32_t value) { crlf_ = value != 0; }

int32_t ClsQvData::Base64LineLength() const { return base64LineLength_; }

void ClsQvData::SetBase64LineLength(int32_t value) {
  base64LineLength_ = value < kMinBase64LineLength ? kMinBase64LineLength : value;
}

bool ClsQvData::LoadBinary(const VARIANT& value) {
  DataBuffer loaded;
  loaded.SetGivesUpBeyondLimit();
  VariantBytes::Load(value, loaded);
  if (loaded.HasGivenUp()) return NoMemory(loaded.Size());
  content_.Swap(loaded);
  return true;
}

bool ClsQvData::GetBinary(VARIANT* out) const {
  return content_.ToVariant(out) || NoMemory(content_.Size());
}

bool ClsQvData::GetChunk(int32_t fromIndex, int32_t count, VARIANT* out) const {
  return content_.ChunkToVariant(out, fromIndex, count) || NoMemory(content_.Size());
}

bool ClsQvData::NoMemory(uint64_t bytes) const {
  log_.LogNoMemory(bytes);
  return false;
}

BSTR ClsQvData::Made(BSTR text, uint64_t bytes) const {
  if (text == nullptr) NoMemory(bytes);
  return text;
}

const uint8_t* ClsQvData::BytesAt(int32_t index, uint32_t width) const {
  if (index < 0) return nullptr;
  const uint32_t start = static_cast<uint32_t>(index);
  const uint32_t size = content_.Size();
  // The order of the tests matters: once start >= size is ruled out, size - start cannot wrap.
  // With 5 bytes of content, width 4 fits at index 1 (4 left) but not at index 2 (3 left).
  if (start >= size || size - start < width) return nullptr;
  return content_.Data() + start;
}

uint32_t ClsQvData::LittleEndianAt(int32_t index, uint32_t width) const {
  const uint8_t* bytes = BytesAt(index, width);
  uint32_t value = 0;
  // Byte i lands 8 * i bits up, so the bytes 34 12 give 0x1234. A null from BytesAt stops the loop
  // before its first step and leaves 0.
  for (uint32_t i = 0; bytes != nullptr && i < width; ++i) value |= uint32_t{bytes[i]} << (8 * i);
  return value;
}

uint32_t ClsQvData::BigEndianAt(int32_t index, uint32_t width) const {
  const uint8_t* bytes = BytesAt(index, width);
  uint32_t value = 0;
  // Earlier bytes move up as later ones arrive: 12 34 gives 0x12, then 0x1234.
  for (uint32_t i = 0; bytes != nullptr && i < width; ++i) value = (value << 8) | bytes[i];
  return value;
}

// The narrowing cast carries the sign: a byte FF reads as -1 here and as 255 from GetUnsignedByte.
// Since a bad index also gives 0, only NumBytes tells it from a stored 0.
int32_t ClsQvData::GetByte(int32_t index) const { return static_cast<int8_t>(LittleEndianAt(index, 1)); }

int32_t ClsQvData::GetUnsignedByte(int32_t index) const {
  return static_cast<int32_t>(LittleEndianAt(index, 1));
}

// The bytes FE FF form 0xFFFE, which is -2 here and 65534 from GetUnsignedWord.
int32_t ClsQvData::GetWord(int32_t index) const { return static_cast<int16_t>(LittleEndianAt(index, 2)); }

int32_t ClsQvData::GetUnsignedWord(int32_t index) const {
  return static_cast<int32_t>(LittleEndianAt(index, 2));
}

// The same bytes FE FF form 0xFEFF in this order: -257 here, 65279 from GetUWordBigEndian.
int32_t ClsQvData::GetWordBigEndian(int32_t index) const {
  return static_cast<int16_t>(BigEndianAt(index, 2));
}

int32_t ClsQvData::GetUWordBigEndian(int32_t index) const {
  return static_cast<int32_t>(BigEndianAt(index, 2));
}

int32_t ClsQvData::GetLong(int32_t index) const { return static_cast<int32_t>(LittleEndianAt(index, 4)); }

int32_t ClsQvData::GetLongBigEndian(int32_t index) const {
  return static_cast<int32_t>(BigEndianAt(index, 4));
}

// ---- Text, files and codings ----

namespace {

constexpr char kVersion[] = QV_VERSION_SHORT_TEXT;
constexpr int32_t kQuotedPrintableLineLength = 72;
// What the file members' ANSI records become in the log (UTF-8).
const Utf8Intake kUtf8Intake{};

// The BSTR's text in the ANSI code page; null when it cannot be held.
std::unique_ptr<StringBuffer> Ansi(BSTR text) {
  return std::unique_ptr<StringBuffer>(StringBufferUtf16::NewFromUtf16(text));
}

// The text in the field, or false with the field as it was.
bool Store(StringBuffer& field, BSTR text) {
  const std::unique_ptr<StringBuffer> ansi = Ansi(text);
  if (ansi == nullptr) return false;
  field.Swap(*ansi);
  return true;
}

// The bytes of a BSTR, for the log of a text that could not be held.
uint64_t BytesOf(BSTR text) { return SysStringByteLen(text); }

BSTR Utf16(const char* ansi) {
  const StringBuffer text(ansi);
  return StringBufferUtf16::ToUtf16(text);
}

}  // namespace

BSTR ClsQvData::Description() const {
  return Made(StringBufferUtf16::ToUtf16(description_), description_.Length());
}

bool ClsQvData::SetDescription(BSTR text) { return Store(description_, text) || NoMemory(BytesOf(text)); }

BSTR ClsQvData::ContentType() const {
  return Made(StringBufferUtf16::ToUtf16(contentType_), contentType_.Length());
}

bool ClsQvData::SetContentType(BSTR text) { return Store(contentType_, text) || NoMemory(BytesOf(text)); }

BSTR ClsQvData::Filename() { return fileName_.ToBstr(); }

bool ClsQvData::SetFilename(BSTR text) {
  // All of the converted bytes, as Description and ContentType keep them: a
  // U+0000 in the name stays in the field (opening such a name is refused).
  const std::unique_ptr<StringBuffer> ansi = Ansi(text);
  if (ansi == nullptr) return NoMemory(BytesOf(text));
  fileName_.SetAnsi(ansi->GetText(), ansi->Length());
  return fileName_.IsWhole() || NoMemory(BytesOf(text));
}

BSTR ClsQvData::Version() { return Utf16(kVersion); }

void ClsQvData::ConvertLineEnds(StringBuffer& text) const {
  if (crlf_) {
    text.ToCrlf();
  } else {
    text.ToLf();
  }
}

BSTR ClsQvData::LinesOut(const uint8_t* bytes, uint32_t count) const {
  // Converting the line ends may make the text longer (CR LF for LF), and
  // the UTF-16 form is longer still: either may not fit.
  const std::unique_ptr<StringBuffer> text(StringBuffer::NewGivingUp(uint64_t{count} + 4));
  if (text == nullptr) return Made(nullptr, count);
  text->AppendBytes(bytes, static_cast<int32_t>(count));
  ConvertLineEnds(*text);
  if (text->HasGivenUp()) return Made(nullptr, count);
  return Made(StringBufferUtf16::ToUtf16(*text), text->Length());
}

bool ClsQvData::LoadString(BSTR text) {
  const std::unique_ptr<StringBuffer> converted(StringBuffer::NewGivingUp(uint64_t{SysStringLen(text)} + 4));
  if (converted == nullptr || !StringBufferUtf16::AppendUtf16(*converted, text)) return NoMemory(BytesOf(text));
  ConvertLineEnds(*converted);
  if (converted->HasGivenUp()) return NoMemory(converted->Length());
  if (converted->Length() == 0) {
    content_.Clear();
    return true;
  }
  uint32_t length = 0;
  char* block = converted->Detach(&length);
  content_.TakeOwnership(block, length);
  return true;
}

bool ClsQvData::Concatenate(BSTR text, bool atFront) {
  const std::unique_ptr<StringBuffer> added = Ansi(text);
  if (added == nullptr) return NoMemory(BytesOf(text));
  if (added->Length() == 0) return true;
  DataBuffer joined;
  joined.SetGivesUpBeyondLimit();
  if (!atFront) joined.Append(content_.Data(), content_.Size());
  joined.Append(added->GetText(), added->Length());
  if (atFront) joined.Append(content_.Data(), content_.Size());
  if (joined.HasGivenUp()) return NoMemory(uint64_t{content_.Size()} + added->Length());
  content_.Swap(joined);
  return true;
}

bool ClsQvData::AppendString(BSTR text) { return Concatenate(text, false); }

bool ClsQvData::PrependString(BSTR text) { return Concatenate(text, true); }

BSTR ClsQvData::GetString() const {
  const uint32_t size = content_.Size();
  const uint8_t* bytes = content_.Data();
  if (size > 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    // UTF-16LE behind its mark, unit for unit; an odd last byte is ignored.
    const uint32_t units = (size - 2) / 2;
    BSTR text = StringBufferUtf16::NewBstr(nullptr, units);
    if (text != nullptr) std::memcpy(text, bytes + 2, units * sizeof(OLECHAR));
    return Made(text, size);
  }
  return LinesOut(bytes, size);
}

// Counts bytes of content, not characters, and does not look for a UTF-16 mark. A negative index
// starts at 0 without shortening numChars. With 10 bytes, index 8 and numChars 5, min(5, 2) takes
// 2 bytes.
BSTR ClsQvData::GetSubString(int32_t index, int32_t numChars) const {
  const uint32_t start = index < 0 ? 0 : static_cast<uint32_t>(index);
  const uint32_t size = content_.Size();
  // Must come before the cast of numChars below, which would turn -1 into a huge count.
  if (numChars <= 0 || start >= size) return Utf16("");
  const uint32_t count = std::min(static_cast<uint32_t>(numChars), size - start);
  return LinesOut(content_.Data() + start, count);
}

bool ClsQvData::TakeName(XString& name, BSTR text) const {
  return name.SetName(text) || NoMemory(BytesOf(text));
}

void ClsQvData::RememberFileName(XString& name) {
  // Every unit of the name, so that it reads back as it was given (its
  // UTF-8 form would end at a U+0000).
  const BSTR units = name.ToBstr();
  fileName_.SetBstr(units);
  SysFreeString(units);
}

int32_t ClsQvData::LoadFile(BSTR filename) {
  XString name;
  if (!TakeName(name, filename)) return 0;
  RememberFileName(name);
  const Logger::IntakeScope intake(log_, kUtf8Intake);
  return FileLoader::LoadFile(content_, name, &log_) ? 1 : 0;
}

int32_t ClsQvData::SaveToFile(BSTR filename) {
  XString name;
  if (!TakeName(name, filename)) return 0;
  RememberFileName(name);
  const Logger::IntakeScope intake(log_, kUtf8Intake);
  return FileAccess::WriteWholeFile(name, content_.Data(), content_.Size(), &log_) ? 1 : 0;
}

BSTR ClsQvData::SaveToTempFile(BSTR templateFilename) {
  XString nameTemplate;
  if (!TakeName(nameTemplate, templateFilename)) return nullptr;
  XString name;
  const Logger::IntakeScope intake(log_, kUtf8Intake);
  const bool written = TempFile::WriteTempFile(nameTemplate, content_.Data(), content_.Size(), &log_, name);
  RememberFileName(name);
  return written ? name.ToBstr() : nullptr;
}

BSTR ClsQvData::GetBase64() const {
  StringBuffer text;
  text.SetGivesUpBeyondLimit();
  // The line length is never below 10 (SetBase64LineLength).
  if (!ContentCoding(base64LineLength_).EncodeBase64(content_.Data(), content_.Size(), text)) {
    return Made(nullptr, content_.Size());
  }
  return Made(StringBufferUtf16::ToUtf16(text), text.Length());
}

// Both kept buffers give up rather than stop the process, and each load
// starts them afresh (a failed one leaves them given up); the content
// changes only when the decoding succeeded.
bool ClsQvData::LoadDecoded(BSTR text, Decoder decode) {
  codedText_.SetGivesUpBeyondLimit(false);
  codedText_.SetGivesUpBeyondLimit();
  if (!StringBufferUtf16::SetFromUtf16(codedText_, text)) return NoMemory(BytesOf(text));
  ResetDecoded();
  if (!decode(codedText_.GetText(), codedText_.Length(), decoded_)) return NoMemory(codedText_.Length());
  content_.Swap(decoded_);
  return true;
}

void ClsQvData::ResetDecoded() {
  decoded_.SetGivesUpBeyondLimit(false);
  decoded_.SetGivesUpBeyondLimit();
  decoded_.Clear();
}

// Base64 text is ASCII as a rule: decoded from its units at once, without
// its ANSI form, where that form holds the same values. Any other text (or
// a failure there) takes the ANSI form, which decides.
bool ClsQvData::LoadBase64(BSTR text) {
  if (StringBufferUtf16::AnsiKeepsAscii() && SysStringByteLen(text) % 2 == 0) {
    ResetDecoded();
    if (ContentCoding::DecodeBase64Ascii(reinterpret_cast<const char16_t*>(text), SysStringLen(text), decoded_)) {
      content_.Swap(decoded_);
      return true;
    }
  }
  return LoadDecoded(text, ContentCoding::DecodeBase64);
}

bool ClsQvData::EncodeQuotedPrintable(StringBuffer& out) const {
  out.SetGivesUpBeyondLimit();
  return ContentCoding(kQuotedPrintableLineLength).EncodeQuotedPrintable(content_.Data(), content_.Size(), out);
}

BSTR ClsQvData::GetQuotedPrintable() const {
  StringBuffer text;
  if (!EncodeQuotedPrintable(text)) return Made(nullptr, content_.Size());
  return Made(StringBufferUtf16::ToUtf16(text), text.Length());
}

bool ClsQvData::LoadQuotedPrintable(BSTR text) { return LoadDecoded(text, ContentCoding::DecodeQuotedPrintable); }

BSTR ClsQvData::GetHtmlEscapedQP() const {
  StringBuffer text;
  if (!EncodeQuotedPrintable(text)) return Made(nullptr, content_.Size());
  text.EscapeHtml();
  if (text.HasGivenUp()) return Made(nullptr, text.Length());
  return Made(StringBufferUtf16::ToUtf16(text), text.Length());
}

BSTR ClsQvData::HtmlEscape(BSTR text) {
  // A static member: there is no object, so no log to record in.
  const std::unique_ptr<StringBuffer> escaped = Ansi(text);
  if (escaped == nullptr) return nullptr;
  escaped->SetGivesUpBeyondLimit();
  escaped->EscapeHtml();
  return escaped->HasGivenUp() ? nullptr : StringBufferUtf16::ToUtf16(*escaped);
}

BSTR ClsQvData::Render(Rendering rendering) {
  // The records are UTF-8 (Utf8Intake), whatever the ANSI code page. A
  // rendering too large for the memory at hand gives no text.
  StringBuffer text;
  text.SetGivesUpBeyondLimit();
  (log_.*rendering)(text);
  if (text.HasGivenUp()) return nullptr;
  XString rendered;
  rendered.SetUtf8(text.GetText());
  return rendered.ToBstr();
}

BSTR ClsQvData::LastErrorText() { return Render(&Logger::GetLastErrorText); }

BSTR ClsQvData::LastErrorXml() { return Render(&Logger::GetLastErrorXml); }

BSTR ClsQvData::LastErrorHtml() { return Render(&Logger::GetLastErrorHtml); }
