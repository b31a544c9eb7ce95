// A program built against an installed copy of the library, as a Linux
// program would use it: it converts Windows-1252 text to UTF-8 and keeps a
// sorted list of unique strings. It prints what it got and exits 1 when
// that is not what the library should give.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "automation/Automation.h"
#include "charset/CodePages.h"
#include "charset/EncodingConvert.h"
#include "charset/XString.h"
#include "core/DataBuffer.h"
#include "objects/ClsQvStringArray.h"

namespace {

bool Check(bool ok, const char* what, const std::string& got) {
  std::printf("%s %s: %s\n", ok ? "ok  " : "FAIL", what, got.c_str());
  return ok;
}

// Appends UTF-8 text to the list through the automation form it takes.
void AppendUtf8(ClsQvStringArray& list, const char* text) {
  XString form;
  form.SetUtf8(text);
  BSTR wide = form.ToBstr();
  list.Append(wide);
  SysFreeString(wide);
}

std::string Utf8Of(BSTR wide) {
  XString form;
  form.SetBstr(wide);
  std::string text = form.GetUtf8();
  SysFreeString(wide);
  return text;
}

}  // namespace

int main() {
  bool ok = true;

  DataBuffer utf8;
  const bool lossless = EncodingConvert().Convert(1252, qv::codepage::kUtf8,
                                                  reinterpret_cast<const uint8_t*>("caf\xE9"), 4, utf8);
  const std::string converted(reinterpret_cast<const char*>(utf8.Data()), utf8.Size());
  ok &= Check(lossless && converted == "caf\xC3\xA9", "1252 to UTF-8", converted);

  ClsQvStringArray list;
  list.SetUnique(1);
  for (const char* word : {"pear", "caf\xC3\xA9", "apple", "pear"}) AppendUtf8(list, word);
  list.Sort(1);
  std::string joined;
  for (int32_t i = 0; i < list.Count(); ++i) joined += (i ? "," : "") + Utf8Of(list.GetString(i));
  ok &= Check(joined == "apple,caf\xC3\xA9,pear", "unique sorted list", joined);

  return ok ? 0 : 1;
}
