/*
 * Passes single settings between UTF-16 callers and the registry. Each call converts its texts,
 * combines the key name with the stored company and application names, and uses a registry object
 * of its own, so a change of either name applies from the next call on.
 */
#include "objects/ClsAppSettings.h"

#include "charset/StringBufferUtf16.h"
#include "platform/QV_Registry.h"

namespace {

// Appends to the output, so callers pass an empty buffer. Reading and writing share this step,
// which makes " Color " and "Color" the same setting.
void TrimmedKeyName(BSTR keyName, StringBuffer& out) {
  StringBufferUtf16::AppendUtf16(out, keyName);
  out.Trim();
}

}  // namespace

BSTR ClsAppSettings::GetAppSetting(BSTR keyName) {
  StringBuffer name;
  TrimmedKeyName(keyName, name);
  StringBuffer value;
  QV_Registry registry;
  registry.ReadAppValue(company_.GetText(), appName_.GetText(), name.GetText(), value, nullptr);
  return StringBufferUtf16::ToUtf16(value);
}

void ClsAppSettings::SetAppSetting(BSTR keyName, BSTR value) {
  StringBuffer name;
  TrimmedKeyName(keyName, name);
  StringBuffer text;
  StringBufferUtf16::AppendUtf16(text, value);
  QV_Registry registry;
  registry.WriteAppValue(company_.GetText(), appName_.GetText(), name.GetText(), text.GetText(), nullptr);
}

BSTR ClsAppSettings::Company() const { return StringBufferUtf16::ToUtf16(company_); }

void ClsAppSettings::SetCompany(BSTR text) { StringBufferUtf16::SetFromUtf16(company_, text); }

BSTR ClsAppSettings::AppName() const { return StringBufferUtf16::ToUtf16(appName_); }

void ClsAppSettings::SetAppName(BSTR text) { StringBufferUtf16::SetFromUtf16(appName_, text); }
