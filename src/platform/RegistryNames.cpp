#include "platform/RegistryNames.h"

#include <cstdint>

#include "charset/EncodingConvert.h"
#include "charset/SystemUtf8.h"
#include "charset/XString.h"
#include "core/DataBuffer.h"
#include "os/Registry.h"

namespace {

// An ANSI name as UTF-8 (POSIX names: surrogate pairs joined).
bool AnsiToUtf8(const std::string& ansi, std::string& utf8) {
  XString name;
  name.SetAnsi(ansi.c_str(), static_cast<uint32_t>(ansi.size()));
  SystemUtf8::FromUtf16(reinterpret_cast<const char16_t*>(name.GetWide()), utf8);
  return true;
}

bool IsAscii(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Whether the code page reads the bytes 0x01-0x7F as ASCII, as every ANSI
// code page of Windows does (an EBCDIC page would not): then an ASCII name,
// the usual one, is its own UTF-8. Found out once per code page and thread.
bool ReadsAsciiAsItself(uint32_t codePage) {
  thread_local uint32_t known = 0;
  thread_local bool answer = false;
  if (codePage == known) return answer;
  std::string ascii;
  for (int byte = 1; byte < 0x80; ++byte) ascii += static_cast<char>(byte);
  DataBuffer utf8;
  EncodingConvert().Convert(codePage, 65001, reinterpret_cast<const uint8_t*>(ascii.data()),
                            static_cast<uint32_t>(ascii.size()), utf8);
  known = codePage;
  answer = utf8.Size() == ascii.size() && std::string(reinterpret_cast<const char*>(utf8.Data()), utf8.Size()) == ascii;
  return answer;
}

}  // namespace

void RegistryNames::Prepare() {
  static const bool prepared = (qv::os::SetRegistryNameDecoder(AnsiToUtf8), true);
  (void)prepared;
}

std::string RegistryNames::ForSeam(const char* ansi) {
  Prepare();
  std::string name = ansi != nullptr ? ansi : "";
  if (qv::os::RegistryNameForm() == qv::os::NameForm::kAnsi) return name;
  if (IsAscii(name) && ReadsAsciiAsItself(EncodingConvert::AnsiCodePage())) return name;
  std::string utf8;
  AnsiToUtf8(name, utf8);
  return utf8;
}
