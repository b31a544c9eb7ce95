// QvAspPage.dll: the tests' ASP page double (PlatformAspPage.h) as a COM
// class that scripts can create, so that a script run by cscript can hand
// MbRequest a page context with a posted body, as an ASP host would:
//
//   Set page = CreateObject("QuorvelTest.AspPage")
//   page.Body = "name=Ann&drink=tea"     ' the bytes the Request serves
//   req.OnStartPage page
//
// The body text becomes bytes in the ANSI code page. Test support only: it
// registers itself (regsvr32) in the private prefixes of the demo and the
// tests, and is never part of the product.
#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <new>
#include <string>

#include "../PlatformAspPage.h"

namespace {

// {959E5E3B-EE61-46DF-A0E2-0EE27A544E80}
const CLSID kClsid = {0x959e5e3b, 0xee61, 0x46df, {0xa0, 0xe2, 0x0e, 0xe2, 0x7a, 0x54, 0x4e, 0x80}};
const wchar_t kClsidText[] = L"{959E5E3B-EE61-46DF-A0E2-0EE27A544E80}";
const wchar_t kProgId[] = L"QuorvelTest.AspPage";
constexpr DISPID kBody = 1;

HMODULE g_module = nullptr;
std::atomic<long> g_locks{0};

std::string AnsiBytes(BSTR text) {
  const int units = static_cast<int>(SysStringLen(text));
  if (units == 0) return {};
  std::string bytes(static_cast<size_t>(units) * 2, '\0');
  bytes.resize(static_cast<size_t>(
      WideCharToMultiByte(CP_ACP, 0, text, units, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr)));
  return bytes;
}

// The page double on the heap, with the one scriptable property Body. The
// page and the objects it hands out (Request, Response, ...) are members of
// one block, which lives while any of them is referenced: a component may
// hold the Request after the script has let the page go (VBScript's
// `Set page = Nothing`, or JScript's collector, first), and releases it
// later. The page's own reference to each object is not counted.
class ScriptPage : public comtest::PlatformPage, private qvtest::ReleaseWatcher {
 public:
  ScriptPage() {
    ++g_locks;
    WatchReleases(this);
  }
  ~ScriptPage() override { --g_locks; }

  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1 || lstrcmpiW(names[0], L"Body") != 0) return DISP_E_UNKNOWNNAME;
    ids[0] = kBody;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    if (member != kBody || !(flags & DISPATCH_PROPERTYPUT)) return DISP_E_MEMBERNOTFOUND;
    if (params == nullptr || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    VARIANT text;
    VariantInit(&text);
    const HRESULT hr = VariantChangeType(&text, &params->rgvarg[0], 0, VT_BSTR);
    if (FAILED(hr)) return hr;
    request.SetBody(AnsiBytes(text.bstrVal));
    VariantClear(&text);
    return S_OK;
  }

 private:
  void AfterRelease() override {
    if (References() == 0 && ObjectsReleased()) delete this;
  }
};

class PageFactory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++g_locks; }
  ULONG STDMETHODCALLTYPE Release() override { return --g_locks; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    ScriptPage* page = new (std::nothrow) ScriptPage();
    if (page == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = page->QueryInterface(iid, out);
    page->Release();  // the creation reference
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    g_locks += lock ? 1 : -1;
    return S_OK;
  }
};

PageFactory g_factory;

LONG SetKey(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  LONG result = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) return result;
  result = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return result;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!IsEqualCLSID(clsid, kClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, out);
}

STDAPI DllCanUnloadNow() { return g_locks == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(g_module, path, MAX_PATH);
  const std::wstring clsidKey = std::wstring(L"CLSID\\") + kClsidText;
  const bool ok = SetKey(kProgId, nullptr, L"ASP page double for tests") == ERROR_SUCCESS &&
                  SetKey(std::wstring(kProgId) + L"\\CLSID", nullptr, kClsidText) == ERROR_SUCCESS &&
                  SetKey(clsidKey, nullptr, L"ASP page double for tests") == ERROR_SUCCESS &&
                  SetKey(clsidKey + L"\\InprocServer32", nullptr, path) == ERROR_SUCCESS &&
                  SetKey(clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment") == ERROR_SUCCESS;
  return ok ? S_OK : E_FAIL;
}

STDAPI DllUnregisterServer() {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, kProgId);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + kClsidText).c_str());
  return S_OK;
}
