// QvData when a content, a text or a result cannot be held: the member
// fails, records "Not enough memory" in the log and leaves the content and
// the strings as they were. The block hook (HooksScope::LimitBlocks) makes
// the memory at hand a few kilobytes, as a 32-bit process's address space
// or the 2 GiB limit is for real sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TextSupport.h"
#include "objects/ClsQvData.h"
#include "support/HooksScope.h"
#include "support/ScratchDir.h"

namespace {

using qvtest::Bstr;
using qvtest::Utf8Of;

constexpr uint64_t kLimit = 4096;
// A content that fits; its UTF-16, Base64 and escaped forms do not.
const std::string kHoldable(3000, '&');
const std::string kTooLong(5000, 'y');
// 1400 CJK characters: 2800 bytes of UTF-16 fit, their 4200 bytes of
// UTF-8 do not.
const std::string kWideName = [] {
  std::string name;
  for (int i = 0; i < 1400; ++i) name += "\xE4\xB8\x80";
  return name;
}();

bool Made(BSTR text) {
  const bool made = text != nullptr;
  SysFreeString(text);
  return made;
}

bool MadeVariant(bool done, VARIANT& value) {
  const bool made = done && value.vt != VT_EMPTY;
  VariantClear(&value);
  return made;
}

// What a failed member must leave alone.
struct State {
  std::string content;
  std::string description;
  bool operator==(const State&) const = default;
};

State StateOf(const ClsQvData& data) {
  State state;
  for (int32_t i = 0; i < data.NumBytes(); ++i) state.content.push_back(static_cast<char>(data.GetUnsignedByte(i)));
  state.description = Utf8Of(data.Description());
  return state;
}

class ClsQvDataSizeTest : public ::testing::Test {
 protected:
  ClsQvDataSizeTest() { hooks_.SetAnsiCodePage(1252); }

  qvtest::HooksScope hooks_;
  qvtest::ScratchDir dir_;
};

TEST_F(ClsQvDataSizeTest, AMemberThatCannotHoldItsResultFailsWithALogRecordAndChangesNothing) {
  dir_.Write("long.bin", kTooLong);
  const std::string longFile = dir_.Name("long.bin");

  using Member = std::function<bool(ClsQvData&)>;
  const struct Case {
    const char* name;
    std::string content;  // loaded as a string before the call
    Member call;          // true when the member reported success
    // A failed LoadFile empties the content, whatever made it fail.
    bool emptiesContent = false;
  } cases[] = {
      {"LoadBinary of a string beyond the memory", "abc",
       [](ClsQvData& d) {
         VARIANT value;
         VariantInit(&value);
         value.vt = VT_BSTR;
         value.bstrVal = SysAllocStringByteLen(kTooLong.data(), static_cast<UINT>(kTooLong.size()));
         const bool done = d.LoadBinary(value);
         VariantClear(&value);
         return done;
       }},
      {"GetBinary", kTooLong,
       [](ClsQvData& d) {
         VARIANT out;
         return MadeVariant(d.GetBinary(&out), out);
       }},
      {"GetChunk", kTooLong,
       [](ClsQvData& d) {
         VARIANT out;
         return MadeVariant(d.GetChunk(1, -1, &out), out);
       }},
      {"SetDescription", "abc", [](ClsQvData& d) { return d.SetDescription(Bstr(kTooLong).Get()); }},
      {"SetContentType", "abc", [](ClsQvData& d) { return d.SetContentType(Bstr(kTooLong).Get()); }},
      {"SetFilename", "abc", [](ClsQvData& d) { return d.SetFilename(Bstr(kTooLong).Get()); }},
      {"LoadString", "abc", [](ClsQvData& d) { return d.LoadString(Bstr(kTooLong).Get()); }},
      {"LoadString whose CR LF form is beyond it", "abc",
       [](ClsQvData& d) { return d.LoadString(Bstr(std::string(3000, '\n')).Get()); }},
      {"AppendString", kHoldable, [](ClsQvData& d) { return d.AppendString(Bstr(kHoldable).Get()); }},
      {"PrependString", kHoldable, [](ClsQvData& d) { return d.PrependString(Bstr(kHoldable).Get()); }},
      {"GetString", kHoldable, [](ClsQvData& d) { return Made(d.GetString()); }},
      {"GetString of UTF-16 content", "\xFF\xFE" + kTooLong, [](ClsQvData& d) { return Made(d.GetString()); }},
      {"GetSubString", kHoldable, [](ClsQvData& d) { return Made(d.GetSubString(0, 2900)); }},
      {"GetBase64", kHoldable, [](ClsQvData& d) { return Made(d.GetBase64()); }},
      // ASCII Base64 is decoded from its units: what must be held is the
      // decoded bytes; any other text takes its ANSI form first.
      {"LoadBase64 whose bytes are beyond it", "abc",
       [](ClsQvData& d) { return d.LoadBase64(Bstr(std::string(6000, 'y')).Get()); }},
      {"LoadBase64 beyond ASCII", "abc", [](ClsQvData& d) { return d.LoadBase64(Bstr(kTooLong + "\xC3\xA9").Get()); }},
      {"GetQuotedPrintable", kHoldable, [](ClsQvData& d) { return Made(d.GetQuotedPrintable()); }},
      {"LoadQuotedPrintable", "abc", [](ClsQvData& d) { return d.LoadQuotedPrintable(Bstr(kTooLong).Get()); }},
      {"LoadQuotedPrintable whose CR LF form is beyond it", "abc",
       [](ClsQvData& d) { return d.LoadQuotedPrintable(Bstr(std::string(3000, '\n')).Get()); }},
      {"GetHtmlEscapedQP", kHoldable, [](ClsQvData& d) { return Made(d.GetHtmlEscapedQP()); }},
      {"LoadFile of a file beyond it", "abc",
       [longFile](ClsQvData& d) { return d.LoadFile(Bstr(longFile).Get()) == 1; }, true},
      // A name that cannot be held is refused before it is used (once its
      // forms were cut short or empty, or the process stopped).
      {"LoadFile of a name beyond it", "abc", [](ClsQvData& d) { return d.LoadFile(Bstr(kTooLong).Get()) == 1; }},
      {"SaveToFile of a name whose UTF-8 form is beyond it", "abc",
       [](ClsQvData& d) { return d.SaveToFile(Bstr(kWideName).Get()) == 1; }},
      {"SaveToTempFile of a template beyond it", "abc",
       [](ClsQvData& d) { return Made(d.SaveToTempFile(Bstr(kTooLong).Get())); }},
  };
  for (const Case& c : cases) {
    ClsQvData data;
    data.LoadString(Bstr(c.content).Get());
    data.SetDescription(Bstr("described").Get());
    State before = StateOf(data);
    if (c.emptiesContent) before.content.clear();
    hooks_.LimitBlocks(kLimit);
    const bool done = c.call(data);
    hooks_.UnlimitBlocks();
    EXPECT_FALSE(done) << c.name;
    const std::string log = Utf8Of(data.LastErrorText());
    EXPECT_NE(log.find("Not enough memory"), std::string::npos) << c.name << ": " << log;
    EXPECT_TRUE(StateOf(data) == before) << c.name;
  }
}

TEST_F(ClsQvDataSizeTest, ALogTooLargeToRenderGivesNoTextAndStaysWhole) {
  // Three failed loads of a 1,500-character name: each record fits the
  // memory at hand, their rendering together does not. Each rendering gives
  // no text (the member fails) instead of stopping the process, and renders
  // in full once the memory is back.
  ClsQvData data;
  const std::string name = dir_.Name(std::string(1500, 'n'));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(data.LoadFile(Bstr(name).Get()), 0);
  hooks_.LimitBlocks(kLimit);
  EXPECT_EQ(data.LastErrorText(), nullptr);
  EXPECT_EQ(data.LastErrorXml(), nullptr);
  EXPECT_EQ(data.LastErrorHtml(), nullptr);
  hooks_.UnlimitBlocks();
  const std::string text = Utf8Of(data.LastErrorText());
  size_t names = 0;
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) ++names;
  EXPECT_EQ(names, 3u) << text.size();
}

TEST_F(ClsQvDataSizeTest, TheStaticHtmlEscapeFailsWithoutALog) {
  hooks_.LimitBlocks(kLimit);
  EXPECT_EQ(ClsQvData::HtmlEscape(Bstr(kHoldable).Get()), nullptr) << "escaped, 15,000 bytes";
  BSTR small = ClsQvData::HtmlEscape(Bstr("<a>").Get());
  hooks_.UnlimitBlocks();
  EXPECT_EQ(Utf8Of(small), "&lt;a&gt;");
}

}  // namespace
