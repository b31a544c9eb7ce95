// qvconv's conversion in pieces against the whole-input conversion (every
// stage's losses counted, as qvconv counts them): for
// every route it streams, every input and every piece size from the
// smallest up, the bytes written and the result must be Convert's on the
// whole input, so that the cuts fall at every position of the multi-byte
// sequences, of invalid ones and of the byte-order marks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "StreamConvert.h"
#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Outcome {
  StreamResult result;
  Bytes bytes;
};

Outcome Whole(uint32_t from, uint32_t to, const Bytes& input) {
  DataBuffer out;
  const EncodingConvert convert(EncodingConvert::Losses::kEveryStage);
  const bool lossless = convert.Convert(from, to, input.data(), static_cast<uint32_t>(input.size()), out);
  return {lossless ? StreamResult::kLossless : StreamResult::kLossy, Bytes(out.Data(), out.Data() + out.Size())};
}

// The reader hands out at most `grain` bytes per call, as a pipe may.
Outcome Streamed(uint32_t from, uint32_t to, const Bytes& input, size_t pieceBytes, size_t grain = SIZE_MAX) {
  size_t at = 0;
  Outcome outcome{StreamResult::kLossless, {}};
  const auto read = [&](uint8_t* into, size_t room, size_t& got) {
    got = 0;
    while (got < room && at < input.size()) {
      const size_t step = std::min({room - got, input.size() - at, grain});
      std::memcpy(into + got, input.data() + at, step);
      got += step;
      at += step;
    }
    return true;
  };
  const auto write = [&](const uint8_t* bytes, size_t length) {
    outcome.bytes.insert(outcome.bytes.end(), bytes, bytes + length);
    return true;
  };
  outcome.result = StreamConvert(from, to, read, write, pieceBytes);
  return outcome;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Repeat(const Bytes& part, int times) {
  Bytes all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Bytes drawn from `alphabet` by a fixed generator: leads, trails and
// bytes that are neither, side by side in every order.
Bytes Scrambled(const Bytes& alphabet, size_t length, uint32_t seed) {
  Bytes bytes;
  for (size_t i = 0; i < length; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes.push_back(alphabet[(seed >> 16) % alphabet.size()]);
  }
  return bytes;
}

struct Case {
  const char* name;
  uint32_t from;
  std::vector<uint32_t> targets;
  std::vector<Bytes> inputs;
};

std::vector<Case> Cases() {
  // UTF-8: two-, three- and four-byte characters, a stray continuation,
  // a sequence cut short, overlong and surrogate forms, a five-byte lead,
  // FF, and a mark in the middle (text, not a mark).
  const Bytes utf8 = {0x41, 0xC3, 0xA9, 0xE3, 0x81, 0x82, 0xF0, 0x9F, 0x98, 0x80, 0x80, 0xE3, 0x81, 0x41,
                      0xC0, 0x80, 0xED, 0xA0, 0x80, 0xF8, 0x88, 0x80, 0x80, 0x80, 0xFF, 0xEF, 0xBB, 0xBF};
  const Bytes utf8Mark = {0xEF, 0xBB, 0xBF};
  // UTF-16LE units: a pair, a lone high before a letter, a lone low, both
  // marks as text; then the same big-endian.
  const Bytes utf16 = {0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xD8, 0x42, 0x00, 0x00, 0xDC,
                       0xFF, 0xFE, 0xFE, 0xFF, 0x42, 0x30, 0x3D, 0xD8, 0x3D, 0xD8, 0x00, 0xDE};
  Bytes utf16be = utf16;
  for (size_t i = 0; i + 1 < utf16be.size(); i += 2) std::swap(utf16be[i], utf16be[i + 1]);
  const Bytes le = {0xFF, 0xFE};
  const Bytes be = {0xFE, 0xFF};
  const Bytes odd = {0x41};
  // UTF-32LE: a letter, a supplementary character, a surrogate, a value
  // past U+10FFFF.
  const Bytes utf32 = {0x41, 0, 0, 0, 0x00, 0xF6, 0x01, 0, 0x00, 0xD8, 0, 0, 0x00, 0x00, 0x11, 0};
  const std::vector<uint32_t> unicodeTargets = {65001, 1200, 1201, 1252, 932};
  const Bytes dbcsAlphabet = {0x30, 0x39, 0x40, 0x41, 0x7F, 0x80, 0x81, 0x82, 0x8E, 0x8F, 0x9F,
                              0xA0, 0xA1, 0xA4, 0xB0, 0xE0, 0xEF, 0xFC, 0xFE, 0xFF, 0x00};
  std::vector<Bytes> dbcs;
  for (uint32_t seed = 1; seed <= 4; ++seed) dbcs.push_back(Scrambled(dbcsAlphabet, 90, seed));
  const std::vector<uint32_t> tableTargets = {65001, 1200, 1201, 932};
  return {
      {"utf8", 65001, {1200, 1201, 1252, 932, 65001},
       {Repeat(utf8, 3), Concat({utf8Mark, Repeat(utf8, 3)}), Concat({utf8Mark, Repeat(utf8, 2), {0xE3, 0x81}}),
        utf8Mark, Scrambled({0x41, 0x80, 0xBF, 0xC3, 0xE3, 0xEF, 0xBB, 0xF0, 0xF8}, 120, 7)}},
      {"utf16le", 1200, unicodeTargets,
       {Repeat(utf16, 3), Concat({le, Repeat(utf16, 3)}), Concat({be, Repeat(utf16be, 3), odd}),
        Concat({Repeat(utf16, 3), odd}), be}},
      {"utf16be", 1201, {65001, 1200, 1201, 1252},
       {Repeat(utf16be, 3), Concat({be, Repeat(utf16be, 3), odd}), Concat({le, Repeat(utf16, 3), odd}),
        Concat({le, Repeat(utf16, 3)})}},
      {"utf32", 65005, {65001, 1200, 1252}, {Repeat(utf32, 5), Concat({Repeat(utf32, 5), {0x41, 0}})}},
      {"windows1252", 1252, {65001, 1200, 932}, {Scrambled({0x41, 0x81, 0xE9, 0x80, 0x00}, 60, 3)}},
      {"shift_jis", 932, tableTargets, dbcs},
      {"gbk", 936, tableTargets, dbcs},
      {"uhc", 949, tableTargets, dbcs},
      {"big5", 950, tableTargets, dbcs},
      {"euc_jp", 51932, tableTargets, dbcs},  // three-byte characters after 8F
  };
}

TEST(StreamConvertTest, EveryCutGivesTheWholeInputsBytesAndResult) {
  for (const Case& c : Cases()) {
    for (uint32_t to : c.targets) {
      ASSERT_TRUE(CanStream(c.from, to)) << c.from << " -> " << to;
      for (size_t n = 0; n < c.inputs.size(); ++n) {
        const Bytes& input = c.inputs[n];
        const Outcome whole = Whole(c.from, to, input);
        for (size_t piece = kSmallestPieceBytes; piece <= input.size() + 1; ++piece) {
          const Outcome streamed = Streamed(c.from, to, input, piece);
          ASSERT_EQ(streamed.result, whole.result) << c.name << " -> " << to << " input " << n << " piece " << piece;
          ASSERT_EQ(streamed.bytes, whole.bytes) << c.name << " -> " << to << " input " << n << " piece " << piece;
        }
      }
    }
  }
}

// A loss in any piece, the last included, is the result of the whole.
TEST(StreamConvertTest, ALossInAnyPieceIsReported) {
  Bytes input(200, 0x41);
  for (size_t at : {size_t{0}, size_t{100}, input.size() - 1}) {
    Bytes lossy = input;
    lossy[at] = 0x81;  // unmapped in 1252
    EXPECT_EQ(Streamed(1252, 1200, lossy, kSmallestPieceBytes).result, StreamResult::kLossy) << at;
  }
  EXPECT_EQ(Streamed(1252, 1200, input, kSmallestPieceBytes).result, StreamResult::kLossless);
}

// A reader that hands out a few bytes at a time still fills whole pieces.
TEST(StreamConvertTest, ShortReadsAreNotTheEnd) {
  const Bytes input = Scrambled({0x41, 0x82, 0xA0, 0x9F, 0xE0}, 300, 11);
  const Outcome whole = Whole(932, 65001, input);
  for (size_t grain : {size_t{1}, size_t{3}, size_t{7}}) {
    const Outcome streamed = Streamed(932, 65001, input, 32, grain);
    EXPECT_EQ(streamed.bytes, whole.bytes) << grain;
    EXPECT_EQ(streamed.result, whole.result) << grain;
  }
}

TEST(StreamConvertTest, ReadAndWriteFailuresAreReported) {
  const auto failingRead = [](uint8_t*, size_t, size_t& got) {
    got = 0;
    return false;
  };
  const auto discard = [](const uint8_t*, size_t) { return true; };
  EXPECT_EQ(StreamConvert(1252, 65001, failingRead, discard), StreamResult::kReadFailed);
  const Bytes input(100, 0x41);
  size_t at = 0;
  const auto read = [&](uint8_t* into, size_t room, size_t& got) {
    got = std::min(room, input.size() - at);
    std::memcpy(into, input.data() + at, got);
    at += got;
    return true;
  };
  const auto failingWrite = [](const uint8_t*, size_t) { return false; };
  EXPECT_EQ(StreamConvert(1252, 65001, read, failingWrite), StreamResult::kWriteFailed);
}

TEST(StreamConvertTest, StatefulCodePagesAndUtf32TargetsAreNotStreamed) {
  for (uint32_t page : {65000u, 50220u, 50221u, 50222u, 50225u}) {
    EXPECT_FALSE(CanStream(page, 65001)) << page;
    EXPECT_FALSE(CanStream(65001, page)) << page;
    EXPECT_TRUE(CanStream(page, page)) << page;  // equal pages copy the bytes
  }
  EXPECT_FALSE(CanStream(65001, 65005));
  EXPECT_FALSE(CanStream(1200, 65006));
  EXPECT_TRUE(CanStream(65005, 65001));
}

}  // namespace
