// Helpers of the COM client tests: where the DLL under test is, running
// regsvr32, calling members late-bound by name the way scripts do, byte
// arrays, registry snapshots, and HRESULT checks that print in hex.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "QuorvelUtil_h.h"
#include "com/ScopedComPtr.h"
#include "com/ScopedVariant.h"
#include "support/LookupCases.h"
#include "support/VariantValues.h"

namespace comtest {

using qvtest::Long;

// The DLL under test, as the Windows path a client loads it by.
void SetDllPath(const char* path);
const std::wstring& DllPath();

// What the loaded DLL's DllCanUnloadNow answers: S_OK when its lock count
// is zero (and when it is not loaded at all).
HRESULT ModuleCanUnloadNow();

// The bytes in busy blocks of every heap of the process (the C runtime's,
// the process heap that BSTRs and COM allocations come from, ...).
uint64_t HeapBytesInUse();

// A GUID from its text in braces.
GUID GuidOf(const wchar_t* text);

// Exit code of `regsvr32 /s [/u] DLL`.
DWORD RunRegsvr32(bool unregister);

::testing::AssertionResult HrEqual(const char* expectedText, const char* actualText,
                                   HRESULT expected, HRESULT actual);
#define EXPECT_HR(expected, actual) EXPECT_PRED_FORMAT2(::comtest::HrEqual, expected, actual)
#define ASSERT_HR(expected, actual) ASSERT_PRED_FORMAT2(::comtest::HrEqual, expected, actual)

// A new object of the class by its ProgID, or null (with a failed check).
template <class Interface>
ScopedComPtr<Interface> Create(const wchar_t* progId) {
  ScopedComPtr<Interface> object;
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(progId, &clsid);
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(Interface),
                          object.ReceiveVoid());
  }
  EXPECT_HR(S_OK, hr) << "creating " << testing::PrintToString(std::wstring(progId));
  return object;
}

// Late-bound calls by name through IDispatch, as scripts make them: the
// name is looked up with GetIDsOfNames, arguments are given in order.
HRESULT Call(IDispatch* object, const wchar_t* name, WORD flags,
             std::initializer_list<VARIANT> arguments, VARIANT* result);
// A property put (the value goes as the named DISPID_PROPERTYPUT argument).
HRESULT Put(IDispatch* object, const wchar_t* name, VARIANT value);
// A property get or method call expected to succeed with a long result.
LONG GetLong(IDispatch* object, const wchar_t* name, std::initializer_list<VARIANT> arguments = {});

// UTF-8 text as UTF-16, and UTF-16 text as bytes of the ANSI code page
// (for text it holds).
std::wstring WideOf(const std::string& utf8);
std::string AnsiOf(const std::wstring& text);

// The lookup cases (support/LookupCases.h) of the process's ANSI code page;
// a failed check when there are none, so that a run under a code page the
// machine could not set up does not pass without testing anything; with
// QV_EXPECT_ACP set, a failed check unless GetACP answers that number.
std::vector<qvtest::LookupCase> LookupCasesOfThisCodePage();

// A reference to another VARIANT, the form in which VBScript passes variables.
VARIANT Reference(VARIANT* target);

// A VT_ARRAY|VT_UI1 VARIANT holding the bytes.
void MakeByteArray(const std::vector<uint8_t>& bytes, ScopedVariant& out);
// The bytes of a VT_ARRAY|VT_UI1 VARIANT; a failed check for anything else.
std::vector<uint8_t> BytesOf(const VARIANT& value);

// Every key below HKEY_CLASSES_ROOT\`path`, the key itself included, as
// "sub\key" -> default value ("(no value)" when unset) and
// "sub\key@name" -> named value; empty when the key does not exist.
std::map<std::wstring, std::wstring> RegistrySnapshot(const std::wstring& path);
bool ClassesKeyExists(const std::wstring& path);

// The identifiers and registry details of one class, written out here
// independently of the IDL and the scripts.
struct ClassFacts {
  const wchar_t* name;
  const wchar_t* clsid;
  const wchar_t* iid;
  bool built;           // in the class table of this module
  bool insertable;      // Insertable under the ProgID
  bool control;         // has the control entries
  const wchar_t* bitmap;  // ToolboxBitmap32 number
  const wchar_t* miscStatus;
  bool versionEntry;    // CLSID\{...}\Version = 1.0
};
extern const ClassFacts kClasses[6];
extern const wchar_t kLibid[];

// The type library's platform, which a 64-bit module's library must give
// so that 64-bit clients find it: its SYSKIND and its registry key name.
#ifdef _WIN64
inline constexpr SYSKIND kModuleSyskind = SYS_WIN64;
inline constexpr wchar_t kModulePlatformKey[] = L"win64";
#else
inline constexpr SYSKIND kModuleSyskind = SYS_WIN32;
inline constexpr wchar_t kModulePlatformKey[] = L"win32";
#endif

}  // namespace comtest
