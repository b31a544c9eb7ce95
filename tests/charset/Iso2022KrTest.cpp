// ISO-2022-KR to and from EUC-KR (class Iso2022Kr).
#include "charset/Iso2022Kr.h"

#include <gtest/gtest.h>

#include "charset/CharsetTestSupport.h"
#include "support/TestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::Hex;

Bytes Encode(const Bytes& in) {
  return qvtest::Transformed(in, [](const uint8_t* p, uint32_t n, DataBuffer& out) { Iso2022Kr().Encode(p, n, out); });
}

Bytes Decode(const Bytes& in) {
  return qvtest::Transformed(in, [](const uint8_t* p, uint32_t n, DataBuffer& out) { Iso2022Kr().Decode(p, n, out); });
}

using Case = qvtest::TransformCase;

const Case kEncodeCases[] = {
    {"designation once, SO before and SI after the double-byte run", {0x41, 0xB0, 0xA1, 0x42},
     {0x1B, 0x24, 0x29, 0x43, 0x41, 0x0E, 0x30, 0x21, 0x0F, 0x42}},
    {"a run open at the end stays open", {0xB0, 0xA1}, {0x1B, 0x24, 0x29, 0x43, 0x0E, 0x30, 0x21}},
    {"consecutive characters share one SO", {0xB0, 0xA1, 0xC7, 0xD1},
     {0x1B, 0x24, 0x29, 0x43, 0x0E, 0x30, 0x21, 0x47, 0x51}},
    {"a lead byte at the end is dropped", {0x41, 0xB0}, {0x1B, 0x24, 0x29, 0x43, 0x41}},
    {"an empty input writes nothing, not even the designation", {}, {}},
};

TEST(Iso2022KrTest, EncodeCases) {
  for (const Case& c : kEncodeCases) {
    EXPECT_EQ(Hex(Encode(c.in)), Hex(c.out)) << c.why;
  }
}

const Case kDecodeCases[] = {
    {"the byte right after the designation is a single byte",
     {0x1B, 0x24, 0x29, 0x43, 0x41, 0x0E, 0x30, 0x21, 0x0F, 0x42}, {0x41, 0xB0, 0xA1, 0x42}},
    {"line ends do not leave the double-byte mode", {0x0E, 0x30, 0x21, 0x0D, 0x0A, 0x30, 0x21},
     {0xB0, 0xA1, 0x8D, 0x8A, 0xB0, 0xA1}},
    {"a half character at the end is dropped", {0x0E, 0x30, 0x21, 0x30}, {0xB0, 0xA1}},
    {"an ESC that is not the designation is dropped alone", {0x1B, 0x24, 0x41}, {0x24, 0x41}},
    {"a designation cut short is not taken", {0x1B, 0x24, 0x29}, {0x24, 0x29}},
    {"SI outside the mode is still not written", {0x0F, 0x41}, {0x41}},
    {"an empty input writes nothing", {}, {}},
};

TEST(Iso2022KrTest, DecodeCases) {
  for (const Case& c : kDecodeCases) {
    EXPECT_EQ(Hex(Decode(c.in)), Hex(c.out)) << c.why;
  }
}

TEST(Iso2022KrTest, NullInputWritesNothing) {
  DataBuffer out;
  Iso2022Kr().Encode(nullptr, 3, out);
  Iso2022Kr().Decode(nullptr, 3, out);
  EXPECT_EQ(out.Size(), 0u);
}

// Every KS X 1001 code (both bytes A1-FE) between ASCII bytes survives the
// round trip, and the encoded form is 7-bit.
TEST(Iso2022KrTest, EveryEucKrPairRoundTrips) {
  for (uint32_t lead = 0xA1; lead <= 0xFE; ++lead) {
    for (uint32_t trail = 0xA1; trail <= 0xFE; ++trail) {
      const Bytes euc = {0x41, static_cast<uint8_t>(lead), static_cast<uint8_t>(trail), 0x0A};
      const Bytes iso = Encode(euc);
      for (uint8_t b : iso) ASSERT_LT(b, 0x80) << Hex(euc);
      ASSERT_EQ(Hex(Decode(iso)), Hex(euc)) << Hex(iso);
    }
  }
}

// Random bytes: nothing is read past the input (the sanitizer build checks).
// Without the three control bytes, in either half of the code space, the
// round trip gives the input back, less a lead byte left alone at the end.
TEST(Iso2022KrTest, RandomInputRoundTripsWithinBounds) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    Bytes in = qvtest::RandomBytes(seed, seed % 67);
    Decode(in);
    for (uint8_t& b : in) {
      const uint8_t low = b & 0x7F;
      if (low == 0x0E || low == 0x0F || low == 0x1B) b = 0x41;
    }
    Bytes expected;
    for (size_t i = 0; i < in.size(); ++i) {
      if (in[i] < 0x80) {
        expected.push_back(in[i]);
      } else if (i + 1 < in.size()) {
        expected.push_back(in[i]);
        expected.push_back(in[++i]);
      }
    }
    EXPECT_EQ(Hex(Decode(Encode(in))), Hex(expected)) << Hex(in);
  }
}

}  // namespace
