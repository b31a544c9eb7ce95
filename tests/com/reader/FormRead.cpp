// form_read: reads request bodies through QuorvelUtil.dll's MbRequest on
// the ASP page double, for the real-client form tests under Wine.
//
//   form_read DLL BODY...
//
// The DLL is loaded and its class object asked directly (no registration
// needed). For each body file: one line per field, the name's bytes (the
// GetNameByIndex text in the ANSI code page) and the value's bytes
// (GetValueByIndex) in hex, "-" for none, then a line "end". Exit status 0,
// 1 when the DLL or a file cannot be used.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "../PlatformAspPage.h"
#include "QuorvelUtil_h.h"

namespace {

using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

std::string Hex(const char* bytes, size_t count) {
  if (count == 0) return "-";
  std::string hex;
  char pair[3];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(bytes[i]));
    hex += pair;
  }
  return hex;
}

std::string NameHex(IMbRequest* request, long index) {
  BSTR name = nullptr;
  request->GetNameByIndex(index, &name);
  const int units = static_cast<int>(SysStringLen(name));
  std::string bytes(units * 2, '\0');
  const int count = units == 0 ? 0
                               : WideCharToMultiByte(CP_ACP, 0, name, units, bytes.data(),
                                                     static_cast<int>(bytes.size()), nullptr, nullptr);
  SysFreeString(name);
  return Hex(bytes.data(), static_cast<size_t>(count));
}

std::string ValueHex(IMbRequest* request, long index) {
  VARIANT value;
  VariantInit(&value);
  request->GetValueByIndex(index, &value);
  std::string hex = "-";
  void* data = nullptr;
  if (value.vt == (VT_ARRAY | VT_UI1) && SUCCEEDED(SafeArrayAccessData(value.parray, &data))) {
    hex = Hex(static_cast<const char*>(data), value.parray->rgsabound[0].cElements);
    SafeArrayUnaccessData(value.parray);
  }
  VariantClear(&value);
  return hex;
}

bool ReadBody(IClassFactory* factory, const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  comtest::PlatformPage page;
  page.request.SetBody(std::string(std::istreambuf_iterator<char>(file), {}));
  IMbRequest* request = nullptr;
  if (FAILED(factory->CreateInstance(nullptr, IID_IMbRequest, reinterpret_cast<void**>(&request)))) return false;
  request->OnStartPage(static_cast<IScriptingContext*>(&page));
  request->BinaryRead();
  request->OnEndPage();
  long count = 0;
  request->GetNumParams(&count);
  for (long i = 0; i < count; ++i) std::printf("%s %s\n", NameHex(request, i).c_str(), ValueHex(request, i).c_str());
  std::printf("end\n");
  request->Release();
  return page.AllReleased();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: form_read DLL BODY...\n", stderr);
    return 1;
  }
  CoInitialize(nullptr);
  HMODULE dll = LoadLibraryA(argv[1]);
  auto getClassObject =
      dll ? reinterpret_cast<GetClassObjectFunction>(reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")))
          : nullptr;
  IClassFactory* factory = nullptr;
  if (getClassObject == nullptr ||
      FAILED(getClassObject(CLSID_MbRequest, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
    std::fprintf(stderr, "form_read: cannot use %s\n", argv[1]);
    return 1;
  }
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    if (!ReadBody(factory, argv[i])) {
      std::fprintf(stderr, "form_read: %s could not be read or left references behind\n", argv[i]);
      status = 1;
    }
  }
  factory->Release();
  CoUninitialize();
  return status;
}
