/*
 * Passes incoming texts through the optional intake, checks or normalizes them, and records them
 * in the ActivityLog member. Taken may return a pointer into the caller's `room` buffer, so each
 * method keeps that buffer alive until the store has made its copy. The text and HTML renderings
 * share one line template and one escaping switch in the store, which each sets before rendering.
 * The error flag is kept apart from the records.
 */
#include "log/Logger.h"

#include <cstdio>
#include <cstring>

#include "core/IntText.h"
#include "os/Os.h"

namespace {

bool IsEmpty(const char* text) { return !text || !*text; }

}  // namespace

void Logger::GetLastErrorXml(StringBuffer& out) {
  store_.SetHtmlEscaping(false);
  store_.RenderXml(out, false, 0, store_.Count() - 1);
}

void Logger::GetLastErrorHtml(StringBuffer& out) {
  store_.SetLineTemplate("_MESSAGE_<br>");
  store_.SetHtmlEscaping(true);
  store_.RenderText(out);
}

void Logger::GetLastErrorText(StringBuffer& out) {
  store_.SetLineTemplate("_MESSAGE_\r\n");
  // Set back explicitly, since an earlier HTML rendering leaves escaping switched on.
  store_.SetHtmlEscaping(false);
  store_.RenderText(out);
}

bool Logger::LogError(const char* text) {
  hadError_ = true;
  StringBuffer room;
  return RecordMessage(LogEntry::kError, Taken(text, room));
}

bool Logger::LogInfo(const char* text) {
  StringBuffer room;
  return RecordMessage(LogEntry::kInfo, Taken(text, room));
}

bool Logger::LogDebug(const char* text) {
  StringBuffer room;
  return RecordMessage(LogEntry::kDebug, Taken(text, room));
}

bool Logger::LogXml(const char* xml) {
  StringBuffer room;
  store_.RecordData(ActivityLog::kRawXmlKeyword, Taken(xml, room));
  return true;
}

bool Logger::ClearLog() {
  hadError_ = false;
  store_.RemoveAllEntries();
  return true;
}

bool Logger::EnterContext(const char* name, bool capture) {
  StringBuffer room;
  // Emptiness is judged after the intake, on the text that would be recorded.
  name = Taken(name, room);
  if (IsEmpty(name)) return false;
  store_.RecordContextStart(name, capture);
  return true;
}

bool Logger::LeaveContext() {
  store_.RecordContextEnd();
  return true;
}

bool Logger::LogData(const char* keyword, const char* value) {
  StringBuffer keywordRoom;
  StringBuffer valueRoom;
  // The prefix test looks at the caller's keyword, not at the converted one.
  return RecordNormalizedData(Taken(keyword, keywordRoom), Taken(value, valueRoom, IsUtf8Keyword(keyword)));
}

bool Logger::LogDataLong(const char* keyword, int32_t value) {
  StringBuffer room;
  return RecordNormalizedData(Taken(keyword, room), FormatInt(value));
}

void Logger::LogTickCount(const char* keyword) {
  char hex[12];
  // A 32-bit count needs at most 8 hex digits, so 12 bytes suffice; 255 is recorded as "ff".
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(qv::os::TickCountMs()));
  StringBuffer room;
  RecordNormalizedData(Taken(keyword, room), hex);
}

bool Logger::ClearEntries() {
  store_.RemoveAllEntries();
  return true;
}

bool Logger::HadError() const { return hadError_; }

const char* Logger::Taken(const char* text, StringBuffer& room, bool utf8Value) const {
  if (intake_ == nullptr || text == nullptr) return text;
  return intake_->Take(text, utf8Value, room);
}

bool Logger::IsUtf8Keyword(const char* keyword) {
  // Keywords are normalized (blanks trimmed) when they are recorded, so the
  // prefix is looked for after leading blanks too.
  if (keyword == nullptr) return false;
  keyword += std::strspn(keyword, " \t\r\n");
  return std::strncmp(keyword, "utf8", 4) == 0;
}

bool Logger::RecordMessage(char level, const char* text) {
  // A text of line breaks only is accepted but leaves no record.
  if (IsEmpty(text)) return false;
  store_.RecordMessage(level, text);
  return true;
}

bool Logger::RecordNormalizedData(const char* keyword, const char* value) {
  StringBuffer normalized(keyword);
  normalized.Trim();
  if (normalized.Length() == 0) return false;
  // Trimming has to come first, or outer spaces would turn into underscores: " my key " becomes
  // "my_key". An inner tab stays as it is.
  normalized.ReplaceAll(" ", "_");
  store_.RecordData(normalized.GetText(), value);
  return true;
}
