/*
 * Runs one of the Logger's renderings, chosen by member pointer, and hands the finished text to
 * the caller.
 */
#include "log/ClsBase.h"

void ClsBase::LastErrorXml(StringBuffer& out, bool crlf) {
  Render(&Logger::GetLastErrorXml, out, crlf);
}

void ClsBase::LastErrorHtml(StringBuffer& out, bool crlf) {
  Render(&Logger::GetLastErrorHtml, out, crlf);
}

void ClsBase::LastErrorText(StringBuffer& out, bool crlf) {
  Render(&Logger::GetLastErrorText, out, crlf);
}

void ClsBase::Render(Rendering rendering, StringBuffer& out, bool crlf) {
  // The renderings append, so each starts from an empty local buffer.
  StringBuffer text;
  (log_.*rendering)(text);
  if (crlf) text.ToCrlf();
  out.SetBuffer(text);
}
