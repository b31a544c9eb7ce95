// ActivityLog: the record store behind a Logger, and its three renderings.
//
// Records are kept in order of creation and owned by the store. The text and
// HTML renderings expand a line template once per visible record; the XML
// rendering nests contexts as elements under a <QuorvelLog> root.
//
// Rendering rules, in brief (LF line ends in XML; every rendering appends):
//   text/HTML  error and information lines, and data as "keyword: value";
//              debug lines and contexts are not shown. An empty log renders
//              as nothing.
//   XML        contexts are elements indented by four spaces per level; data
//              is <keyword>value</keyword>; messages are <error>, <info> or
//              <debug> with their lines joined by LF. A text goes into a
//              CDATA section when it holds an LF, a tab, "&", "<" or ">"
//              (a message always when it has several lines), otherwise in
//              as it is; a data value then outside CDATA is escaped. A text
//              holding both "<![CDATA[" and "]]>" is taken to carry its own
//              section: a data value is then escaped, a one-line message
//              goes in unchanged. Data under the keyword "__xml__" is raw
//              XML, written unindented. Contexts left open at the end are
//              closed there, innermost first.
//   NOTE: inside every CDATA section the log opens, each "]]>" of the text
//   is written as "]]]]><![CDATA[>", so a text cannot end the section early
//   and smuggle markup into the document; it reads back as the same text.
#pragma once

#include <cstdint>

#include "core/ExtPtrArray.h"
#include "core/StringBuffer.h"
#include "log/LogEntry.h"

class ActivityLog {
 public:
  // The keyword of data that the XML rendering writes out as raw XML.
  static constexpr char kRawXmlKeyword[] = "__xml__";

  ActivityLog();
  ActivityLog(const ActivityLog&) = delete;
  ActivityLog& operator=(const ActivityLog&) = delete;
  ~ActivityLog();

  int32_t Count() const;
  // The record at `index`, null when out of range.
  const LogEntry* EntryAt(int32_t index) const;

  // Appends the message's lines as 'M' records: the text is cut at every CR
  // and LF, empty pieces are dropped, and the second and later pieces get
  // the continuation prefix (two spaces) and the continuation flag. An
  // empty text, or one of line breaks only, records nothing.
  void RecordMessage(char level, const char* text);
  void RecordData(const char* keyword, const char* value);
  void RecordContextStart(const char* name, bool capture);
  // Closes the innermost context: a context that received nothing is
  // removed instead; an empty log stays empty.
  void RecordContextEnd();
  void RemoveAllEntries();

  // The pattern of one text or HTML line; "_MESSAGE_" stands for the text.
  void SetLineTemplate(const char* lineTemplate);
  // Whether message texts are HTML-escaped when a line is formatted.
  void SetHtmlEscaping(bool on);

  // The renderings append to `out`; a piece they cannot hold makes `out`
  // give up (StringBuffer::GiveUp), so an owner that set it to give up
  // fails its call instead of the process stopping.
  void RenderText(StringBuffer& out) const;
  // The records from `first` to `last` (indexes clamped to the log), each
  // message with a date attribute when `withDates` is set.
  void RenderXml(StringBuffer& out, bool withDates, int32_t first, int32_t last) const;
  // Appends the line template expanded for `record`'s text.
  void FormatLine(StringBuffer& out, const LogEntry& record) const;

 private:
  LogEntry* At(int32_t index) const;
  // Adds the record; one that could not be made or given a slot (memory
  // runs out) is dropped, so that recording never fails its caller.
  void Keep(LogEntry* entry);
  // Appends the line template expanded for `text`.
  void ExpandTemplate(StringBuffer& out, const char* text) const;
  // Appends the message beginning at `first` (its continuation lines run to
  // `last` at most) and returns the index of its last line.
  int32_t RenderXmlMessage(StringBuffer& out, const StringBuffer& indent, bool withDates,
                           int32_t first, int32_t last) const;

  ExtPtrArray entries_;
  StringBuffer lineTemplate_;
  bool htmlEscaping_ = false;
};
