// StringForm: the trim and line-end settings of a string list and the
// normal form of a string that they define. Both string lists (the
// QvStringArray behaviour and ClsStringArray) hold their strings in this
// form.
//
// Normalizing: with trim set, spaces, tabs, CRs and LFs go from both ends;
// then with crlf set every CR is deleted and every LF becomes CR LF, and
// with crlf clear every CR LF pair becomes LF (a CR not followed by LF
// stays). Like StringBuffer's own operations, trimming and replacing see
// the text up to its first 0 byte.
#pragma once

#include "core/StringBuffer.h"

struct StringForm {
  bool trim = false;
  bool crlf = true;

  void Normalize(StringBuffer& text) const;
};
