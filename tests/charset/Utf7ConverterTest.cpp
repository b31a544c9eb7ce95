/*
 * Checks UTF-7 conversion both ways, and the character tables behind it. Text goes through the two
 * helpers below, which turn it into UTF-16 or ASCII bytes and hand it to the converter. Fixed
 * cases pin the exact output and the decoder's result flag, a round trip covers the 16-bit units,
 * and a run in a fresh process covers the first use of the tables by several threads.
 */
#include "charset/Utf7Converter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "charset/CharsetTestSupport.h"
#include "charset/Utf7Tables.h"
#include "support/TestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::Converted;
using qvtest::Utf16;

Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The lambda returns true only to fit what `Run` takes, so `ok` says nothing about encoding and
// only the bytes are handed back.
std::string Encode(const std::u16string& text) {
  const Converted got = qvtest::Run(Utf16(text), [](const uint8_t* units, uint32_t length, DataBuffer& out) {
    Utf7Converter::Encode(units, length, out);
    return true;
  });
  return std::string(got.bytes.begin(), got.bytes.end());
}

Converted Decode(const std::string& text) { return qvtest::Run(Ascii(text), Utf7Converter::Decode); }

TEST(Utf7ConverterTest, EncodesAsTheRfcExamplesExceptThatRunsAlwaysClose) {
  struct Case {
    std::u16string text;
    std::string utf7;
  };
  // A run packs its units high byte first into 6-bit characters and fills the last one with zero
  // bits: 00E9 002B is 32 bits, so six characters, AOkAKw, with four bits of padding.
  const Case cases[] = {
      // RFC 2152's examples; the RFC leaves "-" out before a character that
      // cannot be Base64, this encoder always writes it, and it encodes the
      // optional direct characters ("!").
      {u"A\u2262\u0391.", "A+ImIDkQ-."},
      {u"Hi Mom -\u263A-!", "Hi Mom -+Jjo--+ACE-"},
      {u"\u65E5\u672C\u8A9E", "+ZeVnLIqe-"},
      {u"Item 3 is \u00A31.", "Item 3 is +AKM-1."},
      // '+' alone and inside a run.
      {u"A+B", "A+-B"},
      {u"\u00E9+", "+AOkAKw-"},
      {u"\u00E9", "+AOk-"},
      {u"~", "+AH4-"},
      // Set D, space, tab, CR and LF are direct; NUL is not.
      {u"'(),-./:? \t\r\n", "'(),-./:? \t\r\n"},
      {std::u16string(1, u'\0'), "+AAA-"},
      // A leading byte-order mark is not written; a later one is.
      {u"\uFEFFA", "A"},
      {u"\uFEFF", ""},
      {u"A\uFEFF", "A+/v8-"},
      // Surrogates are units like any other.
      {u"\U0001F600", "+2D3eAA-"},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(c.text), c.utf7) << c.utf7;
}

TEST(Utf7ConverterTest, EncoderIgnoresAnOddLastByte) {
  // 41 00 is the unit for "A"; 7E has no second byte, so it must add nothing.
  const Converted got = qvtest::Run({0x41, 0x00, 0x7E}, [](const uint8_t* units, uint32_t length, DataBuffer& out) {
    Utf7Converter::Encode(units, length, out);
    return true;
  });
  EXPECT_EQ(got.bytes, Ascii("A"));
}

TEST(Utf7ConverterTest, Decodes) {
  struct Case {
    const char* why;
    std::string utf7;
    std::u16string text;
    bool ok;
  };
  // Bits left after the last whole unit decide `ok`. AGE is 18 bits: 0x0061 and two zero bits,
  // accepted. AGF leaves 01, so the unit is kept but the result is false. In AGE+AGI the 42 bits
  // give 0x0061, 0x3E00 and ten left over that are not all zero.
  const Case cases[] = {
      {"RFC example with an implicit end of run", "A+ImIDkQ.", u"A\u2262\u0391.", true},
      {"RFC example", "Hi Mom -+Jjo--!", u"Hi Mom -\u263A-!", true},
      {"RFC example, run ended by the input", "+ZeVnLIqe", u"\u65E5\u672C\u8A9E", true},
      {"the last byte is not lost", "Hi", u"Hi", true},
      {"the minus is absorbed", "+AGE-x", u"ax", true},
      {"'+' is a Base64 character inside a run", "+AGE+AGI-", u"\u0061\u3E00", false},
      {"a run ended by a direct character", "+AGE.+AGI-", u"a.b", true},
      {"the escaped plus", "+-", u"+", true},
      {"a run without a whole unit", "+AA-", u"", false},
      {"the same ended by the input", "+A", u"", false},
      {"a '+' alone at the end", "+", u"", false},
      {"a run ended at once by another character", "+.", u".", false},
      {"1 bits left over", "+AGF-", u"a", false},
      {"zero bits left over are padding", "+AGE", u"a", true},
      {"a byte above 0x7F", "a\xE9" "b", u"a\uFFFDb", false},
      {"a byte above 0x7F ends a run", "+AGE\xE9", u"a\uFFFD", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Converted got = Decode(c.utf7);
    // Checked for failing cases too: the decoder must keep what it could convert, with U+FFFD for
    // a byte above 0x7F.
    EXPECT_EQ(qvtest::Hex(got.bytes), qvtest::Hex(Utf16(c.text)));
    EXPECT_EQ(got.ok, c.ok);
  }
}

TEST(Utf7ConverterTest, EveryUnitRoundTrips) {
  std::u16string all;
  // The counter is wider than 16 bits because a 16-bit one would wrap at 0xFFFF and never end the
  // loop. Surrogates are included, most of them unpaired.
  for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) all.push_back(static_cast<char16_t>(unit));
  all.erase(0, 1);  // a leading U+FEFF would be dropped; U+0000 goes to the end
  all.push_back(u'\0');
  const std::string utf7 = Encode(all);
  for (char c : utf7) ASSERT_LT(static_cast<uint8_t>(c), 0x80);
  EXPECT_EQ(Decode(utf7), (Converted{true, Utf16(all)}));
}

// The character tables are built on first use; threads that all use them
// first at the same moment must all see them complete.
TEST(Utf7ConverterTest, FirstUseFromManyThreadsAtOnce) {
  qvtest::ExpectInFreshProcess([] {
    const Bytes units = Utf16(u"A~\u00E9+B !\u65E5");
    // Sized before the threads start: each one holds a reference to its own element, which a
    // reallocation would leave dangling, and needs no lock to write it.
    std::vector<std::string> results(16);
    std::vector<std::thread> threads;
    for (std::string& result : results) {
      threads.emplace_back([&units, &result] {
        DataBuffer out;
        Utf7Converter::Encode(units.data(), static_cast<uint32_t>(units.size()), out);
        result.assign(reinterpret_cast<const char*>(out.Data()), out.Size());
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& result : results) {
      // "~", U+00E9 and "+" share one run of 48 bits, exactly eight characters; "B" and the space
      // are direct, and "!" opens the second run.
      if (result != "A+AH4A6QAr-B +ACFl5Q-") return false;
    }
    return true;
  });
}

TEST(Utf7ConverterTest, CharacterClasses) {
  const Utf7Tables& tables = Utf7Tables::Get();
  // Each call must return the same object, not a new copy.
  EXPECT_EQ(&tables, &Utf7Tables::Get());
  int direct = 0;
  for (uint8_t c = 0; c < 128; ++c) {
    if (!tables.MustShift(c)) ++direct;
  }
  // Letters and digits make 62, the punctuation of Set D 9 more; the 4 are space, tab, CR and LF.
  EXPECT_EQ(direct, 71 + 4);
  EXPECT_EQ(tables.Value('A'), 0);
  EXPECT_EQ(tables.Value('/'), 63);
  EXPECT_EQ(tables.Value('-'), -1);
  EXPECT_TRUE(tables.MustShift('!'));
  // "+" is a Base64 character but cannot stand for itself in direct text, where it opens a run.
  EXPECT_TRUE(tables.MustShift('+'));
  EXPECT_FALSE(tables.MustShift('?'));
}

}  // namespace
