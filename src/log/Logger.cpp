/*
 * Turns log calls into records of one store and renders that store on request. Messages and
 * context names are refused when null or empty, while data passes through keyword normalization
 * first. The error flag is kept apart from the records, so the two can be cleared separately.
 */
#include "log/Logger.h"

#include <cstdio>

#include "core/IntText.h"
#include "os/Os.h"

namespace {

bool IsEmpty(const char* text) { return !text || !*text; }

}  // namespace

void Logger::GetLastErrorXml(StringBuffer& out) {
  store_.SetHtmlEscaping(false);
  // The range runs from the first record to the last; with no records its end is -1.
  store_.RenderXml(out, false, 0, store_.Count() - 1);
}

void Logger::GetLastErrorHtml(StringBuffer& out) {
  // Template and escaping are settings of the shared store, so each text rendering sets both again
  // instead of inheriting those of the previous one.
  store_.SetLineTemplate("_MESSAGE_<br>");
  store_.SetHtmlEscaping(true);
  store_.RenderText(out);
}

void Logger::GetLastErrorText(StringBuffer& out) {
  store_.SetLineTemplate("_MESSAGE_\r\n");
  store_.SetHtmlEscaping(false);
  store_.RenderText(out);
}

bool Logger::LogError(const char* text) {
  hadError_ = true;
  return RecordMessage(LogEntry::kError, text);
}

bool Logger::LogInfo(const char* text) { return RecordMessage(LogEntry::kInfo, text); }

bool Logger::LogDebug(const char* text) { return RecordMessage(LogEntry::kDebug, text); }

bool Logger::LogXml(const char* xml) {
  store_.RecordData(ActivityLog::kRawXmlKeyword, xml);
  return true;
}

bool Logger::ClearLog() {
  hadError_ = false;
  store_.RemoveAllEntries();
  return true;
}

bool Logger::EnterContext(const char* name, bool capture) {
  if (IsEmpty(name)) return false;
  store_.RecordContextStart(name, capture);
  return true;
}

bool Logger::LeaveContext() {
  store_.RecordContextEnd();
  return true;
}

bool Logger::LogData(const char* keyword, const char* value) {
  return RecordNormalizedData(keyword, value);
}

bool Logger::LogDataLong(const char* keyword, int32_t value) {
  return RecordNormalizedData(keyword, FormatInt(value));
}

void Logger::LogTickCount(const char* keyword) {
  // A 32-bit value needs at most 8 hex digits and a terminator, which fits in 12; 255 gives "ff".
  char hex[12];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(qv::os::TickCountMs()));
  RecordNormalizedData(keyword, hex);
}

// Leaves the error flag as it is, unlike ClearLog: HadError still answers true after an earlier
// error.
bool Logger::ClearEntries() {
  store_.RemoveAllEntries();
  return true;
}

bool Logger::HadError() const { return hadError_; }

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
  // Spaces are replaced one for one, so " key  name " is recorded as "key__name".
  normalized.ReplaceAll(" ", "_");
  store_.RecordData(normalized.GetText(), value);
  return true;
}
