// Text helpers of the object tests: BSTRs made from and read back as UTF-8
// (real UTF-8, characters beyond U+FFFF included), owned by the helper.
#pragma once

#include <string>

#include "automation/Automation.h"
#include "charset/SystemUtf8.h"

namespace qvtest {

class Bstr {
 public:
  explicit Bstr(const std::string& utf8) {
    std::u16string units;
    SystemUtf8::ToUtf16(utf8, units);
    text_ = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(units.data()), static_cast<UINT>(units.size()));
  }
  // Takes over a BSTR a member returned.
  static Bstr Taken(BSTR text) { return Bstr(text); }
  Bstr(Bstr&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(text_); }

  BSTR Get() const { return text_; }
  bool IsNull() const { return text_ == nullptr; }
  std::u16string Units() const {
    const auto* units = reinterpret_cast<const char16_t*>(text_);
    return std::u16string(units, units + SysStringLen(text_));
  }
  std::string Utf8() const {
    std::string text;
    SystemUtf8::FromUtf16(Units().c_str(), text);
    return text;
  }

 private:
  explicit Bstr(BSTR taken) : text_(taken) {}
  BSTR text_;
};

// A member's text result as UTF-8, the BSTR freed.
inline std::string Utf8Of(BSTR text) { return Bstr::Taken(text).Utf8(); }

}  // namespace qvtest
