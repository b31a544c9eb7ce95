// ClsBase: the base of implementation classes that keep an error log. It
// owns the Logger and serves the three renderings that the automation
// classes expose as LastErrorXml, LastErrorHtml and LastErrorText.
//
// The renderings come out as the 8-bit text the records hold; the caller
// sets that into the XString it returns (XString needs the conversion
// engine, which sits above this layer).
#pragma once

#include "core/StringBuffer.h"
#include "log/Logger.h"

class ClsBase {
 public:
  ClsBase() = default;
  ClsBase(const ClsBase&) = delete;
  ClsBase& operator=(const ClsBase&) = delete;
  virtual ~ClsBase() = default;

  // Each replaces `out` with its rendering of the log. With `crlf` every
  // line end becomes CR LF (CRs removed first, then each LF doubled), so
  // the XML, whose lines end in LF alone, gets CR LF too.
  void LastErrorXml(StringBuffer& out, bool crlf);
  void LastErrorHtml(StringBuffer& out, bool crlf);
  void LastErrorText(StringBuffer& out, bool crlf);

 protected:
  Logger& Log() { return log_; }

 private:
  using Rendering = void (Logger::*)(StringBuffer&);
  void Render(Rendering rendering, StringBuffer& out, bool crlf);

  Logger log_;
};
