/*
 * Forwards each call to the target, turning the texts from the ANSI code page into UTF-8 on the
 * way. A Converted lives just until the forwarded call returns, so the target must copy any text
 * it wants to keep. LogData is the special case: its keyword decides whether the value is
 * converted or passed on unchanged.
 */
#include "objects/Utf8Log.h"

#include <cstring>

#include "charset/CodePages.h"
#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"

using qv::codepage::kUtf8;

Utf8Log::Converted::Converted(const char* ansi) : null_(ansi == nullptr) {
  // Get() then answers null rather than an empty text, so the target can still tell the two apart.
  if (null_) return;
  DataBuffer utf8;
  EncodingConvert().ConvertFromAnsi(kUtf8, reinterpret_cast<const uint8_t*>(ansi),
                                    static_cast<uint32_t>(std::strlen(ansi)), utf8);
  text_.AppendBytes(utf8.Data(), static_cast<int32_t>(utf8.Size()));
}

bool Utf8Log::IsUtf8Keyword(const char* keyword) {
  // Keywords are normalized by the log (blanks trimmed), so the prefix is
  // looked for after leading blanks too.
  if (keyword == nullptr) return false;
  keyword += std::strspn(keyword, " \t\r\n");
  // Case matters and four bytes decide: "  utf8Filename" matches after its two blanks are skipped,
  // "Utf8Name" does not.
  return std::strncmp(keyword, "utf8", 4) == 0;
}

void Utf8Log::GetLastErrorXml(StringBuffer& out) { target_.GetLastErrorXml(out); }
void Utf8Log::GetLastErrorHtml(StringBuffer& out) { target_.GetLastErrorHtml(out); }
void Utf8Log::GetLastErrorText(StringBuffer& out) { target_.GetLastErrorText(out); }
bool Utf8Log::LogError(const char* text) { return target_.LogError(Converted(text).Get()); }
bool Utf8Log::LogInfo(const char* text) { return target_.LogInfo(Converted(text).Get()); }
bool Utf8Log::LogDebug(const char* text) { return target_.LogDebug(Converted(text).Get()); }
bool Utf8Log::LogXml(const char* xml) { return target_.LogXml(Converted(xml).Get()); }
bool Utf8Log::ClearLog() { return target_.ClearLog(); }
bool Utf8Log::EnterContext(const char* name, bool capture) {
  return target_.EnterContext(Converted(name).Get(), capture);
}
bool Utf8Log::LeaveContext() { return target_.LeaveContext(); }

bool Utf8Log::LogData(const char* keyword, const char* value) {
  const Converted utf8Keyword(keyword);
  // Such a value is UTF-8 already, and a second conversion would garble its non-ASCII characters;
  // the keyword itself is converted in both cases.
  if (IsUtf8Keyword(keyword)) return target_.LogData(utf8Keyword.Get(), value);
  return target_.LogData(utf8Keyword.Get(), Converted(value).Get());
}

bool Utf8Log::LogDataLong(const char* keyword, int32_t value) {
  return target_.LogDataLong(Converted(keyword).Get(), value);
}
void Utf8Log::LogTickCount(const char* keyword) { target_.LogTickCount(Converted(keyword).Get()); }
bool Utf8Log::ClearEntries() { return target_.ClearEntries(); }
bool Utf8Log::HadError() const { return target_.HadError(); }
