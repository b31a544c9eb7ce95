#include "objects/ClsAppSettings.h"

#include <memory>

#include "charset/StringBufferUtf16.h"
#include "platform/QV_Registry.h"

namespace {

// False when the name cannot be held in the ANSI code page.
bool TrimmedKeyName(BSTR keyName, StringBuffer& out) {
  out.SetGivesUpBeyondLimit();
  if (!StringBufferUtf16::AppendUtf16(out, keyName)) return false;
  out.Trim();
  return true;
}

// The text in the field, or false with the field as it was.
bool Store(StringBuffer& field, BSTR text) {
  const std::unique_ptr<StringBuffer> ansi(StringBufferUtf16::NewFromUtf16(text));
  if (ansi == nullptr) return false;
  field.Swap(*ansi);
  return true;
}

}  // namespace

BSTR ClsAppSettings::GetAppSetting(BSTR keyName) {
  StringBuffer name;
  if (!TrimmedKeyName(keyName, name)) return nullptr;
  StringBuffer value;
  value.SetGivesUpBeyondLimit();
  QV_Registry registry;
  registry.ReadAppValue(company_.GetText(), appName_.GetText(), name.GetText(), value, nullptr);
  // A setting that is not there reads as empty; one that cannot be held is
  // no result.
  if (value.HasGivenUp()) return nullptr;
  return StringBufferUtf16::ToUtf16(value);
}

bool ClsAppSettings::SetAppSetting(BSTR keyName, BSTR value) {
  StringBuffer name;
  if (!TrimmedKeyName(keyName, name)) return false;
  const std::unique_ptr<StringBuffer> text(StringBufferUtf16::NewFromUtf16(value));
  if (text == nullptr) return false;
  QV_Registry registry;
  registry.WriteAppValue(company_.GetText(), appName_.GetText(), name.GetText(), text->GetText(), nullptr);
  return true;
}

BSTR ClsAppSettings::Company() const { return StringBufferUtf16::ToUtf16(company_); }

bool ClsAppSettings::SetCompany(BSTR text) { return Store(company_, text); }

BSTR ClsAppSettings::AppName() const { return StringBufferUtf16::ToUtf16(appName_); }

bool ClsAppSettings::SetAppName(BSTR text) { return Store(appName_, text); }
