// Win32 backend of the registry seam: the real registry through its ANSI
// functions. Each call answers the function's own result; nothing is
// translated, and the registry serialises every call by itself, so a
// transaction scope has nothing to do.
//
// One registry view for both builds: every key is opened, created and
// deleted in the 32-bit view (KEY_WOW64_32KEY). On 64-bit Windows,
// HKLM\Software is kept twice, and a 32-bit process sees only the
// Wow6432Node copy; so the 64-bit DLL reads and writes the settings that the
// 32-bit DLL, and the scripts of 32-bit hosts, keep there. A 32-bit process
// already has that view (and 32-bit Windows ignores the flag); keys that are
// not redirected, HKCU\Software among them, are the same in both views.
#include "os/Registry.h"

#include <windows.h>

namespace qv::os {

namespace {

constexpr REGSAM kView = KEY_WOW64_32KEY;

HKEY AsHkey(RegistryKey key) { return reinterpret_cast<HKEY>(key); }

RegistryKey FromHkey(HKEY key) { return reinterpret_cast<RegistryKey>(key); }

}  // namespace

NameForm RegistryNameForm() { return NameForm::kAnsi; }

// The registry converts names itself.
void SetRegistryNameDecoder(RegistryNameDecoder) {}

RegistryKey RegistryRootKey(RegistryRoot root) {
  return FromHkey(root == RegistryRoot::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER);
}

uint32_t OpenRegistryKey(RegistryKey parent, const char* subkey, uint32_t access, RegistryKey& key) {
  HKEY opened = nullptr;
  const LONG result = ::RegOpenKeyExA(AsHkey(parent), subkey, 0, access | kView, &opened);
  if (result == ERROR_SUCCESS) key = FromHkey(opened);
  return static_cast<uint32_t>(result);
}

uint32_t CreateRegistryKey(RegistryKey parent, const char* subkey, uint32_t access, RegistryKey& key,
                           bool* created) {
  // NOTE: the registry refuses a leading "\" with 161, but Wine's 64-bit
  // RegCreateKeyExA with KEY_WOW64_32KEY creates the key below it instead;
  // refused here, so both builds answer as Windows does.
  if (subkey != nullptr && subkey[0] == '\\') return kErrorBadPathname;
  HKEY opened = nullptr;
  DWORD disposition = 0;
  char emptyClass[] = "";
  const LONG result = ::RegCreateKeyExA(AsHkey(parent), subkey, 0, emptyClass, REG_OPTION_NON_VOLATILE,
                                        access | kView, nullptr, &opened, &disposition);
  if (result != ERROR_SUCCESS) return static_cast<uint32_t>(result);
  key = FromHkey(opened);
  if (created != nullptr) *created = disposition == REG_CREATED_NEW_KEY;
  return ERROR_SUCCESS;
}

void CloseRegistryKey(RegistryKey key) {
  if (key == kNoRegistryKey) return;
  const DWORD saved = ::GetLastError();
  ::RegCloseKey(AsHkey(key));
  ::SetLastError(saved);
}

uint32_t QueryRegistryValue(RegistryKey key, const char* name, uint32_t* type, uint8_t* data,
                            uint32_t* size) {
  const Hooks& hooks = TestHooks();
  if (data != nullptr && hooks.beforeValueRead != nullptr) hooks.beforeValueRead(hooks.beforeValueReadContext);
  DWORD valueType = 0;
  DWORD bytes = size != nullptr ? *size : 0;
  const LONG result = ::RegQueryValueExA(AsHkey(key), name, nullptr, &valueType, data,
                                         size != nullptr ? &bytes : nullptr);
  if (type != nullptr) *type = valueType;
  if (size != nullptr) *size = bytes;
  return static_cast<uint32_t>(result);
}

uint32_t SetRegistryValue(RegistryKey key, const char* name, uint32_t type, const uint8_t* data,
                          uint32_t size) {
  return static_cast<uint32_t>(::RegSetValueExA(AsHkey(key), name, 0, type, data, size));
}

uint32_t DeleteRegistryValue(RegistryKey key, const char* name) {
  return static_cast<uint32_t>(::RegDeleteValueA(AsHkey(key), name));
}

uint32_t DeleteRegistryTree(RegistryKey parent, const char* subkey) {
  // RegDeleteTreeA with an empty name would empty the parent instead.
  if (subkey == nullptr || *subkey == 0) return kErrorBadPathname;
  // NOTE: RegDeleteTreeA takes no view: given a predefined parent it would
  // look in the process's own view. So the key is opened in ours, emptied
  // through that handle, and deleted by name in our view.
  HKEY key = nullptr;
  LONG result = ::RegOpenKeyExA(AsHkey(parent), subkey, 0, KEY_READ | KEY_SET_VALUE | DELETE | kView, &key);
  if (result != ERROR_SUCCESS) return static_cast<uint32_t>(result);
  result = ::RegDeleteTreeA(key, nullptr);
  CloseRegistryKey(FromHkey(key));
  if (result == ERROR_SUCCESS) result = ::RegDeleteKeyExA(AsHkey(parent), subkey, kView, 0);
  return static_cast<uint32_t>(result);
}

uint32_t EnumRegistryKey(RegistryKey key, uint32_t index, std::string& name) {
  char buffer[256];  // key names are at most 255 characters
  DWORD length = sizeof buffer;
  const LONG result =
      ::RegEnumKeyExA(AsHkey(key), index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
  if (result == ERROR_SUCCESS) name.assign(buffer, length);
  return static_cast<uint32_t>(result);
}

uint32_t EnumRegistryValue(RegistryKey key, uint32_t index, std::string& name, uint32_t& type,
                           std::vector<uint8_t>& data) {
  DWORD nameRoom = 0;
  DWORD dataRoom = 0;
  LONG result = ::RegQueryInfoKeyA(AsHkey(key), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, &nameRoom, &dataRoom, nullptr, nullptr);
  // The sizes may grow between the two calls: ask again while they do.
  for (int attempt = 0; result == ERROR_SUCCESS && attempt < 4; ++attempt) {
    name.assign(nameRoom + 1, '\0');
    data.assign(dataRoom, 0);
    DWORD nameLength = nameRoom + 1;
    DWORD dataLength = dataRoom;
    DWORD valueType = 0;
    result = ::RegEnumValueA(AsHkey(key), index, name.data(), &nameLength, nullptr, &valueType,
                             data.data(), &dataLength);
    if (result == ERROR_SUCCESS) {
      name.resize(nameLength);
      data.resize(dataLength);
      type = valueType;
      return ERROR_SUCCESS;
    }
    if (result != ERROR_MORE_DATA) break;
    nameRoom = nameRoom * 2 + 256;
    dataRoom = dataLength > dataRoom ? dataLength : dataRoom * 2 + 256;
    result = ERROR_SUCCESS;
  }
  name.clear();
  data.clear();
  return static_cast<uint32_t>(result);
}

uint32_t RegistryMessageCode(uint32_t error) { return error; }

RegistryTransaction::RegistryTransaction(Kind) : open_(false) {}

RegistryTransaction::~RegistryTransaction() = default;

uint32_t RegistryTransaction::Commit() { return ERROR_SUCCESS; }

std::string RegistryStorePath(RegistryRoot) { return std::string(); }

void CloseRegistryStore() {}

}  // namespace qv::os
