/*
 * Converts file names between XString and the platform's NativeName, whose form decides which of
 * its two texts is used and how it is encoded.
 */
#include "platform/SystemPath.h"

#include <string>

#include "automation/Automation.h"
#include "charset/SystemUtf8.h"

void SystemPath::ForSystem(XString& name, bool eightBit, qv::os::NativeName& out) {
  out.form = qv::os::FileNameForm(eightBit);
  // Both texts are cleared so that a reused out keeps nothing of an earlier name in the member its
  // new form leaves alone.
  out.narrow.clear();
  out.wide.clear();
  const auto* wide = reinterpret_cast<const char16_t*>(name.GetWide());
  switch (out.form) {
    case qv::os::NameForm::kAnsi:
      out.narrow = name.GetAnsi();
      break;
    case qv::os::NameForm::kWide:
      out.wide = wide;
      break;
    case qv::os::NameForm::kUtf8:
      SystemUtf8::FromUtf16(wide, out.narrow);
      break;
  }
}

void SystemPath::ToXString(const qv::os::NativeName& name, XString& out) {
  switch (name.form) {
    case qv::os::NameForm::kAnsi:
      out.SetAnsi(name.narrow.c_str());
      break;
    case qv::os::NameForm::kWide:
      out.SetWide(reinterpret_cast<const OLECHAR*>(name.wide.c_str()));
      break;
    case qv::os::NameForm::kUtf8: {
      std::u16string units;
      SystemUtf8::ToUtf16(name.narrow, units);
      out.SetWide(reinterpret_cast<const OLECHAR*>(units.c_str()));
      break;
    }
  }
}

bool SystemPath::HoldsNul(XString& name) {
  // The BSTR carries every unit, a U+0000 among them; GetWide's text would
  // end there.
  BSTR units = name.ToBstr();
  // SysStringLen reads the length stored with the BSTR, so "a", U+0000, "b" counts 3 units and the
  // middle one is found.
  const UINT count = SysStringLen(units);
  bool found = false;
  for (UINT i = 0; i < count && !found; ++i) found = units[i] == 0;
  SysFreeString(units);
  return found;
}
