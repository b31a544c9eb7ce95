#include "com/Registrar.h"

#include <oleauto.h>

#include <iterator>
#include <string>

#include "QuorvelUtil_h.h"
#include "com/ComModule.h"
#include "com/RegistrarScript.h"
#include "com/RegistryViews.h"
#include "com/ScopedBstr.h"
#include "com/ScopedComPtr.h"

namespace {

struct Placeholder {
  const wchar_t* name;
  std::wstring value;
};

// The coclass help string ("QvData Class") from the module's type library.
HRESULT ClassDescription(REFCLSID clsid, std::wstring& description) {
  ITypeLib* library = nullptr;
  HRESULT hr = ComModule::TypeLibrary(&library);
  ScopedComPtr<ITypeInfo> info;
  if (SUCCEEDED(hr)) hr = library->GetTypeInfoOfGuid(clsid, info.Receive());
  ScopedBstr text;
  if (SUCCEEDED(hr)) hr = info->GetDocumentation(MEMBERID_NIL, nullptr, text.Receive(), nullptr, nullptr);
  if (SUCCEEDED(hr)) description.assign(text.Get(), text.Length());
  return hr;
}

// The script text of REGISTRY resource `number`; the scripts are ASCII.
HRESULT LoadScript(UINT number, std::wstring& script) {
  HMODULE module = ComModule::Instance();
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(number), L"REGISTRY");
  HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (bytes == nullptr) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
  // The resource's size sets the end, as no terminating null is relied on. Each byte widens to one
  // wchar_t, which is right only for ASCII.
  script.assign(bytes, bytes + SizeofResource(module, resource));
  return S_OK;
}

// Doubles single quotes, so that C:\Bob's\a.dll becomes C:\Bob''s\a.dll and does not end the
// quoted text early.
void AppendQuoted(std::wstring& out, const std::wstring& value) {
  for (wchar_t c : value) {
    out += c;
    if (c == L'\'') out += L'\'';
  }
}

// Replaces every %NAME% of the script; false for an unknown placeholder.
bool Substitute(const std::wstring& script, const Placeholder* placeholders, size_t count,
                std::wstring& out) {
  out.clear();
  size_t position = 0;
  for (;;) {
    const size_t open = script.find(L'%', position);
    // Copies the text before the next percent sign, or the whole rest when there is none.
    out.append(script, position, open == std::wstring::npos ? std::wstring::npos : open - position);
    if (open == std::wstring::npos) return true;
    const size_t close = script.find(L'%', open + 1);
    if (close == std::wstring::npos) return false;
    const std::wstring name = script.substr(open + 1, close - open - 1);
    const Placeholder* match = nullptr;
    for (size_t i = 0; i < count; ++i) {
      if (name == placeholders[i].name) match = &placeholders[i];
    }
    // A literal percent sign cannot be written in a script: %% yields an empty name, which matches
    // no placeholder.
    if (match == nullptr) return false;
    AppendQuoted(out, match->value);
    // Scanning resumes after the closing percent sign in the script, so a percent sign inside an
    // inserted value is never taken for a placeholder.
    position = close + 1;
  }
}

HRESULT RunScript(const ComClass& comClass, RegistrarScript::Mode mode) {
  std::wstring description;
  HRESULT hr = ClassDescription(*comClass.clsid, description);
  std::wstring script;
  if (SUCCEEDED(hr)) hr = LoadScript(comClass.registrationScript, script);
  const std::wstring modulePath = ComModule::FilePath();
  if (SUCCEEDED(hr) && modulePath.empty()) hr = HRESULT_FROM_WIN32(GetLastError());
  if (FAILED(hr)) return hr;

  const Placeholder placeholders[] = {
      {L"MODULE", modulePath},
      {L"CLSID", Registrar::GuidText(*comClass.clsid)},
      {L"LIBID", Registrar::GuidText(LIBID_QUORVELUTILLib)},
      {L"PROGID", comClass.progId},
      {L"VIPROGID", comClass.versionIndependentProgId},
      {L"DESCRIPTION", description},
  };
  std::wstring text;
  if (!Substitute(script, placeholders, std::size(placeholders), text)) return E_UNEXPECTED;
  return RegistrarScript(text).Run(mode);
}

}  // namespace

std::wstring Registrar::GuidText(REFGUID guid) {
  wchar_t text[40];
  const int length = StringFromGUID2(guid, text, 40);
  return std::wstring(text, length > 0 ? length - 1 : 0);
}

HRESULT Registrar::Register(const ComClass& comClass) {
  return RunScript(comClass, RegistrarScript::Mode::kRegister);
}

// The keys both registry views share stay while the build of the other
// bitness still registers the class.
HRESULT Registrar::Unregister(const ComClass& comClass) {
  const bool shared = RegistryViews::OtherViewRegistersClass(*comClass.clsid);
  return RunScript(comClass, shared ? RegistrarScript::Mode::kUnregisterOwnView : RegistrarScript::Mode::kUnregister);
}
