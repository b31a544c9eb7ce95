#include "objects/StringForm.h"

void StringForm::Normalize(StringBuffer& text) const {
  if (trim) text.Trim();
  if (crlf) {
    text.ToCrlf();
  } else {
    text.ToBareLf();
  }
}
