// Helpers of the string array tests: the strings of an array as UTF-8, the
// promises of the set operations with the array itself, and a foreign
// StringArrayPeer that counts the calls made to it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TextSupport.h"
#include "objects/ClsQvStringArray.h"
#include "objects/StringArrayPeer.h"

namespace qvtest {

inline std::vector<std::string> StringsOf(const ClsQvStringArray& array) {
  std::vector<std::string> strings;
  for (int32_t i = 0; i < array.Count(); ++i) strings.push_back(Utf8Of(array.GetString(i)));
  return strings;
}

inline void AppendAll(ClsQvStringArray& array, const std::vector<std::string>& strings) {
  for (const std::string& text : strings) array.Append(Bstr(text).Get());
}

// The promises of the set operations with an array of this class, checked
// on a list given by its serialized form (which carries its exact bytes,
// so the list may hold bytes that the ANSI code page does not decode):
// with the array itself and with a copy of it, Intersect keeps the list,
// Subtract empties it, Union with unique on changes nothing and with unique
// off doubles it.
inline void ExpectSetOperationsWithItselfKeepTheirPromises(const std::string& serialized, const std::string& why) {
  const auto fresh = [&serialized](bool unique) {
    auto array = std::make_unique<ClsQvStringArray>();
    array->AppendSerialized(Bstr(serialized).Get());
    array->SetUnique(unique);
    return array;
  };
  const std::unique_ptr<ClsQvStringArray> copy = fresh(true);
  for (const bool itself : {true, false}) {
    const std::string with = why + (itself ? ", with itself" : ", with a copy");
    auto array = fresh(true);
    array->Intersect(itself ? array.get() : copy.get());
    EXPECT_EQ(Utf8Of(array->Serialize()), serialized) << "Intersect keeps the list: " << with;
    array = fresh(true);
    array->Subtract(itself ? array.get() : copy.get());
    EXPECT_EQ(array->Count(), 0) << "Subtract empties it: " << with;
    array = fresh(true);
    array->Union(itself ? array.get() : copy.get());
    EXPECT_EQ(Utf8Of(array->Serialize()), serialized) << "Union with unique on adds nothing: " << with;
    array = fresh(false);
    array->Union(itself ? array.get() : copy.get());
    EXPECT_EQ(Utf8Of(array->Serialize()), serialized + "," + serialized) << "Union doubles it: " << with;
  }
}

// A string array of another implementation: it answers only the three
// members the set operations may use, from a plain vector.
class ForeignStringArray : public StringArrayPeer {
 public:
  explicit ForeignStringArray(std::vector<std::string> strings) : strings_(std::move(strings)) {}

  int32_t Count() const override {
    ++countCalls;
    return static_cast<int32_t>(strings_.size());
  }
  BSTR GetString(int32_t index) const override {
    ++getStringCalls;
    if (index < 0 || index >= static_cast<int32_t>(strings_.size())) return nullptr;
    const Bstr text(strings_[static_cast<size_t>(index)]);
    return SysAllocStringLen(text.Get(), SysStringLen(text.Get()));
  }
  int32_t Contains(BSTR text) const override {
    ++containsCalls;
    const std::u16string units(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
    std::string wanted;
    SystemUtf8::FromUtf16(units.c_str(), wanted);
    for (const std::string& held : strings_) {
      if (held == wanted) return 1;
    }
    return 0;
  }

  mutable int countCalls = 0;
  mutable int getStringCalls = 0;
  mutable int containsCalls = 0;

 private:
  std::vector<std::string> strings_;
};

}  // namespace qvtest
