/*
 * Checks the code page converter from outside: bytes go in with a source and a target code page
 * number, and the bytes appended and a success flag come out. Tables of cases go through one
 * runner, which converts each row into a fresh buffer and compares bytes and flag separately,
 * because a false flag often comes with the bytes that survived the loss. The other tests call the
 * converter themselves, since they need what such a row cannot hold: a buffer already in use, a
 * borrowed block, generated input or a converter set to count losses differently.
 */
#include "charset/EncodingConvert.h"

#include <gtest/gtest.h>

#include <string>

#include "charset/CharsetTestSupport.h"
#include "charset/TableCodePages.h"
#include "core/DataBuffer.h"
#include "core/Memory.h"
#include "support/TestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::Converted;
using qvtest::Utf16;

// Copies the characters unchanged, so escapes such as "\xF0\x9F" in a literal arrive as those very
// bytes. A literal passed here ends at its first NUL, so input holding a 0 byte has to be written
// as a byte list.
Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Join(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Runs one conversion with a newly made converter in its default loss mode. Run gives it an input
// block of exactly the right size, or null for empty input, and an empty output buffer.
Converted Convert(uint32_t from, uint32_t to, const Bytes& in) {
  return qvtest::Run(in, [&](const uint8_t* bytes, uint32_t length, DataBuffer& out) {
    return EncodingConvert().Convert(from, to, bytes, length, out);
  });
}

// One row: `out` is what must have been appended even when `ok` is false, so a partial result and
// a complete refusal are told apart by `out`, not by the flag. `why` appears only in the trace of
// a failure.
struct Case {
  const char* why;
  uint32_t from;
  uint32_t to;
  Bytes in;
  Bytes out;
  bool ok;
};

// Convert's cases, or with `asText` ConvertText's.
void ExpectCases(const std::vector<Case>& cases, bool asText = false) {
  for (const Case& c : cases) {
    // All rows share the two expectations below, so without this trace a failure would not tell
    // which row it came from.
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << ": " << c.why);
    const Converted got = asText ? qvtest::Run(c.in,
                                               [&](const uint8_t* bytes, uint32_t length, DataBuffer& out) {
                                                 return EncodingConvert().ConvertText(c.from, c.to, bytes, length,
                                                                                      out);
                                               })
                                 : Convert(c.from, c.to, c.in);
    // These are EXPECT checks, not ASSERT, so a row with wrong bytes still has its flag checked
    // and the rows after it still run.
    EXPECT_EQ(qvtest::Hex(got.bytes), qvtest::Hex(c.out));
    EXPECT_EQ(got.ok, c.ok);
  }
}

// For 1200 and 1201 a mark overrules the byte order the number stands for: FE FF 00 41 given as
// 1200 is read big-endian, so 00 41 is U+0041 and comes out as 41 in UTF-8. Equal code page
// numbers copy the input, mark included. UTF-32 input has no such rule, so FF FE 00 00 is the
// value 0xFEFF and becomes EF BB BF.
TEST(EncodingConvertTest, ByteOrderMarks) {
  ExpectCases({
      {"the same code page copies the mark too", 65001, 65001, {0xEF, 0xBB, 0xBF, 0x41}, {0xEF, 0xBB, 0xBF, 0x41}, true},
      {"a UTF-8 mark is dropped", 65001, 1200, {0xEF, 0xBB, 0xBF, 0x41}, {0x41, 0x00}, true},
      {"a mark alone leaves nothing", 1200, 65001, {0xFF, 0xFE}, {}, true},
      {"FE FF makes 1200 text big-endian", 1200, 65001, {0xFE, 0xFF, 0x00, 0x41}, {0x41}, true},
      {"FF FE makes 1201 text little-endian", 1201, 65001, {0xFF, 0xFE, 0x41, 0x00}, {0x41}, true},
      {"1201 without a mark is big-endian", 1201, 1200, {0x00, 0x41, 0x00, 0x42}, {0x41, 0x00, 0x42, 0x00}, true},
      {"marked big-endian 1200 text to 1200 is swapped", 1200, 1201, {0xFE, 0xFF, 0x00, 0x41}, {0x00, 0x41}, true},
      {"marked little-endian 1201 text to 1200 is kept", 1201, 1200, {0xFF, 0xFE, 0x41, 0x00}, {0x41, 0x00}, true},
      {"no UTF-32 mark: U+FEFF is a character", 65005, 65001, {0xFF, 0xFE, 0x00, 0x00}, {0xEF, 0xBB, 0xBF}, true},
  });
}

// Text with no mark to read (BSTRs and the forms made from them): what
// Convert takes for a mark is a character, and the byte order never moves.
TEST(EncodingConvertTest, TextConversionsReadNoByteOrderMark) {
  // The closing `true` sends these rows to ConvertText. Convert would take the leading FE FF of
  // the first row for a mark and read 48 00 as U+4800; here it is U+FFFE, followed by "H". In the
  // 932 row the UTF-16 between the stages begins with FE FF, so a second stage that looked for a
  // mark would swap the bytes of U+65E5 and miss 93 FA.
  ExpectCases(
      {
          {"U+FFFE stays little-endian text", 1200, 65001, {0xFE, 0xFF, 0x48, 0x00}, {0xEF, 0xBF, 0xBE, 0x48}, true},
          {"U+FEFF is a character", 1200, 65001, {0xFF, 0xFE, 0x48, 0x00}, {0xEF, 0xBB, 0xBF, 0x48}, true},
          {"U+FFFE alone", 1200, 65001, {0xFE, 0xFF}, {0xEF, 0xBF, 0xBE}, true},
          {"no table code page has U+FFFE: dropped, a loss", 1200, 1252, {0xFE, 0xFF, 0x48, 0x00}, {0x48}, false},
          {"a leading UTF-8 U+FEFF is kept", 65001, 1200, {0xEF, 0xBB, 0xBF, 0x41}, {0xFF, 0xFE, 0x41, 0x00}, true},
          {"through two stages too", 65001, 932, {0xEF, 0xBF, 0xBE, 0xE6, 0x97, 0xA5}, {0x93, 0xFA}, false},
          {"to big-endian UTF-16", 1200, 1201, {0xFE, 0xFF, 0x41, 0x00}, {0xFF, 0xFE, 0x00, 0x41}, true},
      },
      true);
}

// The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, hence F0 9F 98 80. Malformed
// UTF-8 is skipped without clearing the flag: in C3 41 only C3 goes, since 41 is no continuation
// byte and must survive as "A". Half a UTF-16 unit does clear it on the way to UTF-8, yet not on
// the way to 1201.
TEST(EncodingConvertTest, Utf16AndUtf8) {
  ExpectCases({
      {"a surrogate pair is one four-byte sequence", 1200, 65001, {0x3D, 0xD8, 0x00, 0xDE}, {0xF0, 0x9F, 0x98, 0x80},
       true},
      {"which reads back as the pair", 65001, 1200, Ascii("hi \xF0\x9F\x98\x80!"),
       Utf16(u"hi \U0001F600!"), true},
      {"encoded surrogates are still read one by one", 65001, 1200, {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80},
       {0x3D, 0xD8, 0x00, 0xDE}, true},
      {"a lone high surrogate keeps its three bytes", 1200, 65001, {0x3D, 0xD8, 0x41, 0x00}, {0xED, 0xA0, 0xBD, 0x41},
       true},
      {"so does a lone low one", 1200, 65001, {0x00, 0xDE, 0x3D, 0xD8}, {0xED, 0xB8, 0x80, 0xED, 0xA0, 0xBD}, true},
      {"a high surrogate at the end", 1200, 65001, {0x3D, 0xD8, 0x3D, 0xD8}, {0xED, 0xA0, 0xBD, 0xED, 0xA0, 0xBD},
       true},
      {"an overlong four-byte form vanishes byte by byte", 65001, 1200, {0xF0, 0x8F, 0xBF, 0xBF, 0x41},
       {0x41, 0x00}, true},
      {"so does one beyond U+10FFFF", 65001, 1200, {0xF4, 0x90, 0x80, 0x80, 0xF5, 0x80}, {}, true},
      {"a four-byte sequence cut off at the end", 65001, 1200, {0x41, 0xF0, 0x9F, 0x98}, {0x41, 0x00}, true},
      {"a pair through two stages", 65001, 1252, {0x41, 0xF0, 0x9F, 0x98, 0x80}, {0x41}, false},
      {"a cut-off sequence at the end vanishes", 65001, 1200, {0x41, 0xE2, 0x82}, {0x41, 0x00}, true},
      {"a bad continuation skips only the lead", 65001, 1200, {0xC3, 0x41, 0xE0, 0x9F, 0xBF}, {0x41, 0x00}, true},
      {"one, two and three bytes", 65001, 1200, {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC},
       {0x41, 0x00, 0xE9, 0x00, 0xAC, 0x20}, true},
      {"an odd last byte is lost", 1200, 65001, {0x41, 0x00, 0x42}, {0x41}, false},
      {"a single byte is half a unit", 1200, 65001, {0x41}, {}, false},
      {"big-endian output", 1200, 1201, {0x41, 0x00, 0x42, 0x00}, {0x00, 0x41, 0x00, 0x42}, true},
      {"big-endian output drops an odd byte", 1200, 1201, {0x41, 0x00, 0x42}, {0x00, 0x41}, true},
  });
}

// UTF-8 on its way to UTF-32 meets a stricter reader than on its way to UTF-16: in 41 C1 81 42 it
// stops at the overlong C1 81, so the 42 is never reached and the flag is false. In the other
// direction values beyond U+10FFFF are replaced, not refused: 00 00 11 00 is 0x110000 and arrives
// as U+FFFD with the flag still true.
TEST(EncodingConvertTest, Utf32) {
  ExpectCases({
      {"UTF-8 to little-endian", 65001, 65005, {0xC3, 0xA9}, {0xE9, 0x00, 0x00, 0x00}, true},
      {"UTF-8 to big-endian", 65001, 65006, {0xE2, 0x82, 0xAC}, {0x00, 0x00, 0x20, 0xAC}, true},
      {"a cut-off sequence refuses everything", 65001, 65005, {0xE2, 0x82}, {}, false},
      {"the strict reader stops at an overlong form", 65001, 65005, {0x41, 0xC1, 0x81, 0x42},
       {0x41, 0x00, 0x00, 0x00}, false},
      {"values from 0x200000 arrive as U+FFFD", 65005, 1200, {0x00, 0x00, 0x20, 0x00}, {0xFD, 0xFF}, true},
      {"and so do those beyond U+10FFFF", 65005, 1200, {0x00, 0x00, 0x11, 0x00, 0xFF, 0xFF, 0x1F, 0x00},
       {0xFD, 0xFF, 0xFD, 0xFF}, true},
      {"values beyond U+FFFF arrive as pairs", 65005, 1200, {0x00, 0xF6, 0x01, 0x00}, {0x3D, 0xD8, 0x00, 0xDE}, true},
      {"and as four bytes", 65006, 65001, {0x00, 0x10, 0xFF, 0xFF}, {0xF4, 0x8F, 0xBF, 0xBF}, true},
      {"surrogate values keep their three bytes", 65005, 65001, {0x3D, 0xD8, 0x00, 0x00, 0x00, 0xDE, 0x00, 0x00},
       {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}, true},
      {"a pair to one value", 1200, 65005, {0x3D, 0xD8, 0x00, 0xDE}, {0x00, 0xF6, 0x01, 0x00}, true},
      {"four bytes to one value", 65001, 65006, {0xF0, 0x9F, 0x98, 0x80}, {0x00, 0x01, 0xF6, 0x00}, true},
      {"big-endian input", 65006, 1200, {0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x20, 0xAC},
       {0x41, 0x00, 0xAC, 0x20}, true},
      {"a partial group is dropped", 65005, 65001, {0x41, 0x00, 0x00, 0x00, 0x42}, {0x41}, true},
      {"fewer than four bytes give nothing", 65006, 1200, {0x00, 0x41}, {}, true},
      {"UTF-32 to UTF-32 goes through the UTF-8 reader", 65005, 65006,
       {0xE9, 0x00, 0x00, 0x00, 0x00, 0xF6, 0x01, 0x00, 0x00, 0x00, 0x11, 0x00},
       {0x00, 0x00, 0x00, 0xE9, 0x00, 0x01, 0xF6, 0x00, 0x00, 0x00, 0xFF, 0xFD}, true},
  });
}

// Every value of each range a UTF form has a different length in (one to
// four UTF-8 bytes, one or two UTF-16 units, the encoded surrogates), from
// UTF-32 to each other form and back, and between UTF-8 and UTF-16 both
// ways: each route gives the standard form and loses nothing.
TEST(EncodingConvertTest, EveryValueRangeRoundTripsThroughTheUtfForms) {
  struct Range {
    char32_t first;
    char32_t last;
  };
  // The high and low surrogates must stay separate ranges. In one run DBFF would be followed by
  // DC00, which UTF-16 reads as the pair for U+10FC00, and the expected three-byte forms would no
  // longer match. No range starts with U+FEFF or U+FFFE either, so Convert finds no byte order
  // mark at the front of the text.
  const Range ranges[] = {{0x0000, 0x007F}, {0x0080, 0x07FF}, {0x0800, 0xD7FF}, {0xD800, 0xDBFF},
                          {0xDC00, 0xDFFF}, {0xE000, 0xFFFF}, {0x10000, 0x10FFFF}};
  for (const Range& range : ranges) {
    SCOPED_TRACE(testing::Message() << std::hex << uint32_t{range.first} << "-" << uint32_t{range.last});
    Bytes utf32;
    Bytes utf32be;
    Bytes utf8;
    Bytes utf16;
    for (char32_t value = range.first; value <= range.last; ++value) {
      // Low byte first for 65005 and high byte first for 65006: 0x1F600 becomes 00 F6 01 00 here
      // and 00 01 F6 00 in the next line.
      for (int i = 0; i < 4; ++i) utf32.push_back(static_cast<uint8_t>(value >> (8 * i)));
      for (int i = 3; i >= 0; --i) utf32be.push_back(static_cast<uint8_t>(value >> (8 * i)));
      qvtest::AppendUtf8(value, utf8);
      qvtest::AppendUtf16(value, utf16);
    }
    // Converted compares flag and bytes together, so a route that reports a loss fails here even
    // when its bytes are right.
    EXPECT_EQ(Convert(65005, 65001, utf32), (Converted{true, utf8}));
    EXPECT_EQ(Convert(65006, 65001, utf32be), (Converted{true, utf8}));
    EXPECT_EQ(Convert(65005, 1200, utf32), (Converted{true, utf16}));
    EXPECT_EQ(Convert(65001, 1200, utf8), (Converted{true, utf16}));
    EXPECT_EQ(Convert(65001, 65005, utf8), (Converted{true, utf32}));
    EXPECT_EQ(Convert(65001, 65006, utf8), (Converted{true, utf32be}));
    EXPECT_EQ(Convert(65005, 65006, utf32), (Converted{true, utf32be}));
    // UTF-16 of the surrogate ranges is lone surrogates one after another
    // (a high range has no low unit after any high one), which keep their
    // three-byte forms.
    EXPECT_EQ(Convert(1200, 65001, utf16), (Converted{true, utf8}));
    EXPECT_EQ(Convert(1200, 65005, utf16), (Converted{true, utf32}));
  }
}

// "+AA-" carries two base64 digits, 12 bits, too few for a 16-bit unit, so it yields no character
// and counts as a loss. "+AOk-" carries 18 bits: 0x00E9 and two zero bits of padding. The target
// decides what survives a loss: on the way to UTF-8 the "x" before the bad run is kept, while for
// UTF-32 the "A" is dropped with it.
TEST(EncodingConvertTest, Utf7RoutesReportTheDecodersLoss) {
  ExpectCases({
      {"a run without a whole unit", 65000, 1200, Ascii("+AA-"), {}, false},
      {"the same loss on the way to UTF-8", 65000, 65001, Ascii("x+AA-"), {0x78}, false},
      {"to a table code page", 65000, 1252, Ascii("+AOk-+AA-"), {0xE9}, false},
      {"to big-endian UTF-16", 65000, 1201, Ascii("+AA-"), {}, false},
      {"to UTF-32 nothing is appended", 65000, 65005, Ascii("A+AA-"), {}, false},
      {"a clean text", 65000, 65005, Ascii("+AOk-"), {0xE9, 0x00, 0x00, 0x00}, true},
      {"through two stages", 65000, 932, Ascii("+MEI-"), {0x82, 0xA0}, true},
  });
}

// Where the conversion goes through UTF-16, the default flag covers the last stage alone. Byte 81
// from 1252 to UTF-8 is lost in the first stage, the second gets empty text and loses nothing, so
// the answer is true. From 1253, E1 becomes U+03B1 without loss and is dropped only on the way
// into 1252, so the answer is false. UTF-7 output is stricter: a loss before it also discards the
// "A" that converted well.
TEST(EncodingConvertTest, TableCodePagesAndTwoStages) {
  ExpectCases({
      {"Shift_JIS to UTF-8", 932, 65001, {0x82, 0xA0, 0x41}, {0xE3, 0x81, 0x82, 0x41}, true},
      {"an unmapped byte is lost and reported", 1252, 1200, {0x81}, {}, false},
      {"big-endian UTF-16 reports the loss too", 1252, 1201, {0x41, 0x81}, {0x00, 0x41}, false},
      {"two stages report the second stage alone", 1252, 65001, {0x81}, {}, true},
      {"a loss in the second stage", 65001, 1252, {0x41, 0xCE, 0xB1}, {0x41}, false},
      {"table to table", 1253, 1252, {0xE1, 0x41}, {0x41}, false},
      {"a loss before UTF-7 output refuses everything", 1252, 65000, {0x41, 0x81}, {}, false},
      {"UTF-16 to UTF-7", 1200, 65000, Utf16(u"A+B"), Ascii("A+-B"), true},
  });
}

// The losses the library's rule leaves out, which a converter made to count
// every loss reports; the bytes are the same either way, and what the final
// stage reports is reported by both.
TEST(EncodingConvertTest, EveryStageCountsTheLossesTheFinalStageHides) {
  // One `out` serves both modes, because the mode may change only the flag. `everyStageOk` can be
  // true only where `finalStageOk` is, since counting more losses never hides one. For example, 81
  // 41 from 1252 to 1253 loses 81 in the first stage and nothing in the second: true for the final
  // stage, false for every stage.
  struct LossCase {
    const char* why;
    uint32_t from;
    uint32_t to;
    Bytes in;
    Bytes out;
    bool finalStageOk;
    bool everyStageOk;
  };
  const LossCase cases[] = {
      {"a first stage's unmapped byte", 1252, 65001, {0x78, 0x81, 0x79}, {0x78, 0x79}, true, false},
      {"table to table, first stage", 1252, 1253, {0x81, 0x41}, {0x41}, true, false},
      {"table to table, second stage", 1253, 1252, {0xE1, 0x41}, {0x41}, false, false},
      {"a byte the UTF-8 reader skips", 65001, 1200, {0x61, 0xFF, 0x62}, {0x61, 0x00, 0x62, 0x00}, true, false},
      {"a stray continuation byte", 65001, 1200, {0x61, 0x80}, {0x61, 0x00}, true, false},
      {"a sequence cut off at the end", 65001, 1200, {0x41, 0xE2, 0x82}, {0x41, 0x00}, true, false},
      {"a skipped byte on the way to a table", 65001, 1252, {0xC3, 0x41}, {0x41}, true, false},
      {"and to big-endian UTF-16", 65001, 1201, {0xC3, 0x41}, {0x00, 0x41}, true, false},
      {"a four-byte sequence is a character", 65001, 1200, {0xF0, 0x9F, 0x98, 0x80}, {0x3D, 0xD8, 0x00, 0xDE},
       true, true},
      {"an odd byte of big-endian input", 1201, 65001, {0x00, 0x41, 0x00}, {0x41}, true, false},
      {"an odd byte before big-endian output", 1200, 1201, {0x41, 0x00, 0x42}, {0x00, 0x41}, true, false},
      {"a partial UTF-32 group", 65005, 65001, {0x41, 0x00, 0x00, 0x00, 0x42}, {0x41}, true, false},
      {"clean UTF-8, marked", 65001, 1252, {0xEF, 0xBB, 0xBF, 0xC3, 0xA9, 0x41}, {0xE9, 0x41}, true, true},
      {"clean table to table", 932, 1252, {0x41, 0x42}, {0x41, 0x42}, true, true},
      {"encoded surrogates are characters", 65001, 1200, {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80},
       {0x3D, 0xD8, 0x00, 0xDE}, true, true},
  };
  for (const LossCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << ": " << c.why);
    // Each row is converted anew in both modes, so a mode that altered the bytes as well as the
    // flag would fail the shared comparison with `out`.
    for (const auto losses : {EncodingConvert::Losses::kFinalStage, EncodingConvert::Losses::kEveryStage}) {
      const Converted got = qvtest::Run(c.in, [&](const uint8_t* bytes, uint32_t length, DataBuffer& out) {
        return EncodingConvert(losses).Convert(c.from, c.to, bytes, length, out);
      });
      EXPECT_EQ(qvtest::Hex(got.bytes), qvtest::Hex(c.out));
      EXPECT_EQ(got.ok, losses == EncodingConvert::Losses::kEveryStage ? c.everyStageOk : c.finalStageOk);
    }
  }
}

// An unknown number on either side appends nothing and answers false. The last row shows that
// equal numbers are copied without the page having to be known, so a true result does not prove
// that a code page is supported; IsSupported answers that.
TEST(EncodingConvertTest, UnsupportedCodePagesAreRefused) {
  ExpectCases({
      {"unsupported target", 1252, 12345, Ascii("A"), {}, false},
      {"unsupported source to UTF-16", 12345, 1200, Ascii("A"), {}, false},
      {"unsupported source through two stages", 12345, 65001, Ascii("A"), {}, false},
      {"unsupported source to ISO-2022", 12345, 50220, Ascii("A"), {}, false},
      {"equal numbers copy whatever they are", 12345, 12345, Ascii("A"), Ascii("A"), true},
  });
}

TEST(EncodingConvertTest, NoInputIsATrueEmptyResult) {
  // The unsupported 12345 is in the list on purpose: with no input even a conversion that would
  // otherwise be refused answers true.
  const uint32_t pages[] = {1200, 1201, 65000, 65001, 65005, 65006, 50220, 50225, 932, 1252, 12345};
  for (uint32_t from : pages) {
    for (uint32_t to : pages) {
      DataBuffer out;
      const uint8_t byte = 0x41;
      // Null counts as no input even with a length of 5, and in the next call a valid pointer
      // counts as none with a length of 0. Either condition alone must be enough, and neither call
      // may append anything.
      EXPECT_TRUE(EncodingConvert().Convert(from, to, nullptr, 5, out)) << from << " -> " << to;
      EXPECT_TRUE(EncodingConvert().Convert(from, to, &byte, 0, out)) << from << " -> " << to;
      EXPECT_EQ(out.Size(), 0u);
    }
  }
}

// The first conversion must add 41 C3 A9 behind the "xy" (78 79) already there. The second uses
// 1252 to UTF-7 because that route refuses the whole text on a loss: a stray 41 at the end would
// show that the "A" before the unmapped 81 had been written and not taken back.
TEST(EncodingConvertTest, AppendsWithoutTouchingWhatIsThere) {
  DataBuffer out;
  out.Append("xy", 2);
  const Bytes a = Utf16(u"A\u00E9");
  EXPECT_TRUE(EncodingConvert().Convert(1200, 65001, a.data(), static_cast<uint32_t>(a.size()), out));
  const Bytes refused = {0x41, 0x81};
  EXPECT_FALSE(EncodingConvert().Convert(1252, 65000, refused.data(), 2, out));
  EXPECT_EQ(qvtest::Hex(qvtest::BytesOf(out)), "78 79 41 C3 A9");
}

// Regression: a conversion whose result or intermediate text would pass
// the 32-bit lengths stopped the process (qvconv of a 1 GiB file). It now
// fails like any other refusal, appends nothing, and tells a buffer that
// asked to give up. A buffer showing a block near the limit makes a small
// conversion too large without taking gigabytes.
TEST(EncodingConvertTest, AConversionTooLargeForTheLimitFailsAndAppendsNothing) {
  // Only 64 bytes exist behind a buffer that will claim nearly kQvMaxBlock of them. Nothing may
  // read or copy the borrowed contents at their claimed length, which is why the checks below look
  // only at the size, the pointer and the flags.
  static uint8_t shown[64];
  // Each route turns these 40 bytes into at least 40, while the borrowed block leaves 20 before
  // the limit. Taken as 1200 they are 20 units of U+6161, which need over 50 bytes in UTF-7.
  const Bytes text(40, 'a');
  const struct {
    uint32_t from;
    uint32_t to;
  } routes[] = {{1252, 65001}, {1252, 1200}, {65001, 1252}, {1200, 65000}, {1252, 50220}, {1252, 1252}};
  for (const auto& route : routes) {
    SCOPED_TRACE(testing::Message() << route.from << " -> " << route.to);
    // The conversion must fail in both modes; HasGivenUp may turn true only for a buffer that
    // asked for it beforehand.
    for (const bool givesUp : {false, true}) {
      DataBuffer out;
      if (givesUp) out.SetGivesUpBeyondLimit();
      out.Borrow(shown, static_cast<uint32_t>(kQvMaxBlock - 20));
      EXPECT_FALSE(EncodingConvert().Convert(route.from, route.to, text.data(), 40, out));
      EXPECT_EQ(out.Size(), kQvMaxBlock - 20);
      // An unchanged pointer shows that the buffer still displays the borrowed block and was not
      // moved to one of its own by the failed attempt.
      EXPECT_EQ(out.Data(), shown);
      EXPECT_EQ(out.HasGivenUp(), givesUp);
    }
  }
}

// Regression: from 128 MiB of input up, every conversion was gathered in
// a new block and swapped in, dropping the room the caller had made in its
// buffer (1200 -> 65001 ran at a third of its speed at 128 MiB). A result
// whose route cannot pass the limit is written into that room: a buffer
// grown by one conversion takes the next one in the same block.
TEST(EncodingConvertTest, ALargeConversionThatCannotPassTheLimitWritesIntoTheCallersRoom) {
  // This makes 67,108,865 units or 134,217,730 bytes, two more than 128 MiB. Shrinking the input
  // to speed up the test would leave the size range it is about.
  const uint32_t units = (128u << 20) / 2 + 1;  // past 2^31 / 16 bytes
  Bytes text(2 * size_t{units}, 0);
  // Only the low byte of each unit is written; the high one stays 0 from the fill. The text is
  // thus a to z over and over, one byte per unit in both targets, which is why the output size
  // must equal `units`.
  for (uint32_t i = 0; i < units; ++i) text[2 * size_t{i}] = static_cast<uint8_t>('a' + i % 26);
  for (const uint32_t to : {65001u, 1252u}) {
    SCOPED_TRACE(to);
    DataBuffer out;
    // This first run only makes the buffer grow, and its result is judged by the identical second
    // run. The address is taken before Clear, so the later comparison also relies on Clear keeping
    // the block.
    EncodingConvert().Convert(1200, to, text.data(), static_cast<uint32_t>(text.size()), out);
    const uint8_t* const room = out.Data();
    out.Clear();
    EXPECT_TRUE(EncodingConvert().Convert(1200, to, text.data(), static_cast<uint32_t>(text.size()), out));
    // ASSERT, because the checks after it read up to index units - 1 and must not run on a shorter
    // result. That last letter is 'e', as 67,108,864 % 26 is 4; it shows that the end was written
    // as well as the start.
    ASSERT_EQ(out.Size(), units);
    EXPECT_EQ(out.Data(), room);
    EXPECT_EQ(qvtest::Hex(Bytes(out.Data(), out.Data() + 3)), "61 62 63");
    EXPECT_EQ(out.Data()[units - 1], 'a' + (units - 1) % 26);
  }
}

// The Japanese text mixes ASCII, kanji, kana and a line break, so the encoder has to switch
// character sets several times. The bytes must all stay below 0x80, as ISO-2022 is a 7-bit form.
// Korean has to return unchanged, and the last check compares decoding straight to UTF-8 with
// converting the original text, flag included.
TEST(EncodingConvertTest, Iso2022RoundTrips) {
  const Bytes japanese = Utf16(u"A\u65E5\u672C\uFF71 x\r\n\u3042");
  for (uint32_t page : {50220u, 50221u, 50222u}) {
    SCOPED_TRACE(page);
    const Converted encoded = Convert(1200, page, japanese);
    EXPECT_TRUE(encoded.ok);
    for (uint8_t b : encoded.bytes) EXPECT_LT(b, 0x80);
    const Converted decoded = Convert(page, 1200, encoded.bytes);
    // The half-width katakana comes back full-width.
    EXPECT_EQ(decoded, (Converted{true, Utf16(u"A\u65E5\u672C\u30A2 x\r\n\u3042")}));
  }
  const Bytes korean = Utf16(u"\uD55C\uAD6D\uC5B4 abc \uAC00");
  const Converted encoded = Convert(1200, 50225, korean);
  EXPECT_TRUE(encoded.ok);
  // ESC $ ) C, the sequence that announces the Korean set, has to stand at the very start of the
  // output.
  EXPECT_EQ(qvtest::Hex(Bytes(encoded.bytes.begin(), encoded.bytes.begin() + 4)), "1B 24 29 43");
  EXPECT_EQ(Convert(50225, 1200, encoded.bytes), (Converted{true, korean}));
  EXPECT_EQ(Convert(50225, 65001, encoded.bytes), Convert(1200, 65001, korean));
}

// U+0E01, a Thai letter, has no place in Shift_JIS, so it is dropped and reported while "A" stays.
// In the second row ESC $ B switches to the two-byte set, 24 22 is U+3042, and ESC ( B returns to
// ASCII; the escapes leave no bytes in the 932 result, only 82 A0.
TEST(EncodingConvertTest, Iso2022ReportsTheLossOfItsBaseCodePage) {
  ExpectCases({
      {"a character Shift_JIS lacks", 1200, 50220, Join(Utf16(u"A"), Utf16(u"\u0E01")), Ascii("A"), false},
      {"to the base code page itself", 50220, 932, {0x1B, 0x24, 0x42, 0x24, 0x22, 0x1B, 0x28, 0x42},
       {0x82, 0xA0}, true},
  });
}

TEST(EncodingConvertTest, SupportedCodePagesAreListedInOrderWithNames) {
  const uint32_t count = EncodingConvert::SupportedCodePageCount();
  // The list is the table code pages plus ten others, so supporting another page outside the
  // tables means changing this number too.
  EXPECT_EQ(count, TableCodePageCount() + 10);
  uint32_t previous = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t page = EncodingConvert::SupportedCodePage(i);
    // Strictly greater, starting from 0, so the list can hold neither duplicates nor a page 0.
    // That keeps 0 free as the answer for an index past the end, checked after the loop.
    EXPECT_GT(page, previous);
    EXPECT_TRUE(EncodingConvert::IsSupported(page)) << page;
    EXPECT_NE(EncodingConvert::CodePageName(page), nullptr) << page;
    previous = page;
  }
  EXPECT_EQ(EncodingConvert::SupportedCodePage(count), 0u);
  EXPECT_STREQ(EncodingConvert::CodePageName(65001), "UTF-8");
  EXPECT_FALSE(EncodingConvert::IsSupported(12345));
  EXPECT_EQ(EncodingConvert::CodePageName(12345), nullptr);
}

}  // namespace
