#include "objects/StringForm.h"

#include <cstring>

void StringForm::Normalize(StringBuffer& text) const {
  if (trim) text.Trim();
  // Text without line ends, the common case, is in normal form already.
  if (std::strpbrk(text.GetText(), "\r\n") == nullptr) return;
  if (crlf) {
    text.ToCrlf();
  } else {
    text.ToBareLf();
  }
}
