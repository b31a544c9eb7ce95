// qvreg: the library's registry on the command line, with the argument
// forms and output layout that Windows administrators know from reg.exe.
// On Linux it reads and writes the stores that the library uses (HKCU in
// the user's own, $XDG_STATE_HOME/quorvel/registry.db; HKLM in
// QUORVEL_REGISTRY's, else the user's own).
//
//   qvreg query  KEY [/v NAME | /ve]
//   qvreg add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]
//   qvreg delete KEY [/v NAME | /ve] [/f]
//
// KEY is HKLM\... or HKCU\... (or HKEY_LOCAL_MACHINE\..., HKEY_CURRENT_USER\...).
// TYPE is REG_SZ (the default), REG_EXPAND_SZ, REG_MULTI_SZ (strings
// separated by a literal \0), REG_DWORD or REG_QWORD (decimal or 0x hex),
// REG_BINARY (hex digits) or REG_NONE (hex digits). Without /f, add asks
// before it overwrites a value and delete asks before it deletes.
//
// Text data are converted between the terminal's UTF-8 and the ANSI code
// page in which the library keeps them (QUORVEL_ACP, 1252 by default);
// characters the code page lacks are dropped. Names reach the store in
// UTF-8, its own form, and compare as the registry compares them. A key or
// value name must be one the library's callers, who hold names in the ANSI
// code page, can name too: a name that is not valid UTF-8, or that the code
// page cannot represent exactly, is refused before the store is touched.
// Exit status 0 on success, 1 on any failure (the reason on stderr), as
// reg.exe.
#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "ToolOptions.h"
#include "charset/EncodingConvert.h"
#include "charset/ExactConvert.h"
#include "core/DataBuffer.h"
#include "os/Registry.h"
#include "platform/RegistryNames.h"

namespace {

namespace os = qv::os;
using Bytes = std::vector<uint8_t>;

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr uint32_t kUtf8 = 65001;
constexpr char kSuccessText[] = "The operation completed successfully.";
constexpr char kNotFoundText[] = "The system was unable to find the specified registry key or value.";

constexpr char kUsage[] =
    "usage: qvreg query  KEY [/v NAME | /ve]\n"
    "       qvreg add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
    "       qvreg delete KEY [/v NAME | /ve] [/f]\n"
    "KEY    HKLM\\Software\\... or HKCU\\... (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER)\n"
    "/v     the value NAME; /ve the default (unnamed) value\n"
    "/t     REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD,\n"
    "       REG_BINARY, REG_NONE\n"
    "/d     the data: text, a number (decimal or 0x...), hex digits for binary,\n"
    "       strings separated by \\0 for REG_MULTI_SZ\n"
    "/f     no question before overwriting or deleting\n"
    "The store is QUORVEL_REGISTRY, else $XDG_STATE_HOME/quorvel/registry.db.\n";

struct TypeName {
  uint32_t type;
  const char* name;
};
constexpr TypeName kTypes[] = {
    {os::kRegNone, "REG_NONE"},   {os::kRegSz, "REG_SZ"},       {os::kRegExpandSz, "REG_EXPAND_SZ"},
    {os::kRegBinary, "REG_BINARY"}, {os::kRegDword, "REG_DWORD"}, {os::kRegMultiSz, "REG_MULTI_SZ"},
    {os::kRegQword, "REG_QWORD"},
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "ERROR: %s\n", message.c_str());
  return kFailure;
}

int Syntax(const std::string& verb) {
  std::fprintf(stderr, "ERROR: Invalid syntax.\nType \"qvreg %s /?\" for usage.\n", verb.c_str());
  return kFailure;
}

// The failure of a registry call in reg.exe's words.
int FailWith(uint32_t error) {
  if (error == os::kErrorFileNotFound) return Fail(kNotFoundText);
  if (error == os::kErrorAccessDenied) return Fail("Access is denied.");
  std::string text;
  os::SystemMessageText(os::RegistryMessageCode(error), text);
  return Fail(text + " (" + std::to_string(error) + ")");
}

bool SameText(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string Convert(bool toAnsi, const std::string& text) {
  DataBuffer out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<uint32_t>(text.size());
  EncodingConvert converter;
  if (toAnsi) {
    converter.ConvertToAnsi(kUtf8, bytes, length, out);
  } else {
    converter.ConvertFromAnsi(kUtf8, bytes, length, out);
  }
  return std::string(reinterpret_cast<const char*>(out.Data()), out.Size());
}
std::string ToAnsi(const std::string& utf8) { return Convert(true, utf8); }
std::string FromAnsi(const std::string& ansi) { return Convert(false, ansi); }

// A name in the ANSI code page, only when it is valid UTF-8 (checked on the
// way through UTF-16, since an ANSI code page of 65001 would take any bytes
// as they are) and the code page holds every character of it.
bool NameToAnsi(const std::string& utf8, std::string& ansi) {
  constexpr uint32_t kUtf16 = 1200;
  DataBuffer units;
  DataBuffer bytes;
  if (!ConvertTextExactly(kUtf8, kUtf16, reinterpret_cast<const uint8_t*>(utf8.data()),
                          static_cast<uint32_t>(utf8.size()), units) ||
      !ConvertTextExactly(kUtf16, EncodingConvert::AnsiCodePage(), units.Data(), units.Size(), bytes)) {
    return false;
  }
  ansi.assign(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
  return true;
}

struct Command {
  std::string verb;
  os::RegistryRoot root = os::RegistryRoot::kLocalMachine;
  std::string rootName;  // as printed: HKEY_LOCAL_MACHINE
  std::string subkey;    // UTF-8, without leading or trailing "\"
  bool hasValue = false;  // /v or /ve
  std::string value;      // UTF-8; empty for /ve
  bool hasType = false;
  uint32_t type = os::kRegSz;
  bool hasData = false;
  std::string data;  // as typed (UTF-8)
  bool force = false;
  std::string refusedName;  // as typed: a name NameToAnsi could not take
};

// Sets `name` to the name in the registry's form (by way of the ANSI code
// page, which must hold it), or records `shown` as the name refused.
// NOTE: RegistryNames also prepares the store for the ANSI names of an
// earlier version's file.
void TakeName(const std::string& utf8, const std::string& shown, std::string& name, Command& command) {
  std::string ansi;
  if (NameToAnsi(utf8, ansi)) {
    name = RegistryNames::ForSeam(ansi.c_str());
  } else if (command.refusedName.empty()) {
    command.refusedName = shown;
  }
}

bool ParseKey(const std::string& text, Command& command) {
  const size_t slash = text.find('\\');
  const std::string root = text.substr(0, slash);
  if (SameText(root, "HKLM") || SameText(root, "HKEY_LOCAL_MACHINE")) {
    command.root = os::RegistryRoot::kLocalMachine;
    command.rootName = "HKEY_LOCAL_MACHINE";
  } else if (SameText(root, "HKCU") || SameText(root, "HKEY_CURRENT_USER")) {
    command.root = os::RegistryRoot::kCurrentUser;
    command.rootName = "HKEY_CURRENT_USER";
  } else {
    return false;
  }
  std::string rest = slash == std::string::npos ? "" : text.substr(slash + 1);
  while (!rest.empty() && rest.back() == '\\') rest.pop_back();
  TakeName(rest, text, command.subkey, command);
  return true;
}

bool ParseType(const std::string& text, uint32_t& type) {
  for (const TypeName& entry : kTypes) {
    if (SameText(text, entry.name)) {
      type = entry.type;
      return true;
    }
  }
  return false;
}

// Options as reg.exe takes them: "/v NAME", "/ve", "/t TYPE", "/d DATA",
// "/f", in any order and case ("-" works as well as "/").
bool ParseOptions(int argc, char** argv, Command& command) {
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (option.size() < 2 || (option[0] != '/' && option[0] != '-')) return false;
    const std::string name = option.substr(1);
    const bool takesArgument = SameText(name, "v") || SameText(name, "t") || SameText(name, "d");
    if (takesArgument && i + 1 >= argc) return false;
    if (SameText(name, "v") || SameText(name, "ve")) {
      if (command.hasValue) return false;
      command.hasValue = true;
      if (SameText(name, "v")) {
        ++i;
        TakeName(argv[i], argv[i], command.value, command);
      }
    } else if (SameText(name, "t") && command.verb == "add" && !command.hasType) {
      command.hasType = ParseType(argv[++i], command.type);
      if (!command.hasType) return false;
    } else if (SameText(name, "d") && command.verb == "add" && !command.hasData) {
      command.hasData = true;
      command.data = argv[++i];
    } else if (SameText(name, "f") && command.verb != "query") {
      command.force = true;
    } else {
      return false;
    }
  }
  return true;
}

bool ParseNumber(const std::string& text, uint64_t limit, uint64_t& number) {
  if (text.empty()) return false;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* digits = text.c_str() + (hex ? 2 : 0);
  if (*digits == 0) return false;
  number = 0;
  for (const char* p = digits; *p != 0; ++p) {
    const int digit = std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0'
                      : hex && std::isxdigit(static_cast<unsigned char>(*p))
                          ? std::tolower(static_cast<unsigned char>(*p)) - 'a' + 10
                          : -1;
    if (digit < 0) return false;
    const uint64_t base = hex ? 16 : 10;
    if (number > (limit - static_cast<uint64_t>(digit)) / base) return false;
    number = number * base + static_cast<uint64_t>(digit);
  }
  return true;
}

// The bytes /d stands for under the type; false when it cannot be read so.
bool EncodeData(const Command& command, Bytes& bytes) {
  switch (command.type) {
    case os::kRegSz:
    case os::kRegExpandSz: {
      const std::string text = ToAnsi(command.data);
      bytes.assign(text.begin(), text.end());
      bytes.push_back(0);
      return true;
    }
    case os::kRegMultiSz: {
      std::string text = ToAnsi(command.data);
      for (size_t at = text.find("\\0"); at != std::string::npos; at = text.find("\\0", at + 1)) {
        text.replace(at, 2, 1, '\0');
      }
      bytes.assign(text.begin(), text.end());
      if (!text.empty()) bytes.push_back(0);
      bytes.push_back(0);
      return true;
    }
    case os::kRegDword:
    case os::kRegQword: {
      const bool dword = command.type == os::kRegDword;
      uint64_t number = 0;
      if (!command.hasData) {
        number = 0;
      } else if (!ParseNumber(command.data, dword ? UINT32_MAX : UINT64_MAX, number)) {
        return false;
      }
      for (int i = 0; i < (dword ? 4 : 8); ++i) bytes.push_back(static_cast<uint8_t>(number >> (8 * i)));
      return true;
    }
    default: {  // REG_BINARY, REG_NONE: hex digits, two per byte
      const std::string& hex = command.data;
      if (hex.size() % 2 != 0) return false;
      for (size_t i = 0; i < hex.size(); i += 2) {
        uint64_t byte = 0;
        if (!ParseNumber("0x" + hex.substr(i, 2), 0xFF, byte)) return false;
        bytes.push_back(static_cast<uint8_t>(byte));
      }
      return true;
    }
  }
}

std::string TypeText(uint32_t type) {
  for (const TypeName& entry : kTypes) {
    if (entry.type == type) return entry.name;
  }
  return "0x" + std::to_string(type);
}

// The data as reg query shows them.
std::string DataText(uint32_t type, const Bytes& bytes) {
  char number[32];
  switch (type) {
    case os::kRegSz:
    case os::kRegExpandSz: {
      const std::string text(bytes.begin(), bytes.end());
      return FromAnsi(text.substr(0, text.find('\0')));
    }
    case os::kRegMultiSz: {
      std::string text(bytes.begin(), bytes.end());
      while (!text.empty() && text.back() == '\0') text.pop_back();
      for (size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at + 2)) {
        text.replace(at, 1, "\\0");
      }
      return FromAnsi(text);
    }
    case os::kRegDword:
    case os::kRegQword:
      if (bytes.size() == (type == os::kRegDword ? 4u : 8u)) {
        uint64_t value = 0;
        for (size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
        std::snprintf(number, sizeof number, "0x%" PRIx64, value);
        return number;
      }
      [[fallthrough]];
    default: {
      std::string hex;
      for (uint8_t byte : bytes) {
        std::snprintf(number, sizeof number, "%02X", byte);
        hex += number;
      }
      return hex;
    }
  }
}

void PrintValue(const std::string& name, uint32_t type, const Bytes& bytes) {
  const std::string shown = name.empty() ? "(Default)" : name;
  std::printf("    %s    %s    %s\n", shown.c_str(), TypeText(type).c_str(), DataText(type, bytes).c_str());
}

std::string KeyText(const Command& command) {
  return command.rootName + (command.subkey.empty() ? "" : "\\" + command.subkey);
}

// Asks on the terminal; true for an answer that starts with y.
bool Confirm(const std::string& question) {
  std::printf("%s (Yes/No)? ", question.c_str());
  std::fflush(stdout);
  std::string answer;
  std::getline(std::cin, answer);
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

int Canceled() {
  std::printf("The operation was canceled by the user.\n");
  return kSuccess;
}

uint32_t ReadValue(os::RegistryKey key, const std::string& name, uint32_t& type, Bytes& bytes) {
  uint32_t size = 0;
  uint32_t error = os::QueryRegistryValue(key, name.c_str(), &type, nullptr, &size);
  if (error != os::kErrorSuccess) return error;
  bytes.resize(size);
  error = os::QueryRegistryValue(key, name.c_str(), &type, bytes.data(), &size);
  bytes.resize(size);
  return error;
}

int Query(const Command& command) {
  os::ScopedRegistryKey key;
  const uint32_t error = os::OpenRegistryKey(os::RegistryRootKey(command.root), command.subkey.c_str(),
                                             os::kKeyRead, *key.Receive());
  if (error != os::kErrorSuccess) return FailWith(error);
  if (command.hasValue) {
    uint32_t type = 0;
    Bytes bytes;
    const uint32_t read = ReadValue(key.Get(), command.value, type, bytes);
    // reg.exe shows an unset default value rather than failing.
    if (read == os::kErrorFileNotFound && command.value.empty()) {
      std::printf("\n%s\n    (Default)    REG_SZ    (value not set)\n\n", KeyText(command).c_str());
      return kSuccess;
    }
    if (read != os::kErrorSuccess) return FailWith(read);
    std::printf("\n%s\n", KeyText(command).c_str());
    PrintValue(command.value, type, bytes);
    std::printf("\n");
    return kSuccess;
  }
  std::printf("\n%s\n", KeyText(command).c_str());
  std::string name;
  uint32_t type = 0;
  Bytes bytes;
  // A list that fails before its end is a failure, not a shorter list.
  uint32_t listed = os::kErrorSuccess;
  for (uint32_t i = 0; (listed = os::EnumRegistryValue(key.Get(), i, name, type, bytes)) == os::kErrorSuccess; ++i) {
    PrintValue(name, type, bytes);
  }
  if (listed != os::kErrorNoMoreItems) return FailWith(listed);
  std::printf("\n");
  for (uint32_t i = 0; (listed = os::EnumRegistryKey(key.Get(), i, name)) == os::kErrorSuccess; ++i) {
    std::printf("%s\\%s\n", KeyText(command).c_str(), name.c_str());
  }
  return listed == os::kErrorNoMoreItems ? kSuccess : FailWith(listed);
}

int Add(const Command& command) {
  // /d without /v sets the default value.
  Bytes bytes;
  if ((command.hasValue || command.hasData) && !EncodeData(command, bytes)) return Syntax(command.verb);
  os::ScopedRegistryKey key;
  uint32_t error = os::CreateRegistryKey(os::RegistryRootKey(command.root), command.subkey.c_str(),
                                         os::kKeyAllAccess, *key.Receive());
  if (error != os::kErrorSuccess) return FailWith(error);
  if (!command.hasValue && !command.hasData) {
    std::printf("%s\n", kSuccessText);
    return kSuccess;
  }
  uint32_t size = 0;
  if (!command.force &&
      os::QueryRegistryValue(key.Get(), command.value.c_str(), nullptr, nullptr, &size) == os::kErrorSuccess &&
      !Confirm("Value " + (command.value.empty() ? std::string("(Default)") : command.value) +
               " exists, overwrite")) {
    return Canceled();
  }
  error = os::SetRegistryValue(key.Get(), command.value.c_str(), command.type, bytes.data(),
                               static_cast<uint32_t>(bytes.size()));
  if (error != os::kErrorSuccess) return FailWith(error);
  std::printf("%s\n", kSuccessText);
  return kSuccess;
}

int Delete(const Command& command) {
  const os::RegistryKey root = os::RegistryRootKey(command.root);
  if (!command.hasValue) {
    const size_t slash = command.subkey.rfind('\\');
    const std::string parentPath = slash == std::string::npos ? "" : command.subkey.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? command.subkey : command.subkey.substr(slash + 1);
    if (leaf.empty()) return Fail("Access is denied.");
    os::ScopedRegistryKey parent;
    uint32_t error = os::OpenRegistryKey(root, parentPath.c_str(), os::kKeyAllAccess, *parent.Receive());
    os::ScopedRegistryKey probe;
    if (error == os::kErrorSuccess) error = os::OpenRegistryKey(parent.Get(), leaf.c_str(), os::kKeyRead, *probe.Receive());
    if (error != os::kErrorSuccess) return FailWith(error);
    if (!command.force && !Confirm("Permanently delete the registry key " + KeyText(command))) return Canceled();
    error = os::DeleteRegistryTree(parent.Get(), leaf.c_str());
    if (error != os::kErrorSuccess) return FailWith(error);
    std::printf("%s\n", kSuccessText);
    return kSuccess;
  }
  os::ScopedRegistryKey key;
  uint32_t error = os::OpenRegistryKey(root, command.subkey.c_str(), os::kKeyAllAccess, *key.Receive());
  uint32_t size = 0;
  if (error == os::kErrorSuccess) error = os::QueryRegistryValue(key.Get(), command.value.c_str(), nullptr, nullptr, &size);
  if (error != os::kErrorSuccess) return FailWith(error);
  const std::string shown = command.value.empty() ? "(Default)" : command.value;
  if (!command.force && !Confirm("Delete the registry value " + shown)) return Canceled();
  error = os::DeleteRegistryValue(key.Get(), command.value.c_str());
  if (error != os::kErrorSuccess) return FailWith(error);
  std::printf("%s\n", kSuccessText);
  return kSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  const int answered = AnswerToolOption(argc, argv, "qvreg", kUsage, kFailure);
  if (answered != kNoToolOption) return answered;
  if (argc < 2 || SameText(argv[1], "/?") || SameText(argv[1], "-h") || SameText(argv[1], "--help")) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? kFailure : kSuccess;
  }
  Command command;
  for (const char* verb : {"query", "add", "delete"}) {
    if (SameText(argv[1], verb)) command.verb = verb;
  }
  if (command.verb.empty()) return Fail("Invalid syntax.");
  if (argc >= 3 && SameText(argv[2], "/?")) {
    std::fputs(kUsage, stdout);
    return kSuccess;
  }
  if (argc < 3) return Syntax(command.verb);
  if (!ParseKey(argv[2], command)) return Fail("Invalid key name.");
  if (!ParseOptions(argc, argv, command)) return Syntax(command.verb);
  if (!command.refusedName.empty()) {
    return Fail("The name \"" + command.refusedName + "\" is not valid UTF-8 or has characters that code page " +
                std::to_string(EncodingConvert::AnsiCodePage()) + " cannot represent; nothing was changed.");
  }
  if (command.verb == "query") return Query(command);
  if (command.verb == "add") return Add(command);
  return Delete(command);
}
