// ISO-2022-JP to and from Shift_JIS (class Iso2022Jp).
#include "charset/Iso2022Jp.h"

#include <gtest/gtest.h>

#include "charset/TableCodePages.h"
#include "charset/CharsetTestSupport.h"
#include "support/TestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::Hex;

Bytes Encode(const Bytes& in) {
  return qvtest::Transformed(in, [](const uint8_t* p, uint32_t n, DataBuffer& out) { Iso2022Jp().Encode(p, n, out); });
}

Bytes Decode(const Bytes& in) {
  return qvtest::Transformed(in, [](const uint8_t* p, uint32_t n, DataBuffer& out) { Iso2022Jp().Decode(p, n, out); });
}

using Case = qvtest::TransformCase;

const Case kEncodeCases[] = {
    {"kanji between ASCII; a line end closes the run first", {0x41, 0x82, 0xA0, 0x0D, 0x0A},
     {0x41, 0x1B, 0x24, 0x42, 0x24, 0x22, 0x1B, 0x28, 0x42, 0x0D, 0x0A}},
    {"the end of the input closes an open run", {0x82, 0xA0}, {0x1B, 0x24, 0x42, 0x24, 0x22, 0x1B, 0x28, 0x42}},
    {"half-width KA with the voiced mark is full-width GA", {0xB6, 0xDE},
     {0x1B, 0x24, 0x42, 0x25, 0x2C, 0x1B, 0x28, 0x42}},
    {"half-width HA with the semi-voiced mark is full-width PA", {0xCA, 0xDF},
     {0x1B, 0x24, 0x42, 0x25, 0x51, 0x1B, 0x28, 0x42}},
    {"a final half-width A is looked at alone", {0xB1}, {0x1B, 0x24, 0x42, 0x25, 0x22, 0x1B, 0x28, 0x42}},
    {"half-width U with the voiced mark is VU", {0xB3, 0xDE}, {0x1B, 0x24, 0x42, 0x25, 0x74, 0x1B, 0x28, 0x42}},
    {"a voiced mark after A does not combine: both become full-width", {0xB1, 0xDE},
     {0x1B, 0x24, 0x42, 0x25, 0x22, 0x21, 0x2B, 0x1B, 0x28, 0x42}},
    {"a semi-voiced mark after KA does not combine", {0xB6, 0xDF},
     {0x1B, 0x24, 0x42, 0x25, 0x2B, 0x21, 0x2C, 0x1B, 0x28, 0x42}},
    {"one run for consecutive kanji; ASCII closes it", {0x88, 0x9F, 0x82, 0xA0, 0x41},
     {0x1B, 0x24, 0x42, 0x30, 0x21, 0x24, 0x22, 0x1B, 0x28, 0x42, 0x41}},
    {"a lead byte at the end is dropped, and the open run still closed", {0x82, 0xA0, 0x82},
     {0x1B, 0x24, 0x42, 0x24, 0x22, 0x1B, 0x28, 0x42}},
    {"a trail byte outside 0x40-0xFC passes through with its lead byte", {0x82, 0x30, 0x41},
     {0x82, 0x30, 0x41}},
    {"bytes that are neither lead bytes nor katakana are copied", {0x80, 0xA0, 0xF0, 0xFF},
     {0x80, 0xA0, 0xF0, 0xFF}},
    {"lead bytes of the E0-EF range", {0xE0, 0x40}, {0x1B, 0x24, 0x42, 0x5F, 0x21, 0x1B, 0x28, 0x42}},
    {"an empty input writes nothing", {}, {}},
};

TEST(Iso2022JpTest, EncodeCases) {
  for (const Case& c : kEncodeCases) {
    EXPECT_EQ(Hex(Encode(c.in)), Hex(c.out)) << c.why;
  }
}

const Case kDecodeCases[] = {
    {"a kanji run and ASCII after it", {0x1B, 0x24, 0x42, 0x24, 0x22, 0x1B, 0x28, 0x42, 0x41}, {0x82, 0xA0, 0x41}},
    {"ESC $ @ opens a run as ESC $ B does", {0x1B, 0x24, 0x40, 0x30, 0x21}, {0x88, 0x9F}},
    {"ESC ( J closes a run as ESC ( B does", {0x1B, 0x24, 0x42, 0x24, 0x22, 0x1B, 0x28, 0x4A, 0x41},
     {0x82, 0xA0, 0x41}},
    {"a line end closes the run", {0x1B, 0x24, 0x42, 0x24, 0x22, 0x0A, 0x24, 0x22}, {0x82, 0xA0, 0x0A, 0x24, 0x22}},
    {"a half character at the end is dropped", {0x1B, 0x24, 0x42, 0x24, 0x22, 0x24}, {0x82, 0xA0}},
    {"ESC ( I is consumed; the 7-bit bytes and shift bytes stay", {0x1B, 0x28, 0x49, 0x0E, 0x31, 0x0F},
     {0x0E, 0x31, 0x0F}},
    {"an unknown escape is skipped with its second byte", {0x1B, 0x4E, 0x41}, {0x41}},
    {"an unknown final byte is skipped and changes nothing", {0x1B, 0x24, 0x41, 0x24, 0x22}, {0x24, 0x22}},
    {"an escape cut off after ESC ends the input", {0x41, 0x1B}, {0x41}},
    {"an escape cut off after its second byte ends the input", {0x41, 0x1B, 0x24}, {0x41}},
    {"an empty input writes nothing", {}, {}},
};

TEST(Iso2022JpTest, DecodeCases) {
  for (const Case& c : kDecodeCases) {
    EXPECT_EQ(Hex(Decode(c.in)), Hex(c.out)) << c.why;
  }
}

TEST(Iso2022JpTest, NullInputWritesNothing) {
  DataBuffer out;
  Iso2022Jp().Encode(nullptr, 5, out);
  Iso2022Jp().Decode(nullptr, 5, out);
  EXPECT_EQ(out.Size(), 0u);
}

// Every two-byte code of JIS X 0208's rows (lead bytes 81-9F and E0-EF,
// trail bytes 40-7E and 80-FC) survives the round trip through ISO-2022-JP,
// and what the encoder writes is 7-bit.
TEST(Iso2022JpTest, EveryShiftJisPairRoundTrips) {
  for (uint32_t lead = 0x81; lead <= 0xEF; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (uint32_t trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const Bytes sjis = {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail), 0x41};
      const Bytes jis = Encode(sjis);
      for (uint8_t b : jis) ASSERT_LT(b, 0x80) << Hex(sjis);
      ASSERT_EQ(Hex(Decode(jis)), Hex(sjis)) << Hex(jis);
    }
  }
}

// Every half-width katakana byte becomes the full-width character of the
// same sound: decoding the result through code page 932 gives the unit that
// the half-width byte's own unit (U+FF61-U+FF9F) stands for.
TEST(Iso2022JpTest, HalfWidthKatakanaBecomeFullWidth) {
  // The full-width units of U+FF61-U+FF9F in order (the sound marks as the
  // spacing marks U+309B and U+309C).
  const std::u16string kFull =
      u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
      u"ハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
  ASSERT_EQ(kFull.size(), 63u);
  for (uint32_t h = 0xA1; h <= 0xDF; ++h) {
    uint8_t full[2];
    EXPECT_EQ(Iso2022Jp().HalfToFullWidth(nullptr, 0, static_cast<uint8_t>(h), full), 0u);
    DataBuffer units;
    EXPECT_TRUE(DecodeTableCodePage(932, full, 2, units));
    EXPECT_EQ(Hex(qvtest::BytesOf(units)), Hex(qvtest::Utf16(kFull.substr(h - 0xA1, 1)))) << h;
  }
}

TEST(Iso2022JpTest, HalfToFullWidthConsumesOnlyCombiningMarks) {
  struct MarkCase {
    uint8_t h;
    uint8_t next;
    uint32_t consumed;
    uint16_t full;
  };
  const MarkCase cases[] = {
      {0xB6, 0xDE, 1, 0x834B},  // KA + voiced: GA
      {0xC4, 0xDE, 1, 0x8368},  // TO + voiced: DO
      {0xCE, 0xDE, 1, 0x837B},  // HO + voiced: BO
      {0xCE, 0xDF, 1, 0x837C},  // HO + semi-voiced: PO
      {0xB3, 0xDE, 1, 0x8394},  // U + voiced: VU
      {0xB3, 0xDF, 0, 0x8345},  // U takes no semi-voiced mark
      {0xC5, 0xDE, 0, 0x8369},  // NA takes no mark
      {0xB6, 0x41, 0, 0x834A},  // not a mark
  };
  for (const MarkCase& c : cases) {
    uint8_t full[2];
    EXPECT_EQ(Iso2022Jp().HalfToFullWidth(&c.next, 1, c.h, full), c.consumed) << int{c.h};
    EXPECT_EQ(full[0] << 8 | full[1], c.full) << int{c.h};
  }
}

// Random bytes: nothing is read past the input (the sanitizer build checks),
// and whatever the input, the encoder writes no half-width katakana.
TEST(Iso2022JpTest, RandomInputIsHandledWithinBounds) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    const Bytes in = qvtest::RandomBytes(seed, seed % 67);
    for (uint8_t b : Encode(in)) ASSERT_FALSE(b >= 0xA1 && b <= 0xDF) << Hex(in);
    Decode(in);
  }
}

}  // namespace
