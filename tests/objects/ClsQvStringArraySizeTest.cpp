// QvStringArray when a text cannot be held: every member that takes in or
// makes a text fails, and the list stays as it was. The memory at hand is
// made small through the block hook (HooksScope::LimitBlocks), so the
// paths that a 32-bit process or a result beyond 2 GiB take run in a few
// kilobytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "StringArraySupport.h"
#include "TextSupport.h"
#include "coding/ContentCoding.h"
#include "core/StringBuffer.h"
#include "objects/ClsQvStringArray.h"
#include "support/HooksScope.h"
#include "support/ScratchDir.h"

namespace {

using qvtest::AppendAll;
using qvtest::Bstr;
using qvtest::ForeignStringArray;
using qvtest::StringsOf;
using Strings = std::vector<std::string>;

// The memory at hand in these tests, and texts below and beyond it.
constexpr uint64_t kLimit = 4096;
const std::string kHoldable(3000, 'x');  // its UTF-16 form (6000 bytes) is not
const std::string kTooLong(5000, 'y');

// The serialized form of the strings, as Serialize writes it.
std::string SerializedForm(const Strings& strings) {
  std::string form;
  for (size_t i = 0; i < strings.size(); ++i) {
    if (i > 0) form += ',';
    StringBuffer encoding;
    ContentCoding(ContentCoding::kDefaultLineLength).EncodeBase64(strings[i].data(), strings[i].size(), encoding);
    std::string text(encoding.GetText(), encoding.Length());
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    form += text;
  }
  return form;
}

// Whether a text result was made; frees it.
bool Made(BSTR text) {
  const bool made = text != nullptr;
  SysFreeString(text);
  return made;
}

class ClsQvStringArraySizeTest : public ::testing::Test {
 protected:
  ClsQvStringArraySizeTest() { hooks_.SetAnsiCodePage(1252); }

  qvtest::HooksScope hooks_;
  qvtest::ScratchDir dir_;
};

TEST_F(ClsQvStringArraySizeTest, AMemberThatCannotHoldItsTextFailsAndChangesNothing) {
  const std::string utf16File = dir_.Name("wide.txt");
  {
    // 1400 CJK characters: 2802 bytes of UTF-16 fit, their 4200 bytes of
    // UTF-8 do not.
    std::vector<uint8_t> bytes{0xFF, 0xFE};
    for (int i = 0; i < 1400; ++i) bytes.insert(bytes.end(), {0x00, 0x4E});
    dir_.Write("wide.txt", bytes);
  }
  dir_.Write("long.txt", "a\r\n" + kTooLong + "\r\n");
  const std::string longFile = dir_.Name("long.txt");
  const std::string savedFile = dir_.Name("saved.txt");
  const std::string tooLongForm = SerializedForm({"b", kTooLong});
  const std::string longNormalForm = SerializedForm({"b", std::string(3000, '\n')});

  using Member = std::function<bool(ClsQvStringArray&)>;
  const struct Case {
    const char* name;
    Strings held;  // before the call, appended with unique off
    Member call;   // true when the member reported success
  } cases[] = {
      {"Append of a text beyond the memory", {"a"}, [](ClsQvStringArray& a) { return a.Append(Bstr(kTooLong).Get()); }},
      {"Prepend", {"a"}, [](ClsQvStringArray& a) { return a.Prepend(Bstr(kTooLong).Get()); }},
      {"InsertAt", {"a"}, [](ClsQvStringArray& a) { return a.InsertAt(0, Bstr(kTooLong).Get()); }},
      {"Append of a text whose normal form (CR LF for LF) is beyond it",
       {"a"},
       [](ClsQvStringArray& a) { return a.Append(Bstr(std::string(3000, '\n')).Get()); }},
      {"GetString of a string whose UTF-16 form is beyond it",
       {"a", kHoldable},
       [](ClsQvStringArray& a) { return Made(a.GetString(1)); }},
      {"LastString", {"a", kHoldable}, [](ClsQvStringArray& a) { return Made(a.LastString()); }},
      // Pop once removed the string and answered "": the string was lost.
      {"Pop keeps the string it cannot return", {"a", kHoldable}, [](ClsQvStringArray& a) { return Made(a.Pop()); }},
      {"Serialize of a form beyond it", {"a", kHoldable}, [](ClsQvStringArray& a) { return Made(a.Serialize()); }},
      {"AppendSerialized of a form beyond it",
       {"a"},
       [tooLongForm](ClsQvStringArray& a) { return a.AppendSerialized(Bstr(tooLongForm).Get()); }},
      {"AppendSerialized takes back the strings before one it cannot hold",
       {"a"},
       [longNormalForm](ClsQvStringArray& a) { return a.AppendSerialized(Bstr(longNormalForm).Get()); }},
      {"Union with a string beyond it",
       {"a"},
       [](ClsQvStringArray& a) {
         const ForeignStringArray other({"b", kTooLong});
         return a.Union(&other);
       }},
      {"Subtract with a string beyond it",
       {"a", "b"},
       [](ClsQvStringArray& a) {
         const ForeignStringArray other({"b", kTooLong});
         return a.Subtract(&other);
       }},
      {"Intersect when a held string's text cannot be made",
       {"a", kHoldable},
       [](ClsQvStringArray& a) {
         const ForeignStringArray other({"a"});
         return a.Intersect(&other);
       }},
      {"LoadFromFile of a file beyond it", {"a"}, [longFile](ClsQvStringArray& a) {
         return a.LoadFromFile(Bstr(longFile).Get());
       }},
      {"LoadFromFile of UTF-16 text whose UTF-8 form is beyond it", {"a"}, [utf16File](ClsQvStringArray& a) {
         return a.LoadFromFile(Bstr(utf16File).Get());
       }},
      {"SaveToFile of a text form beyond it", {"a", kTooLong}, [savedFile](ClsQvStringArray& a) {
         return a.SaveToFile(Bstr(savedFile).Get());
       }},
      // A file name that cannot be held is refused, never used cut short.
      {"LoadFromFile of a name beyond it", {"a"}, [](ClsQvStringArray& a) {
         return a.LoadFromFile(Bstr(kTooLong).Get());
       }},
      {"SaveToFile of a name whose UTF-8 form is beyond it", {"a"}, [](ClsQvStringArray& a) {
         std::string name;
         for (int i = 0; i < 1400; ++i) name += "\xE4\xB8\x80";
         return a.SaveToFile(Bstr(name).Get());
       }},
  };
  for (const Case& c : cases) {
    ClsQvStringArray array;
    array.SetUnique(0);
    AppendAll(array, c.held);
    ASSERT_EQ(StringsOf(array), c.held) << c.name;
    hooks_.LimitBlocks(kLimit);
    const bool done = c.call(array);
    hooks_.UnlimitBlocks();
    EXPECT_FALSE(done) << c.name;
    EXPECT_EQ(StringsOf(array), c.held) << c.name;
  }
  EXPECT_FALSE(dir_.Exists("saved.txt")) << "a text form that cannot be made writes no file";
}

TEST_F(ClsQvStringArraySizeTest, AStringWithoutASlotFailsTheMemberThatAddsIt) {
  // 160 strings fill the slots' block exactly (capacities 5, 10, ... 160),
  // and the memory at hand holds no larger block: neither the next slots
  // nor the index of 160 strings can be had, so the lookups that unique
  // adds make compare with every string instead.
  Strings held;
  for (int i = 0; i < 160; ++i) held.push_back("s" + std::to_string(i));
  dir_.Write("new.txt", "new\r\n");
  const std::string newFile = dir_.Name("new.txt");
  const std::string newForm = SerializedForm({"new"});
  using Member = std::function<bool(ClsQvStringArray&)>;
  const struct Case {
    const char* name;
    Member call;
  } cases[] = {
      {"Append", [](ClsQvStringArray& a) { return a.Append(Bstr("new").Get()); }},
      {"Prepend (room before the first)", [](ClsQvStringArray& a) { return a.Prepend(Bstr("new").Get()); }},
      {"InsertAt in the middle", [](ClsQvStringArray& a) { return a.InsertAt(80, Bstr("new").Get()); }},
      {"AppendSerialized", [newForm](ClsQvStringArray& a) { return a.AppendSerialized(Bstr(newForm).Get()); }},
      {"LoadFromFile", [newFile](ClsQvStringArray& a) { return a.LoadFromFile(Bstr(newFile).Get()); }},
      {"Union",
       [](ClsQvStringArray& a) {
         const ForeignStringArray other({"new"});
         return a.Union(&other);
       }},
  };
  for (const Case& c : cases) {
    ClsQvStringArray array;
    AppendAll(array, held);
    hooks_.LimitBlocks(160 * sizeof(void*));
    EXPECT_FALSE(c.call(array)) << c.name;
    EXPECT_EQ(array.Contains(Bstr("s7").Get()), 1) << c.name << ": answered without the index";
    EXPECT_EQ(array.Find(Bstr("s159").Get(), 0), 159) << c.name;
    EXPECT_EQ(array.Contains(Bstr("new").Get()), 0) << c.name;
    hooks_.UnlimitBlocks();
    EXPECT_EQ(StringsOf(array), held) << c.name;
    EXPECT_TRUE(c.call(array)) << c.name << " once the memory is there";
    EXPECT_EQ(array.Find(Bstr("new").Get(), 0) >= 0, true) << c.name;
  }
}

TEST_F(ClsQvStringArraySizeTest, AFlagWhoseNewFormsCannotAllBeHeldChangesNoString) {
  // A changed Trim or Crlf makes every new form first: when one cannot be
  // held the flag and every string stay, the ones before it included.
  const struct Case {
    const char* name;
    Strings held;  // appended with crlf off
    std::function<bool(ClsQvStringArray&)> set;
    std::function<int32_t(const ClsQvStringArray&)> flag;
  } cases[] = {
      {"Crlf on: a string's CR LF form is beyond the memory",
       {"a\nb", std::string(3000, '\n')},
       [](ClsQvStringArray& a) { return a.SetCrlf(1); },
       [](const ClsQvStringArray& a) { return a.Crlf(); }},
      {"Trim on: a string beyond the memory cannot be copied",
       {" a ", kTooLong},
       [](ClsQvStringArray& a) { return a.SetTrim(1); },
       [](const ClsQvStringArray& a) { return a.Trim(); }},
  };
  for (const Case& c : cases) {
    ClsQvStringArray array;
    array.SetCrlf(0);
    AppendAll(array, c.held);
    const int32_t before = c.flag(array);
    hooks_.LimitBlocks(kLimit);
    EXPECT_FALSE(c.set(array)) << c.name;
    hooks_.UnlimitBlocks();
    EXPECT_EQ(c.flag(array), before) << c.name;
    EXPECT_EQ(StringsOf(array), c.held) << c.name;
    EXPECT_TRUE(c.set(array)) << c.name << " once the memory is there";
    EXPECT_NE(StringsOf(array), c.held) << c.name;
  }
}

TEST_F(ClsQvStringArraySizeTest, UniqueOnWithoutMemoryToFindTheRepeatsChangesNothing) {
  // 160 distinct strings need a table larger than the memory at hand.
  Strings held;
  for (int i = 0; i < 200; ++i) held.push_back("r" + std::to_string(i % 160));
  ClsQvStringArray array;
  array.SetUnique(0);
  AppendAll(array, held);
  hooks_.LimitBlocks(160 * sizeof(void*));
  EXPECT_FALSE(array.SetUnique(1));
  hooks_.UnlimitBlocks();
  EXPECT_EQ(array.Unique(), 0);
  EXPECT_EQ(StringsOf(array), held);
  EXPECT_TRUE(array.SetUnique(1));
  EXPECT_EQ(array.Count(), 160);
}

TEST_F(ClsQvStringArraySizeTest, WhatFitsTheMemoryStillWorksUnderTheLimit) {
  // The hook refuses only what passes it: small texts go their usual way.
  ClsQvStringArray array;
  const std::string form = SerializedForm({"c", ""});
  hooks_.LimitBlocks(kLimit);
  EXPECT_TRUE(array.Append(Bstr("a\nb").Get()));
  EXPECT_TRUE(array.AppendSerialized(Bstr(form).Get()));
  EXPECT_EQ(qvtest::Utf8Of(array.Pop()), "");
  hooks_.UnlimitBlocks();
  EXPECT_EQ(StringsOf(array), (Strings{"a\r\nb", "c"}));
}

}  // namespace
