// StringForm: the trim and line-end settings of a string list and the
// normal form of a string that they define. Both string lists (the
// QvStringArray behaviour and ClsStringArray) hold their strings in this
// form.
//
// Normalizing: with trim set, spaces, tabs, CRs and LFs go from both ends;
// then with crlf set every CR is deleted and every LF becomes CR LF, and
// with crlf clear every run of CRs before an LF goes, so CR LF becomes LF
// (a CR not followed by LF stays). Like StringBuffer's own operations,
// trimming and replacing see the text up to its first 0 byte. The normal
// form is a fixed point: normalizing a normalized string again with the
// same settings changes nothing, so a held string survives every pass the
// list makes over it (a change of the other flag, a set operation with the
// list itself).
#pragma once

#include "core/StringBuffer.h"

struct StringForm {
  bool trim = false;
  bool crlf = true;

  void Normalize(StringBuffer& text) const;
};
