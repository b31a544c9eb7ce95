// QvData's text members: the descriptive strings, text in and out with its
// line ends, substrings, Base64, quoted-printable and HTML escaping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TextSupport.h"
#include "objects/ClsQvData.h"
#include "support/HooksScope.h"
#include "support/TestSupport.h"

namespace {

using qvtest::Bstr;
using qvtest::Utf8Of;
using Bytes = std::vector<uint8_t>;

Bytes ContentOf(const ClsQvData& data) {
  Bytes bytes;
  for (int32_t i = 0; i < data.NumBytes(); ++i) bytes.push_back(static_cast<uint8_t>(data.GetUnsignedByte(i)));
  return bytes;
}

class ClsQvDataTextTest : public ::testing::Test {
 protected:
  ClsQvDataTextTest() { hooks_.SetAnsiCodePage(1252); }

  void Load(const Bytes& bytes) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_UI1;
    value.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    void* data = nullptr;
    SafeArrayAccessData(value.parray, &data);
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(value.parray);
    data_.LoadBinary(value);
    VariantClear(&value);
  }
  void LoadText(const std::string& utf8) { data_.LoadString(Bstr(utf8).Get()); }

  qvtest::HooksScope hooks_;
  ClsQvData data_;
};

TEST_F(ClsQvDataTextTest, ANewObjectHasEmptyStringsAndVersion260) {
  for (BSTR text : {data_.Description(), data_.Filename(), data_.ContentType()}) {
    EXPECT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 0u);
    SysFreeString(text);
  }
  EXPECT_EQ(Utf8Of(ClsQvData::Version()), "2.6.0");
}

TEST_F(ClsQvDataTextTest, StringPropertiesKeepWhatTheAnsiCodePageCanHold) {
  data_.SetDescription(Bstr("café α").Get());
  EXPECT_EQ(Utf8Of(data_.Description()), "café ");
  data_.SetContentType(Bstr("text/plain").Get());
  EXPECT_EQ(Utf8Of(data_.ContentType()), "text/plain");
  data_.SetFilename(Bstr("C:\\a\\ré.txt").Get());
  EXPECT_EQ(Utf8Of(data_.Filename()), "C:\\a\\ré.txt");
  data_.SetDescription(nullptr);
  EXPECT_EQ(Utf8Of(data_.Description()), "");
  // A put replaces the value.
  data_.SetContentType(Bstr("x").Get());
  EXPECT_EQ(Utf8Of(data_.ContentType()), "x");
}

// Regression: the file-name put stored its ANSI form only up to the first
// 0 byte, so "ab" U+0000 "cd" read back as "ab", while the other two
// string properties kept all five characters.
TEST_F(ClsQvDataTextTest, StringPropertiesKeepAnEmbeddedNulAlike) {
  const std::string withNul("ab\0cd", 5);
  data_.SetDescription(Bstr(withNul).Get());
  data_.SetContentType(Bstr(withNul).Get());
  data_.SetFilename(Bstr(withNul).Get());
  for (BSTR text : {data_.Description(), data_.ContentType(), data_.Filename()}) {
    EXPECT_EQ(Bstr::Taken(text).Units(), std::u16string(u"ab\0cd", 5));
  }
}

// Regression: text from a script went to the ANSI code page through the
// UTF-16 reader that honours byte-order marks, so a leading U+FFFE made the
// rest big-endian: "Hello" became nothing under 1252 and CJK under 65001.
// A BSTR is UTF-16LE whatever it begins with; U+FEFF and U+FFFE are
// characters, kept where the code page has them and dropped where not.
TEST_F(ClsQvDataTextTest, ALeadingByteOrderCharacterNeverSwapsTheText) {
  struct Case {
    uint32_t codePage;
    const char16_t* text;
    const char* content;  // hex
  };
  const Case cases[] = {
      {1252, u"\uFFFEHello", "48 65 6C 6C 6F"},
      {1252, u"\uFEFFHello", "48 65 6C 6C 6F"},
      {65001, u"\uFFFEHello", "EF BF BE 48 65 6C 6C 6F"},
      {65001, u"\uFEFFHi", "EF BB BF 48 69"},
      {932, u"\uFFFE\u65E5", "93 FA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    qvtest::HooksScope scope;
    scope.SetAnsiCodePage(c.codePage);
    const std::u16string units(c.text);
    const BSTR text = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(units.data()), static_cast<UINT>(units.size()));
    data_.LoadString(text);
    EXPECT_EQ(qvtest::Hex(ContentOf(data_)), c.content);
    data_.LoadString(nullptr);
    data_.AppendString(text);
    EXPECT_EQ(qvtest::Hex(ContentOf(data_)), c.content);
    SysFreeString(text);
  }
}

// Regression: under the UTF-8 code page a character beyond U+FFFF (an
// emoji, which every browser posts) was stored as two three-byte surrogate
// forms and read back from real UTF-8 as nothing.
TEST_F(ClsQvDataTextTest, CharactersBeyondUFFFFAreRealUtf8UnderCodePage65001) {
  hooks_.SetAnsiCodePage(65001);
  LoadText("hi \xF0\x9F\x98\x80!");
  EXPECT_EQ(qvtest::Hex(ContentOf(data_)), "68 69 20 F0 9F 98 80 21");
  EXPECT_EQ(Utf8Of(data_.GetString()), "hi \xF0\x9F\x98\x80!");
  Load({0xF0, 0x90, 0x80, 0x80, 0xED, 0xA0, 0x80, 0x41});  // U+10000, an encoded surrogate
  EXPECT_EQ(Bstr::Taken(data_.GetString()).Units(), (std::u16string{0xD800, 0xDC00, 0xD800, u'A'}));
}

TEST_F(ClsQvDataTextTest, LoadStringConvertsLineEndsTheCrlfWay) {
  struct Case {
    bool crlf;
    const char* text;
    Bytes content;
  };
  const Case cases[] = {
      {true, "abc", {'a', 'b', 'c'}},
      {false, "abc", {'a', 'b', 'c'}},
      {true, "a\nb", {'a', '\r', '\n', 'b'}},
      {true, "a\rb\r\n", {'a', 'b', '\r', '\n'}},
      {false, "a\r\nb\rc", {'a', '\n', 'b', '\r', 'c'}},
      {true, "é", {0xE9}},
      {true, "", {}},
  };
  for (const Case& c : cases) {
    data_.SetCrlf(c.crlf ? 1 : 0);
    LoadText("old");
    LoadText(c.text);
    EXPECT_EQ(ContentOf(data_), c.content) << c.text << " crlf " << c.crlf;
  }
}

TEST_F(ClsQvDataTextTest, AppendAndPrependKeepLineEndsAsTheyAre) {
  LoadText("y");
  data_.PrependString(Bstr("x").Get());
  EXPECT_EQ(ContentOf(data_), (Bytes{'x', 'y'}));
  data_.AppendString(Bstr("\nz").Get());
  EXPECT_EQ(ContentOf(data_), (Bytes{'x', 'y', '\n', 'z'}));
  // GetString converts on the way out.
  EXPECT_EQ(Utf8Of(data_.GetString()), "xy\r\nz");
  data_.AppendString(Bstr("").Get());
  data_.PrependString(nullptr);
  EXPECT_EQ(data_.NumBytes(), 4);
}

TEST_F(ClsQvDataTextTest, GetStringReadsAUtf16MarkOrTheAnsiCodePage) {
  Load({0xFF, 0xFE, 0x41, 0x00, 0xB1, 0x03, 0x42});  // "Aα" and an odd last byte
  EXPECT_EQ(Utf8Of(data_.GetString()), "Aα");
  Load({0xFF, 0xFE});  // the mark alone: two characters of code page 1252
  EXPECT_EQ(Utf8Of(data_.GetString()), "ÿþ");
  Load({'a', '\r', 'b', '\n'});
  data_.SetCrlf(0);
  EXPECT_EQ(Utf8Of(data_.GetString()), "a\rb\n");
}

TEST_F(ClsQvDataTextTest, GetSubStringCountsBytesAndStaysInside) {
  LoadText("hello");
  struct Case {
    int32_t index, count;
    const char* text;
  };
  const Case cases[] = {{-3, 2, "he"}, {0, 0, ""}, {1, -1, ""}, {3, 100, "lo"}, {5, 1, ""}, {4, 1, "o"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8Of(data_.GetSubString(c.index, c.count)), c.text) << c.index << ", " << c.count;
  }
  Load({'a', '\n', 'b'});
  EXPECT_EQ(Utf8Of(data_.GetSubString(1, 1)), "\r\n");
  data_.SetCrlf(0);
  EXPECT_EQ(Utf8Of(data_.GetSubString(0, 3)), "a\nb");
}

TEST_F(ClsQvDataTextTest, Base64BreaksLinesAndRoundTrips) {
  Load(Bytes(54, 'x'));
  const std::string text = Utf8Of(data_.GetBase64());
  EXPECT_EQ(text.size(), 72u + 4u);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");

  data_.SetBase64LineLength(10);
  const Bytes bytes = qvtest::RandomBytes(3, 1000);
  Load(bytes);
  const Bstr encoded = Bstr::Taken(data_.GetBase64());
  EXPECT_EQ(encoded.Utf8().substr(12, 2), "\r\n");  // 10 rounds up to 12
  data_.LoadBase64(Bstr("").Get());
  EXPECT_EQ(data_.NumBytes(), 0);
  data_.LoadBase64(encoded.Get());
  EXPECT_EQ(ContentOf(data_), bytes);

  Load({});
  EXPECT_EQ(Utf8Of(data_.GetBase64()), "");
}

TEST_F(ClsQvDataTextTest, QuotedPrintableRoundTripsEveryByte) {
  Bytes bytes = {'a', ' ', '\r', 'b', '\n', 0xE9, 0x00, '=', ' ', '\t'};
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<uint8_t>(i));
  Load(bytes);
  data_.SetBase64LineLength(1000);  // quoted-printable ignores it
  const Bstr text = Bstr::Taken(data_.GetQuotedPrintable());
  EXPECT_LE(text.Utf8().find("\r\n"), 76u);
  data_.LoadQuotedPrintable(text.Get());
  EXPECT_EQ(ContentOf(data_), bytes);
  data_.LoadQuotedPrintable(Bstr("").Get());
  EXPECT_EQ(data_.NumBytes(), 0);
  EXPECT_EQ(Utf8Of(data_.GetQuotedPrintable()), "");
}

// The decoding loads work in buffers the object keeps (the text's ANSI
// form, the decoded bytes, which change places with the content): each
// load of a sequence of larger, smaller, empty and failing texts gives its
// own bytes, with nothing left over from the one before, and a load after
// a failure works again.
TEST_F(ClsQvDataTextTest, DecodingLoadsInTurnEachGiveTheirOwnBytes) {
  const Bytes large = qvtest::RandomBytes(5, 3000), small = qvtest::RandomBytes(6, 10);
  const Bytes kept = {'k', 'e', 'p', 't'};
  using Loader = bool (ClsQvData::*)(BSTR);
  using Getter = BSTR (ClsQvData::*)() const;
  const struct Coding {
    const char* name;
    Loader load;
    Getter get;
  } codings[] = {{"Base64", &ClsQvData::LoadBase64, &ClsQvData::GetBase64},
                 {"quoted-printable", &ClsQvData::LoadQuotedPrintable, &ClsQvData::GetQuotedPrintable}};
  for (const Coding& c : codings) {
    auto coded = [&](const Bytes& bytes) {
      Load(bytes);
      return Bstr::Taken((data_.*c.get)());
    };
    const Bstr largeText = coded(large), smallText = coded(small), keptText = coded(kept);
    ClsQvData data;
    EXPECT_TRUE((data.*c.load)(largeText.Get())) << c.name;
    EXPECT_EQ(ContentOf(data), large) << c.name;
    EXPECT_TRUE((data.*c.load)(smallText.Get())) << c.name;
    EXPECT_EQ(ContentOf(data), small) << c.name;
    EXPECT_TRUE((data.*c.load)(Bstr("").Get())) << c.name;
    EXPECT_EQ(data.NumBytes(), 0) << c.name;
    EXPECT_TRUE((data.*c.load)(largeText.Get())) << c.name;
    EXPECT_TRUE((data.*c.load)(keptText.Get())) << c.name;
    // A text too large for the memory at hand (and for the kept blocks):
    // the content stays.
    hooks_.LimitBlocks(4096);
    EXPECT_FALSE((data.*c.load)(Bstr(std::string(20000, 'y')).Get())) << c.name;
    hooks_.UnlimitBlocks();
    EXPECT_EQ(ContentOf(data), kept) << c.name;
    EXPECT_TRUE((data.*c.load)(largeText.Get())) << c.name;
    EXPECT_EQ(ContentOf(data), large) << c.name;
  }
}

TEST_F(ClsQvDataTextTest, HtmlEscapingOfQuotedPrintableAndOfAnyText) {
  LoadText("a<b>\"&c=");
  EXPECT_EQ(Utf8Of(data_.GetHtmlEscapedQP()), "a&lt;b&gt;&quot;&amp;c=3D");
  EXPECT_EQ(Utf8Of(ClsQvData::HtmlEscape(Bstr("<p class=\"x\">&amp;</p>").Get())),
            "&lt;p class=&quot;x&quot;&gt;&amp;amp;&lt;/p&gt;");
  // HtmlEscape leaves the object alone.
  EXPECT_EQ(ContentOf(data_), (Bytes{'a', '<', 'b', '>', '"', '&', 'c', '='}));
  EXPECT_EQ(Utf8Of(data_.LastErrorText()), "");
}

}  // namespace
