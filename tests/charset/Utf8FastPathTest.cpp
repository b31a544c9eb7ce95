// The fast UTF-8 routes against the per-character reference: the same bytes
// and the same result for every input. Inputs are random mixtures of the
// cases each path treats differently (ASCII runs of every length, two-,
// three- and four-byte characters, surrogate pairs and lone surrogates, the
// rejected forms, cut-off sequences), cut to
// sizes on both sides of every block width the fast paths use, and held in
// blocks of exactly their size so that AddressSanitizer sees any overrun.
#include "charset/Utf8FastPath.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "charset/CharsetTestSupport.h"
#include "charset/Utf8Reference.h"
#include "support/TestSupport.h"
#include "support/VectorLevels.h"

namespace {

using qvtest::Bytes;

// Every test runs at each vector level the machine has.
using Utf8FastPathTest = qvtest::VectorLevelFixture;
using Route = bool (*)(const uint8_t*, uint32_t, DataBuffer&);

// Every size up to 257 (past two of the widest blocks: 64 bytes when
// decoding, 64 units of ASCII when encoding), then sizes around the input
// taken per claim of output room (8192 bytes, 5461 units) and a few beyond.
std::vector<uint32_t> Sizes() {
  std::vector<uint32_t> sizes;
  for (uint32_t size = 0; size <= 257; ++size) sizes.push_back(size);
  for (uint32_t width : {5461u * 2, 8192u, 16384u, 32768u}) {
    for (uint32_t size : {width - 1, width, width + 1}) sizes.push_back(size);
  }
  sizes.push_back(100000);
  return sizes;
}

void Push(Bytes& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }

// A random stream of UTF-8 pieces, valid and invalid.
Bytes RandomUtf8(std::mt19937& random, size_t size) {
  Bytes out;
  auto any = [&](int low, int high) { return static_cast<uint8_t>(std::uniform_int_distribution<int>(low, high)(random)); };
  while (out.size() < size) {
    switch (any(0, 14)) {
      case 0:
      case 1:
      case 2: {
        const int run = any(0, 40);
        for (int i = 0; i < run; ++i) out.push_back(any(0, 0x7F));
        break;
      }
      case 3: Push(out, {any(0xC2, 0xDF), any(0x80, 0xBF)}); break;
      case 4:
      case 5: Push(out, {any(0xE1, 0xEF), any(0x80, 0xBF), any(0x80, 0xBF)}); break;
      case 6: Push(out, {0xE0, any(0x80, 0xBF), any(0x80, 0xBF)}); break;  // overlong below A0
      case 7: Push(out, {0xED, any(0xA0, 0xBF), any(0x80, 0xBF)}); break;  // an encoded surrogate
      case 8: Push(out, {any(0xF0, 0xF7), any(0x80, 0xBF), any(0x80, 0xBF), any(0x80, 0xBF)}); break;
      case 9: out.push_back(any(0x80, 0xFF)); break;  // a lone lead or continuation byte
      case 10: Push(out, {any(0xC0, 0xF4), any(0x00, 0xFF)}); break;  // a lead and anything
      case 11:
      case 12: qvtest::AppendUtf8(std::uniform_int_distribution<uint32_t>(0x10000, 0x10FFFF)(random), out); break;
      case 13: Push(out, {any(0xF0, 0xF4), any(0x80, 0xBF), any(0x80, 0xBF)}); break;  // four bytes cut short
      default: Push(out, {any(0xE0, 0xEF), any(0x80, 0xBF)}); break;  // cut short
    }
  }
  out.resize(size);
  return out;
}

// Random UTF-16LE units of every width, in runs.
Bytes RandomUtf16(std::mt19937& random, size_t size) {
  Bytes out;
  auto unit = [&](uint32_t low, uint32_t high) {
    const auto u = std::uniform_int_distribution<uint32_t>(low, high)(random);
    Push(out, {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)});
  };
  while (out.size() < size) {
    const int kind = std::uniform_int_distribution<int>(0, 5)(random);
    const int run = std::uniform_int_distribution<int>(1, kind == 0 ? 40 : 4)(random);
    for (int i = 0; i < run; ++i) {
      switch (kind) {
        case 0: unit(0, 0x7F); break;
        case 1: unit(0x80, 0x7FF); break;
        case 2: unit(0x800, 0xFFFF); break;
        case 3: unit(0xD800, 0xDFFF); break;  // pairs by chance, and lone ones
        case 4:
          unit(0xD800, 0xDBFF);
          unit(0xDC00, 0xDFFF);
          break;
        default: unit(0x70, 0x90); break;  // either side of the ASCII limit
      }
    }
  }
  out.resize(size);
  return out;
}

// Both routes append after existing content, so each starts behind a prefix.
qvtest::Converted RunAfterPrefix(const Bytes& in, Route route) {
  return qvtest::Run(in, [route](const uint8_t* bytes, uint32_t length, DataBuffer& out) {
    out.Append("pre", 3);
    return route(bytes, length, out);
  });
}

void ExpectSameAsReference(const Bytes& in, Route fast, Route reference) {
  const qvtest::Converted got = RunAfterPrefix(in, fast);
  const qvtest::Converted want = RunAfterPrefix(in, reference);
  ASSERT_EQ(got.ok, want.ok);
  ASSERT_EQ(got.bytes.size(), want.bytes.size());
  ASSERT_TRUE(got.bytes == want.bytes) << qvtest::Hex(in);
}

using Generator = Bytes (*)(std::mt19937&, size_t);

void ExpectRandomInputsMatch(uint32_t seed, Generator generate, Route fast, Route reference) {
  std::mt19937 random(seed);
  for (uint32_t size : Sizes()) {
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE(testing::Message() << "size " << size << " round " << round);
      ExpectSameAsReference(generate(random, size), fast, reference);
    }
  }
}

TEST_P(Utf8FastPathTest, Utf8ToUtf16MatchesTheReference) {
  ExpectRandomInputsMatch(2152, RandomUtf8, Utf8FastPath::Utf8ToUtf16, Utf8Reference::Utf8ToUtf16);
}

TEST_P(Utf8FastPathTest, Utf16ToUtf8MatchesTheReference) {
  ExpectRandomInputsMatch(3629, RandomUtf16, Utf8FastPath::Utf16ToUtf8, Utf8Reference::Utf16ToUtf8);
}

TEST_P(Utf8FastPathTest, EveryLeadAndSecondByteMatchesTheReference) {
  // Each lead byte with every second byte, followed by one or two
  // continuation bytes and then by a byte that is not one; and the same cut
  // off by the end.
  for (uint32_t lead = 0; lead < 256; ++lead) {
    for (uint32_t second = 0; second < 256; ++second) {
      const auto l = static_cast<uint8_t>(lead);
      const auto s = static_cast<uint8_t>(second);
      for (const Bytes& in : {Bytes{l, s, 0x80}, Bytes{l, s, 0x41}, Bytes{l, s}, Bytes{0x41, l}, Bytes{l, s, 0xBF, 0x80},
                              Bytes{l, s, 0x80, 0x41}}) {
        ExpectSameAsReference(in, Utf8FastPath::Utf8ToUtf16, Utf8Reference::Utf8ToUtf16);
      }
    }
  }
}

// Runs of each width longer than the widest block, with a fault put in at
// every offset: each block must hand over to the character path exactly
// where the fault is.
Bytes Repeated(const Bytes& piece, size_t size) {
  Bytes out;
  while (out.size() < size) out.insert(out.end(), piece.begin(), piece.end());
  out.resize(size - size % piece.size());
  return out;
}

// Runs of each width and mixed ones, long enough for a transcoding block
// and the ASCII blocks after it, each with a fault of every kind a block
// must stop at put in at every offset (and the characters it leaves to the
// per-character code: the encoded surrogate and the four-byte sequences
// are decoded); `check` gets each input.
template <typename Check>
void ForEachFaultInARun(Check check) {
  const Bytes pieces[] = {{0x61},
                          {0xC3, 0xA9},
                          {0xE3, 0x81, 0x82},
                          {0xF0, 0x9F, 0x98, 0x80},
                          {0x61, 0xC3, 0xA9, 0xE3, 0x81, 0x82, 0x62},
                          {0x61, 0xF0, 0x9F, 0x98, 0x80, 0xE3, 0x81, 0x82}};
  const Bytes faults[] = {{0x80},           {0xFF},           {0xC3},           {0xE3, 0x81},
                          {0xED, 0xA0, 0x80}, {0xC0, 0x80},   {0xC1, 0xBF},     {0xE0, 0x9F, 0xBF},
                          {0xE0, 0xA0, 0x80}, {0xF0, 0x9F, 0x98, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF},
                          {0xF0, 0x8F, 0xBF, 0xBF}, {0xF4, 0x90, 0x80, 0x80}, {0xF0, 0x9F, 0x98},
                          {0xF5, 0x80, 0x80, 0x80}, {0xC3, 0xA9, 0xA9}};
  for (const Bytes& piece : pieces) {
    const Bytes run = Repeated(piece, 300);
    for (const Bytes& fault : faults) {
      for (size_t at = 0; at <= run.size(); ++at) {
        Bytes in = run;
        in.insert(in.begin() + static_cast<ptrdiff_t>(at), fault.begin(), fault.end());
        check(in);
      }
    }
  }
}

TEST_P(Utf8FastPathTest, AFaultAtEveryOffsetOfARunMatchesTheReference) {
  ForEachFaultInARun([](const Bytes& in) {
    ExpectSameAsReference(in, Utf8FastPath::Utf8ToUtf16, Utf8Reference::Utf8ToUtf16);
  });
}

// The reference's output, with DecodesEveryByte as the result.
bool ReferenceTakingEveryByte(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  Utf8Reference::Utf8ToUtf16(bytes, length, out);
  return Utf8Reference::DecodesEveryByte(bytes, length);
}

// Whether a byte was skipped is found where the fast path skips it: it must
// agree with the reference's second pass wherever the fault stands.
TEST_P(Utf8FastPathTest, TakingEveryByteAgreesWithTheReference) {
  ExpectRandomInputsMatch(4409, RandomUtf8, Utf8FastPath::Utf8ToUtf16TakingEveryByte, ReferenceTakingEveryByte);
  ForEachFaultInARun([](const Bytes& in) {
    ExpectSameAsReference(in, Utf8FastPath::Utf8ToUtf16TakingEveryByte, ReferenceTakingEveryByte);
  });
}

TEST_P(Utf8FastPathTest, ASurrogateAtEveryOffsetOfARunMatchesTheReference) {
  // A pair, a lone high or low surrogate, or a unit of another width put
  // into runs (pairs among them) at every offset: a pair may straddle two
  // blocks, and a lone surrogate may stand next to a pair.
  const Bytes pieces[] = {{0x61, 0x00}, {0xE9, 0x00}, {0x42, 0x30}, {0x3D, 0xD8, 0x00, 0xDE},
                          {0x61, 0x00, 0xE9, 0x00, 0x42, 0x30}, {0x61, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0x42, 0x30}};
  const Bytes faults[] = {{0x00, 0xD8}, {0x00, 0xDC}, {0xFF, 0xDB, 0xFF, 0xDF}, {0x80, 0x00}, {0xFF, 0x00},
                          {0x00, 0x01}, {0x00, 0x08}, {0xFF, 0x07}};
  for (const Bytes& piece : pieces) {
    const Bytes run = Repeated(piece, 400);
    for (const Bytes& fault : faults) {
      for (size_t at = 0; at <= run.size(); at += 2) {
        Bytes in = run;
        in.insert(in.begin() + static_cast<ptrdiff_t>(at), fault.begin(), fault.end());
        ExpectSameAsReference(in, Utf8FastPath::Utf16ToUtf8, Utf8Reference::Utf16ToUtf8);
      }
    }
  }
}

TEST_P(Utf8FastPathTest, EveryUnitRoundTripsThroughUtf8) {
  // In order, so that DBFF DC00 in the middle is a pair.
  Bytes all;
  for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) Push(all, {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)});
  ExpectSameAsReference(all, Utf8FastPath::Utf16ToUtf8, Utf8Reference::Utf16ToUtf8);
  DataBuffer utf8;
  ASSERT_TRUE(Utf8FastPath::Utf16ToUtf8(all.data(), static_cast<uint32_t>(all.size()), utf8));
  const qvtest::Converted back = qvtest::Run(qvtest::BytesOf(utf8), Utf8FastPath::Utf8ToUtf16);
  EXPECT_TRUE(back.ok);
  EXPECT_TRUE(back.bytes == all);
}

TEST_P(Utf8FastPathTest, EveryCharacterBeyondUFFFFIsOneFourByteSequence) {
  // Every character from U+10000 to U+10FFFF as its pair, one after the
  // other: the UTF-8 is each one's four bytes, and reads back as the pairs.
  Bytes pairs;
  Bytes want;
  for (char32_t value = 0x10000; value <= 0x10FFFF; ++value) {
    qvtest::AppendUtf16(value, pairs);
    qvtest::AppendUtf8(value, want);
  }
  const qvtest::Converted utf8 = qvtest::Run(pairs, Utf8FastPath::Utf16ToUtf8);
  EXPECT_TRUE(utf8.ok);
  ASSERT_TRUE(utf8.bytes == want);
  ExpectSameAsReference(pairs, Utf8FastPath::Utf16ToUtf8, Utf8Reference::Utf16ToUtf8);
  const qvtest::Converted back = qvtest::Run(want, Utf8FastPath::Utf8ToUtf16);
  EXPECT_TRUE(back.ok);
  EXPECT_TRUE(back.bytes == pairs);
  ExpectSameAsReference(want, Utf8FastPath::Utf8ToUtf16, Utf8Reference::Utf8ToUtf16);
}

QV_INSTANTIATE_FOR_VECTOR_LEVELS(Utf8FastPathTest);

}  // namespace
