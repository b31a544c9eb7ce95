/*
 * Stores log records in order and renders them as template lines or as nested XML. The recording
 * methods build LogEntry objects and hand them to Keep, which takes ownership. A message of
 * several lines becomes a run of records tied by the continuation flag, and RenderXmlMessage joins
 * that run again. RenderText passes its lines through ExpandTemplate, so the line template and the
 * escaping switch must be set before it is called. StartPiece and AppendPiece carry the failure of
 * a temporary piece on to the output.
 */
#include "log/ActivityLog.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char kPlaceholder[] = "_MESSAGE_";
constexpr char kContinuationPrefix[] = "  ";
constexpr char kLineBreaks[] = "\r\n";
constexpr char kCdataOpen[] = "<![CDATA[";
constexpr char kCdataClose[] = "]]>";
// Ends the section after "]]", and opens a new one for the ">".
constexpr char kCdataCloseSplit[] = "]]]]><![CDATA[>";
// One level of context nesting in XML.
constexpr char kIndent[] = "    ";

bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

bool NeedsCdata(const char* text) {
  // A text with both markers is taken to bring its own CDATA section.
  if (Contains(text, kCdataOpen) && Contains(text, kCdataClose)) return false;
  return std::strpbrk(text, "\n\t&<>") != nullptr;
}

// The pieces a rendering builds give up instead of stopping the process; a
// piece that gave up makes the output give up, so that a rendering too large
// for the memory at hand fails as a whole (its owner sets the output to give
// up and fails the call; an output that does not stops, as it would have).
void StartPiece(StringBuffer& piece, const char* text) {
  piece.SetGivesUpBeyondLimit();
  piece.Append(text);
}

void AppendPiece(StringBuffer& out, const StringBuffer& piece) {
  if (piece.HasGivenUp()) {
    out.GiveUp();
  } else {
    out.AppendBuffer(piece);
  }
}

void AppendCdataText(StringBuffer& out, const char* text) {
  StringBuffer safe;
  StartPiece(safe, text);
  safe.ReplaceAll(kCdataClose, kCdataCloseSplit);
  AppendPiece(out, safe);
}

// Apart from a text with both CDATA markers, nothing holding an LF, a tab, "&", "<" or ">" gets
// here, since NeedsCdata sends such a text to a section.
void AppendEscapedText(StringBuffer& out, const char* text) {
  StringBuffer escaped;
  StartPiece(escaped, text);
  escaped.EscapeXmlText();
  AppendPiece(out, escaped);
}

void AppendTag(StringBuffer& out, const char* opener, const char* name) {
  out.Append(opener);
  out.Append(name);
  out.AppendChar('>');
}

void AppendIndentedTag(StringBuffer& out, const StringBuffer& indent, const char* opener,
                       const char* name) {
  out.AppendBuffer(indent);
  AppendTag(out, opener, name);
  out.AppendChar('\n');
}

void AppendDataElement(StringBuffer& out, const StringBuffer& indent, const LogEntry& record) {
  out.AppendBuffer(indent);
  AppendTag(out, "<", record.Keyword());
  if (NeedsCdata(record.Text())) {
    out.Append(kCdataOpen);
    AppendCdataText(out, record.Text());
    out.Append(kCdataClose);
  } else {
    AppendEscapedText(out, record.Text());
  }
  AppendTag(out, "</", record.Keyword());
  out.AppendChar('\n');
}

const char* MessageElement(char level) {
  switch (level) {
    case LogEntry::kError:
      return "error";
    case LogEntry::kDebug:
      return "debug";
    default:
      return "info";
  }
}

// The month comes first and numbers are zero-padded: month 3, day 5, year 2024 at 14:07:09 gives
// date="03/05/2024 14:07:09", with a leading space that parts it from the element name.
void AppendDateAttribute(StringBuffer& out, const qv::os::LocalTime& time) {
  char date[64];
  std::snprintf(date, sizeof date, " date=\"%02d/%02d/%04d %02d:%02d:%02d\"", time.month, time.day,
                time.year, time.hour, time.minute, time.second);
  out.Append(date);
}

}  // namespace

// Lets Append answer 0 when there is no room, which Keep relies on to drop a record.
ActivityLog::ActivityLog() { entries_.SetGivesUp(); }

ActivityLog::~ActivityLog() { RemoveAllEntries(); }

void ActivityLog::Keep(LogEntry* entry) {
  // An entry that got no slot has no other owner, so it is deleted here; a null entry comes from a
  // factory that ran out of memory.
  if (entry != nullptr && entries_.Append(entry) == 0) delete entry;
}

int32_t ActivityLog::Count() const { return entries_.Count(); }

// The record stays owned by the log: the pointer dies with RemoveAllEntries, or when
// RecordContextEnd removes an empty context.
const LogEntry* ActivityLog::EntryAt(int32_t index) const { return At(index); }

// The cast holds because Keep is the one place that adds to entries_, and it takes LogEntry
// pointers.
LogEntry* ActivityLog::At(int32_t index) const {
  return static_cast<LogEntry*>(entries_.GetAt(index));
}

void ActivityLog::RecordMessage(char level, const char* text) {
  if (!text) return;
  bool continuation = false;
  for (const char* p = text;;) {
    p += std::strspn(p, kLineBreaks);
    const size_t run = std::strcspn(p, kLineBreaks);
    // Breaks were just skipped, so an empty run means the terminator was reached. "a\r\n\r\nb"
    // gives "a", then "  b" as a continuation, and ends here.
    if (run == 0) return;
    // A line too large to copy is recorded by the fixed text.
    StringBuffer line;
    line.SetGivesUpBeyondLimit();
    if (continuation) line.Append(kContinuationPrefix);
    line.AppendBytes(p, static_cast<int32_t>(run));
    // The entry copies its text, so `line` may go out of scope at the end of each turn.
    Keep(LogEntry::Message(level, line.HasGivenUp() ? LogEntry::kTooLargeText : line.GetText(), continuation));
    continuation = true;
    p += run;
  }
}

void ActivityLog::RecordData(const char* keyword, const char* value) {
  Keep(LogEntry::Data(keyword, value));
}

void ActivityLog::RecordContextStart(const char* name, bool capture) {
  Keep(LogEntry::ContextStart(name, capture));
}

void ActivityLog::RecordContextEnd() {
  const LogEntry* last = At(Count() - 1);
  // Nothing is left to close when the entries were cleared inside the context.
  if (!last) return;
  if (last->Kind() == LogEntry::kContextStart) {
    // A context that received nothing leaves no trace.
    delete entries_.Pop();
    return;
  }
  Keep(LogEntry::ContextEnd());
}

void ActivityLog::RemoveAllEntries() { entries_.DeleteAll(); }

void ActivityLog::SetLineTemplate(const char* lineTemplate) { lineTemplate_.SetText(lineTemplate); }

void ActivityLog::SetHtmlEscaping(bool on) { htmlEscaping_ = on; }

void ActivityLog::RenderText(StringBuffer& out) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const LogEntry& record = *At(i);
    if (record.Kind() == LogEntry::kMessage && record.Level() != LogEntry::kDebug) {
      FormatLine(out, record);
    } else if (record.Kind() == LogEntry::kData) {
      // Keyword and value are joined before the template is expanded, so HTML escaping covers
      // both. Raw XML data is shown here too, as "__xml__: " and its text.
      StringBuffer line;
      StartPiece(line, record.Keyword());
      line.Append(": ");
      line.Append(record.Text());
      if (line.HasGivenUp()) {
        out.GiveUp();
      } else {
        ExpandTemplate(out, line.GetText());
      }
    }
  }
}

void ActivityLog::FormatLine(StringBuffer& out, const LogEntry& record) const {
  ExpandTemplate(out, record.Text());
}

void ActivityLog::ExpandTemplate(StringBuffer& out, const char* text) const {
  StringBuffer value;
  StartPiece(value, text);
  // Escaping must come before the insertion: done on the finished line, it would also escape the
  // template's own markup, such as "<br>".
  if (htmlEscaping_) value.EscapeHtml();
  if (value.HasGivenUp()) {
    out.GiveUp();
    return;
  }
  StringBuffer line;
  StartPiece(line, lineTemplate_.GetText());
  // ReplaceAll never rescans what it inserted: a text holding the
  // placeholder's name comes out literally.
  line.ReplaceAll(kPlaceholder, value.GetText());
  AppendPiece(out, line);
}

void ActivityLog::RenderXml(StringBuffer& out, bool withDates, int32_t first, int32_t last) const {
  if (first < 0) first = 0;
  if (last >= Count()) last = Count() - 1;
  // For an empty log Logger passes 0 and -1, so not even the root element is written.
  if (first > last) return;
  out.Append("<QuorvelLog>\n");
  StringBuffer indent;
  ExtPtrArray open;  // the open contexts, innermost last; not owned
  for (int32_t i = first; i <= last; ++i) {
    LogEntry& record = *At(i);
    switch (record.Kind()) {
      case LogEntry::kContextStart:
        open.Append(&record);
        AppendIndentedTag(out, indent, "<", record.Text());
        indent.Append(kIndent);
        break;
      case LogEntry::kContextEnd:
        // A range can begin inside a context, whose end then finds no open start; it writes
        // nothing and leaves the indent alone.
        if (const auto* context = static_cast<const LogEntry*>(open.Pop())) {
          // sizeof counts the terminator, so this takes off 5 - 1 = 4 characters. It comes before
          // the tag so that the closing tag lines up with its opening one.
          indent.Shorten(sizeof kIndent - 1);
          AppendIndentedTag(out, indent, "</", context->Text());
        }
        break;
      case LogEntry::kData:
        if (std::strcmp(record.Keyword(), kRawXmlKeyword) == 0) {
          out.Append(record.Text());
          out.AppendChar('\n');
        } else {
          AppendDataElement(out, indent, record);
        }
        break;
      case LogEntry::kMessage:
        i = RenderXmlMessage(out, indent, withDates, i, last);
        break;
      default:
        break;
    }
  }
  // These closing tags are written without indentation, and the loop ends when Pop returns null.
  while (const auto* context = static_cast<const LogEntry*>(open.Pop())) {
    AppendTag(out, "</", context->Text());
    out.AppendChar('\n');
  }
  out.Append("</QuorvelLog>\n");
}

int32_t ActivityLog::RenderXmlMessage(StringBuffer& out, const StringBuffer& indent, bool withDates,
                                      int32_t first, int32_t last) const {
  // With a head at 3 and continuations at 4 and 5, `end` becomes 5; RenderXml takes that as its
  // index, and its own increment moves on to 6. Without this the continuations would be rendered
  // again.
  int32_t end = first;
  while (end < last && At(end + 1)->IsContinuation()) ++end;
  const LogEntry& head = *At(first);
  const char* element = MessageElement(head.Level());
  out.AppendBuffer(indent);
  out.AppendChar('<');
  out.Append(element);
  if (withDates) AppendDateAttribute(out, head.Time());
  out.AppendChar('>');
  // One section spans all the lines, and the level and date are those of the first record. Each
  // line is split on its own, which is enough because the LF between two lines keeps "]]>" from
  // forming across them.
  const bool cdata = end > first || NeedsCdata(head.Text());
  if (cdata) out.Append(kCdataOpen);
  for (int32_t i = first; i <= end; ++i) {
    if (i > first) out.AppendChar('\n');
    if (cdata) {
      AppendCdataText(out, At(i)->Text());
    } else {
      out.Append(At(i)->Text());
    }
  }
  if (cdata) out.Append(kCdataClose);
  AppendTag(out, "</", element);
  out.AppendChar('\n');
  return end;
}
