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

// A rendering too large for the memory at hand makes `out` give up (a
// caller that set it to give up fails its call).
void ClsBase::Render(Rendering rendering, StringBuffer& out, bool crlf) {
  StringBuffer text;
  text.SetGivesUpBeyondLimit();
  (log_.*rendering)(text);
  if (crlf) text.ToCrlf();
  if (text.HasGivenUp()) {
    out.GiveUp();
    return;
  }
  out.SetBuffer(text);
}
