#include "platform/RegistryNames.h"

#include "charset/SystemUtf8.h"
#include "charset/XString.h"
#include "os/Registry.h"

namespace {

// An ANSI name as UTF-8 (POSIX names: surrogate pairs joined).
bool AnsiToUtf8(const std::string& ansi, std::string& utf8) {
  XString name;
  name.SetAnsi(ansi.c_str(), static_cast<uint32_t>(ansi.size()));
  SystemUtf8::FromUtf16(reinterpret_cast<const char16_t*>(name.GetWide()), utf8);
  return true;
}

}  // namespace

void RegistryNames::Prepare() {
  static const bool prepared = (qv::os::SetRegistryNameDecoder(AnsiToUtf8), true);
  (void)prepared;
}

std::string RegistryNames::ForSeam(const char* ansi) {
  Prepare();
  const std::string name = ansi != nullptr ? ansi : "";
  if (qv::os::RegistryNameForm() == qv::os::NameForm::kAnsi || name.empty()) return name;
  std::string utf8;
  AnsiToUtf8(name, utf8);
  return utf8;
}
