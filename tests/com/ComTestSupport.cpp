#include "ComTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "com/ScopedBstr.h"
#include "com/ScopedHkey.h"
#include "com/ScopedSafeArray.h"
#include "support/VariantValues.h"

namespace comtest {

namespace {
std::wstring g_dllPath;

std::wstring Widen(const char* text) {
  std::wstring wide;
  // The step through unsigned char stops a byte of 0x80 or more from being sign-extended: 0xE9
  // becomes 0x00E9, not 0xFFE9.
  for (const char* c = text; *c != 0; ++c) wide += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  return wide;
}

// The bytes of the busy blocks of one heap. The walk holds the heap's lock
// so that no other thread changes it meanwhile.
uint64_t BusyBytes(HANDLE heap) {
  uint64_t busy = 0;
  if (!HeapLock(heap)) return 0;
  // A zeroed entry starts the walk at the first block; after that HeapWalk finds the next block
  // from the entry it filled last, so the loop must not alter it.
  PROCESS_HEAP_ENTRY entry = {};
  while (HeapWalk(heap, &entry)) {
    if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) busy += entry.cbData;
  }
  HeapUnlock(heap);
  return busy;
}

// Adds one key and then, depth first, its subkeys to `out`, with names relative to the key where
// the walk began.
void CollectKey(HKEY key, const std::wstring& path, std::map<std::wstring, std::wstring>& out) {
  // Written before the values are read, so a key without a default value still appears; a default
  // value found below replaces it.
  out[path] = L"(no value)";
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    // Reset on each pass, because the call replaces the buffer size with the length of the name it
    // found.
    DWORD nameLength = 256;
    BYTE data[2048];
    DWORD dataSize = sizeof data;
    DWORD type = 0;
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
    // Only REG_SZ is kept as text. Other types are recorded by number, so a REG_DWORD shows as
    // "(type 4)" whatever it holds.
    std::wstring value = type == REG_SZ ? std::wstring(reinterpret_cast<const wchar_t*>(data))
                                        : L"(type " + std::to_wstring(type) + L")";
    // The default value has an empty name and goes under the key's own path; a value Model of key
    // A\B goes under "A\B@Model".
    out[nameLength == 0 ? path : path + L"@" + name] = value;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD nameLength = 256;
    if (RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    ScopedHkey child;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, child.Receive()) != ERROR_SUCCESS) continue;
    // The starting key has an empty path, so its subkey A is stored as "A" and not "\A"; the next
    // level gives "A\B".
    CollectKey(child.Get(), path.empty() ? name : path + L"\\" + name, out);
  }
}

}  // namespace

void SetDllPath(const char* path) {
  // A Unix path (as ctest hands it over) is reached through drive Z:.
  std::wstring windows = Widen(path);
  // Thus /build/x.dll becomes Z:/build/x.dll here and Z:\build\x.dll after the loop.
  if (!windows.empty() && windows[0] == L'/') windows = L"Z:" + windows;
  for (wchar_t& c : windows) {
    if (c == L'/') c = L'\\';
  }
  // Full, so that it names the module COM loads whatever the current folder.
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(windows.c_str(), MAX_PATH, full, nullptr);
  // GetFullPathNameW returns 0 on failure and the size it needs when the buffer is too small; in
  // both cases the path is kept as converted.
  g_dllPath = length > 0 && length < MAX_PATH ? std::wstring(full, length) : windows;
}

const std::wstring& DllPath() { return g_dllPath; }

HRESULT ModuleCanUnloadNow() {
  // GetModuleHandleW adds no reference to the module, so asking does not itself keep the DLL
  // loaded.
  HMODULE module = GetModuleHandleW(g_dllPath.c_str());
  if (module == nullptr) return S_OK;
  using CanUnloadNowFunction = HRESULT(STDAPICALLTYPE*)();
  auto canUnloadNow = reinterpret_cast<CanUnloadNowFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
  return canUnloadNow();
}

uint64_t HeapBytesInUse() {
  std::vector<HANDLE> heaps(64);
  DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
  // The call reports how many heaps exist even when the array is too small: with 70 heaps the
  // first call returns 70, and the second fills an array of that size.
  if (count > heaps.size()) {
    heaps.resize(count);
    count = GetProcessHeaps(count, heaps.data());
  }
  uint64_t busy = 0;
  // Both limits are needed, since a heap created between the two calls can make `count` exceed the
  // array again.
  for (DWORD i = 0; i < count && i < heaps.size(); ++i) busy += BusyBytes(heaps[i]);
  return busy;
}

GUID GuidOf(const wchar_t* text) {
  GUID guid = {};
  CLSIDFromString(text, &guid);
  return guid;
}

DWORD RunRegsvr32(bool unregister) {
  // The first word only fills the program-name slot of the command line; /s suppresses message
  // boxes, which would block an unattended run.
  std::wstring command = L"regsvr32.exe /s ";
  if (unregister) command += L"/u ";
  command += L"\"" + g_dllPath + L"\"";
  // By full path: a regsvr32.exe in the current folder would win otherwise.
  wchar_t program[MAX_PATH];
  GetSystemDirectoryW(program, MAX_PATH);
  wcscat(program, L"\\regsvr32.exe");
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write to its command line, so it gets the string's own buffer and not a
  // literal.
  if (!CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    // 0xFFFFFFFF means that regsvr32 never started; a successful run gives 0.
    return ~DWORD{0};
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = ~DWORD{0};
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return exitCode;
}

::testing::AssertionResult HrEqual(const char* expectedText, const char* actualText,
                                   HRESULT expected, HRESULT actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  char message[160];
  std::snprintf(message, sizeof message, "%s is 0x%08lX, expected %s = 0x%08lX", actualText,
                static_cast<unsigned long>(actual), expectedText, static_cast<unsigned long>(expected));
  return ::testing::AssertionFailure() << message;
}

HRESULT Call(IDispatch* object, const wchar_t* name, WORD flags,
             std::initializer_list<VARIANT> arguments, VARIANT* result) {
  DISPID member = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &member);
  if (FAILED(hr)) return hr;
  // DISPPARAMS lists the arguments last first.
  std::vector<VARIANT> reversed(arguments.begin(), arguments.end());
  // These are shallow copies that are not cleared here, so the caller still owns any string, array
  // or object in its arguments.
  std::reverse(reversed.begin(), reversed.end());
  DISPID putId = DISPID_PROPERTYPUT;
  const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
  // The one name belongs to the first entry of the reversed list, so a put's value must come last
  // in `arguments`: {index, value} is sent as {value, index}.
  DISPPARAMS params = {reversed.data(), put ? &putId : nullptr, static_cast<UINT>(reversed.size()),
                       put ? 1u : 0u};
  EXCEPINFO exception = {};
  UINT argumentError = 0;
  hr = object->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &exception,
                      &argumentError);
  // Strings in EXCEPINFO belong to the caller of Invoke. Those left null are fine, as
  // SysFreeString ignores null.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  return hr;
}

HRESULT Put(IDispatch* object, const wchar_t* name, VARIANT value) {
  return Call(object, name, DISPATCH_PROPERTYPUT, {value}, nullptr);
}

LONG GetLong(IDispatch* object, const wchar_t* name, std::initializer_list<VARIANT> arguments) {
  ScopedVariant result;
  // Both flags are passed because a script's read does not tell a property from a method.
  EXPECT_HR(S_OK, Call(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, arguments, result.Receive()))
      << testing::PrintToString(std::wstring(name));
  EXPECT_EQ(result.Get().vt, VT_I4) << testing::PrintToString(std::wstring(name));
  // No conversion is tried: a VT_I2 result fails the check and yields -12345.
  return result.Get().vt == VT_I4 ? result.Get().lVal : -12345;
}

// Holds only the address, so `target` must outlive the result and stays the owner of its contents.
VARIANT Reference(VARIANT* target) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_VARIANT;
  v.pvarVal = target;
  return v;
}

void MakeByteArray(const std::vector<uint8_t>& bytes, ScopedVariant& out) {
  ScopedSafeArray array(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size())));
  void* data = nullptr;
  ASSERT_HR(S_OK, SafeArrayAccessData(array.Get(), &data));
  std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(data));
  // Must come before the array is given away, because a locked array cannot be destroyed.
  SafeArrayUnaccessData(array.Get());
  out.Reset();
  VARIANT* value = out.Receive();
  value->vt = VT_ARRAY | VT_UI1;
  // Detach passes ownership to `out`, so the array is not freed twice.
  value->parray = array.Detach();
}

std::wstring WideOf(const std::string& utf8) {
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                                      static_cast<int>(utf8.size()), wide.data(),
                                                      static_cast<int>(wide.size()))));
  return wide;
}

std::string AnsiOf(const std::wstring& text) {
  std::string ansi(text.size() * 2, '\0');
  ansi.resize(static_cast<size_t>(WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                                      ansi.data(), static_cast<int>(ansi.size()), nullptr,
                                                      nullptr)));
  return ansi;
}

std::vector<qvtest::LookupCase> LookupCasesOfThisCodePage() {
  // A run under another locale names the code page it must have brought.
  if (const char* expected = std::getenv("QV_EXPECT_ACP")) {
    EXPECT_EQ(std::to_string(GetACP()), expected) << "the locale did not set the ANSI code page";
  }
  std::vector<qvtest::LookupCase> cases;
  for (const qvtest::LookupCase& c : qvtest::LookupCases()) {
    if (c.codePage == GetACP()) cases.push_back(c);
  }
  EXPECT_FALSE(cases.empty()) << "no lookup case for the ANSI code page " << GetACP();
  return cases;
}

std::vector<uint8_t> BytesOf(const VARIANT& value) {
  EXPECT_EQ(value.vt, VT_ARRAY | VT_UI1);
  if (value.vt != (VT_ARRAY | VT_UI1)) return {};
  EXPECT_EQ(SafeArrayGetDim(value.parray), 1u);
  // If the bound calls fail, these values give a length of -2 - (-1) + 1 = 0, so nothing is read.
  LONG lower = -1, upper = -2;
  SafeArrayGetLBound(value.parray, 1, &lower);
  SafeArrayGetUBound(value.parray, 1, &upper);
  EXPECT_EQ(lower, 0);
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(value.parray, &data))) return {};
  const auto* begin = static_cast<const uint8_t*>(data);
  // The upper bound is inclusive: bounds 0 and 3 give 4 bytes, and an empty array with bounds 0
  // and -1 gives none.
  std::vector<uint8_t> bytes(begin, begin + (upper - lower + 1));
  SafeArrayUnaccessData(value.parray);
  return bytes;
}

std::map<std::wstring, std::wstring> RegistrySnapshot(const std::wstring& path) {
  std::map<std::wstring, std::wstring> out;
  ScopedHkey key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Receive()) == ERROR_SUCCESS) {
    CollectKey(key.Get(), L"", out);
  }
  return out;
}

bool ClassesKeyExists(const std::wstring& path) {
  ScopedHkey key;
  return RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Receive()) == ERROR_SUCCESS;
}

const wchar_t kLibid[] = L"{246241C8-3F53-42D3-AF90-9FF544117B99}";

// A row with `control` false has null for the bitmap and status strings, so test that flag before
// using them.
const ClassFacts kClasses[6] = {
    {L"QvStringArray", L"{BDA7C356-183B-4A36-8CB5-439C9566BE52}", L"{4340DF8E-D7A3-4675-BE74-80077B2B3E81}",
     true, true, true, L"102", L"132497", false},
    {L"QvData", L"{5022FAE8-B780-4B78-B8DC-1AF1145A4F42}", L"{9BFCA5B6-BEA5-4E20-8506-952A44737129}", true,
     true, true, L"101", L"132497", false},
    {L"QuorvelCSP", L"{71D98090-5725-48E6-96A3-2A0AFBC3BC54}", L"{D12FB216-99DA-4EB3-9CC0-C0F760B174A0}",
     true, true, true, L"103", L"132497", true},
    {L"AppSettings", L"{C497BA35-66A4-4818-8AF0-6928A3EEEB68}", L"{4D2DBC45-FED8-4108-A7FA-C4D1FA448783}",
     true, false, true, L"113", L"131473", true},
    {L"MbRequest", L"{ADE42C31-FFAB-4409-B4E7-1CE4F933A65F}", L"{D472345A-5DD3-41C3-B492-E516EC34E42C}",
     true, false, false, nullptr, nullptr, false},
    {L"QvDataArray", L"{0038E4C6-B112-4305-86F1-195D6200DA79}", L"{56547884-7D64-42C4-B871-2FFBC9D98CEE}",
     true, true, true, L"119", L"132497", true},
};

}  // namespace comtest
