// ContentCoding's fast paths against ReferenceCoding, the plain per-byte
// rendering of the same rules, on inputs of every length from 0 to 4096:
// windows of sample pools at offsets that shift with the length, each copied
// into a heap block of exactly its size so that AddressSanitizer reports any
// read past the count. Then round trips through both codings.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ReferenceCoding.h"
#include "SampleText.h"
#include "coding/CodingTestSupport.h"
#include "coding/ContentCoding.h"
#include "core/Memory.h"
#include "core/StringBuffer.h"
#include "support/TestSupport.h"
#include "support/VectorLevels.h"

using codingtest::Base64Of;
using codingtest::ExactCopy;
using codingtest::FromBase64;
using codingtest::FromQuotedPrintable;
using codingtest::QuotedPrintableOf;
using codingtest::Repeat;

namespace {

constexpr size_t kMaxLength = 4096;

std::string RandomString(uint32_t seed, size_t size) {
  const std::vector<uint8_t> bytes = qvtest::RandomBytes(seed, size);
  return std::string(bytes.begin(), bytes.end());
}

// Pieces drawn at random, `size` bytes of them.
std::string Assembled(uint32_t seed, const std::vector<std::string>& pieces, size_t size) {
  const std::vector<uint8_t> choices = qvtest::RandomBytes(seed, size);
  std::string out;
  for (size_t i = 0; out.size() < size; ++i) out += pieces[choices[i] % pieces.size()];
  return out;
}

const std::string& RandomPool() {
  static const std::string pool = RandomString(1, 2 * kMaxLength);
  return pool;
}

const std::string& EnglishPool() {
  static const std::string pool = qvsample::EnglishText(2, 2 * kMaxLength);
  return pool;
}

// What the quoted-printable rules single out, densely.
const std::string& QpTrapPool() {
  static const std::string pool = Assembled(
      3,
      {"From ", "From", ".", " \r\n", "\t\r\n", "\r\n", "\r", "\n", " ", "\t", "=", "\xFF" "FFFF", "\xFF", "F",
       "word", "abc def", std::string(1, '\0'), "\x7F", "\xE9"},
      2 * kMaxLength);
  return pool;
}

std::string Base64Text(uint32_t seed, size_t bytes, int32_t lineLength) {
  const std::string raw = RandomString(seed, bytes);
  StringBuffer text;
  ReferenceCoding(lineLength).EncodeBase64(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), text);
  return codingtest::Text(text);
}

const std::string& Base64Pool() {
  static const std::string pool = Base64Text(4, 7000, 72);
  return pool;
}

// Base64 as it arrives mangled: white space and characters outside the
// alphabet between the characters, and one "=" and one 0 byte late on.
const std::string& NoisyBase64Pool() {
  static const std::string pool = [] {
    const std::string clean = Base64Text(5, 7000, 76);
    const std::vector<uint8_t> noise = qvtest::RandomBytes(6, clean.size());
    static const char kInserted[] = " \t\r\n!-.{~*\x80\xC3\xFF";
    std::string noisy;
    for (size_t i = 0; i < clean.size(); ++i) {
      if (noise[i] < 40) noisy += kInserted[noise[i] % (sizeof kInserted - 1)];
      noisy += clean[i];
    }
    noisy.insert(noisy.size() * 3 / 4, 1, '=');
    noisy.insert(noisy.size() * 7 / 8, 1, '\0');
    return noisy;
  }();
  return pool;
}

// Quoted-printable as it arrives from other encoders and by hand: both
// digit cases, bad digits, the eight-digit =FFFFFFxx form, soft breaks with
// and without CR and with white space after them, bare LF, white space
// before line ends, high-bit bytes (0xBD reads as "=", 0x8A as LF, 0xA0 as
// a space, 0xC6 as "F").
const std::string& QpLikePool() {
  static const std::string pool = Assembled(
      7,
      {"word", "Text", " ", "\t", "=3D", "=E9", "=e9", "=0d", "=G7", "=4", "=FFFFFFE9", "=ffFFFFa0", "=FFFFFf41",
       "=FF", "=\r\n", "=\n", "= \t\r\n", "\r\n", "\n", "  \r\n", "\xBD" "41", "\x8A", "\xA0", "\xC6", "\xE9", "\r",
       "=", "FFFF"},
      2 * kMaxLength);
  return pool;
}

// Our encoder's own output, cut anywhere by the windows (so escapes and soft
// breaks are cut too).
const std::string& EncodedQpPool() {
  static const std::string pool = QuotedPrintableOf(RandomPool().substr(0, 3000)) +
                                  QuotedPrintableOf(EnglishPool().substr(0, 4000)) +
                                  QuotedPrintableOf(QpTrapPool().substr(0, 2000));
  return pool;
}

std::string Around(const uint8_t* bytes, size_t count, size_t at) {
  const size_t from = at > 8 ? at - 8 : 0;
  return qvtest::Hex(bytes + from, std::min<size_t>(count - std::min(from, count), 16));
}

testing::AssertionResult SameBytes(const uint8_t* ours, size_t ourCount, const uint8_t* reference,
                                   size_t referenceCount) {
  const size_t common = std::min(ourCount, referenceCount);
  const size_t at = std::mismatch(ours, ours + common, reference).first - ours;
  if (at == common && ourCount == referenceCount) return testing::AssertionSuccess();
  return testing::AssertionFailure() << ourCount << " bytes against the reference's " << referenceCount
                                     << ", first difference at " << at << ": ours " << Around(ours, ourCount, at)
                                     << ", reference " << Around(reference, referenceCount, at);
}

testing::AssertionResult SameText(const StringBuffer& ours, const StringBuffer& reference) {
  return SameBytes(reinterpret_cast<const uint8_t*>(ours.GetText()), ours.Length(),
                   reinterpret_cast<const uint8_t*>(reference.GetText()), reference.Length());
}

using Block = std::unique_ptr<uint8_t, void (*)(void*)>;

// Decoder results, compared with `extra` bytes after the counted ones.
testing::AssertionResult SameBlocks(uint8_t* ourBlock, uint32_t ourCount, uint8_t* referenceBlock,
                                    uint32_t referenceCount, size_t extra) {
  const Block ours(ourBlock, QvFree), reference(referenceBlock, QvFree);
  if (!ours || !reference) {
    if (!ours && !reference) return testing::AssertionSuccess();
    return testing::AssertionFailure() << (ours ? "a block where the reference gives none"
                                                : "no block where the reference gives one");
  }
  if (ourCount != referenceCount) return SameBytes(ours.get(), ourCount, reference.get(), referenceCount);
  return SameBytes(ours.get(), ourCount + extra, reference.get(), referenceCount + extra);
}

// Runs `check` on a window of `pool` of every length from 0 to kMaxLength;
// stops at the first failure and says which window it was.
template <class Check>
void ForEveryLength(const std::string& pool, const char* poolName, Check check) {
  ASSERT_GT(pool.size(), kMaxLength);
  for (size_t length = 0; length <= kMaxLength; ++length) {
    const size_t offset = length * 7919 % (pool.size() - kMaxLength);
    const auto input = ExactCopy(pool.data() + offset, length);
    const testing::AssertionResult result = check(input.get(), length);
    if (!result) {
      ADD_FAILURE() << poolName << ", " << length << " bytes from offset " << offset << ": " << result.message();
      return;
    }
  }
}

#define POOL(name) name(), #name

}  // namespace

TEST(ContentCodingDifferential, EncodeBase64) {
  for (int32_t lineLength : {72, 76, 10, 12, 1}) {
    SCOPED_TRACE(testing::Message() << "line length " << lineLength);
    auto check = [lineLength](const char* input, size_t length) {
      StringBuffer ours("head:"), reference("head:");
      if (!ContentCoding(lineLength).EncodeBase64(input, length, ours)) return testing::AssertionFailure() << "refused";
      ReferenceCoding(lineLength).EncodeBase64(reinterpret_cast<const uint8_t*>(input), length, reference);
      return SameText(ours, reference);
    };
    ForEveryLength(POOL(RandomPool), check);
    ForEveryLength(POOL(EnglishPool), check);
  }
}

TEST(ContentCodingDifferential, DecodeBase64) {
  auto check = [](const char* input, size_t length) {
    uint32_t ourCount = 0, referenceCount = 0;
    uint8_t* ours = ContentCoding::DecodeBase64(input, length, &ourCount);
    uint8_t* reference = ReferenceCoding::DecodeBase64(input, length, &referenceCount);
    // Also the byte with an incomplete group's bits and the 0 after it.
    return SameBlocks(ours, ourCount, reference, referenceCount, 2);
  };
  ForEveryLength(POOL(Base64Pool), check);
  ForEveryLength(POOL(NoisyBase64Pool), check);
  ForEveryLength(POOL(RandomPool), check);
  ForEveryLength(POOL(EnglishPool), check);
}

TEST(ContentCodingDifferential, EncodeQuotedPrintable) {
  for (int32_t lineLength : {72, 5, 1}) {
    SCOPED_TRACE(testing::Message() << "line length " << lineLength);
    auto check = [lineLength](const char* input, size_t length) {
      StringBuffer ours("head:"), reference("head:");
      if (!ContentCoding(lineLength).EncodeQuotedPrintable(input, length, ours)) {
        return testing::AssertionFailure() << "refused";
      }
      ReferenceCoding(lineLength).EncodeQuotedPrintable(reinterpret_cast<const uint8_t*>(input), length, reference);
      return SameText(ours, reference);
    };
    ForEveryLength(POOL(RandomPool), check);
    ForEveryLength(POOL(EnglishPool), check);
    ForEveryLength(POOL(QpTrapPool), check);
  }
}

// The decoder's block copy is a vector kernel: it is checked at every
// vector level the machine has.
using ContentCodingDifferentialAtLevel = qvtest::VectorLevelFixture;

TEST_P(ContentCodingDifferentialAtLevel, DecodeQuotedPrintable) {
  auto check = [](const char* input, size_t length) {
    uint32_t ourCount = 0, referenceCount = 0;
    uint8_t* ours = ContentCoding::DecodeQuotedPrintable(input, length, &ourCount);
    uint8_t* reference = ReferenceCoding::DecodeQuotedPrintable(input, length, &referenceCount);
    return SameBlocks(ours, ourCount, reference, referenceCount, 1);  // and the terminating 0
  };
  ForEveryLength(POOL(QpLikePool), check);
  ForEveryLength(POOL(EncodedQpPool), check);
  ForEveryLength(POOL(QpTrapPool), check);
  ForEveryLength(POOL(RandomPool), check);
  ForEveryLength(POOL(EnglishPool), check);
}

// The decoder drops trailing white space from output it collects in a
// local area; lines, and runs of white space, longer than that area must
// come out as short ones do.
TEST_P(ContentCodingDifferentialAtLevel, DecodeQuotedPrintableWithLongLines) {
  const std::string spaces(40000, ' '), blanks = Repeat(" \t\xA0", 15000);
  const std::string longLine = Repeat(EnglishPool().substr(0, 3000) + "=E9=\r\n", 12);
  const std::string texts[] = {
      spaces + "x" + spaces + "\ny" + spaces,
      "a" + blanks + "\r\nb" + blanks + "=" + blanks + "\r\nc",
      longLine,
      longLine + spaces + "\n" + longLine,
      QuotedPrintableOf(RandomString(8, 50000), 100000),
  };
  for (const std::string& text : texts) {
    const auto input = ExactCopy(text.data(), text.size());
    uint32_t ourCount = 0, referenceCount = 0;
    uint8_t* ours = ContentCoding::DecodeQuotedPrintable(input.get(), text.size(), &ourCount);
    uint8_t* reference = ReferenceCoding::DecodeQuotedPrintable(input.get(), text.size(), &referenceCount);
    EXPECT_TRUE(SameBlocks(ours, ourCount, reference, referenceCount, 1)) << text.size() << " bytes";
  }
}

QV_INSTANTIATE_FOR_VECTOR_LEVELS(ContentCodingDifferentialAtLevel);

TEST(ContentCodingRoundTrip, EveryByteValue) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (int32_t lineLength : {72, 76, 10, 12}) {
    EXPECT_EQ(FromBase64(Base64Of(all, lineLength)), all) << "line length " << lineLength;
    EXPECT_EQ(FromQuotedPrintable(QuotedPrintableOf(all, lineLength)), all) << "line length " << lineLength;
  }
  // Alone, inside a line, at a line's start and before its end.
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    for (const std::string& bytes : {byte, "a" + byte + "b", "a\r\n" + byte + "b", "a" + byte + "\r\n"}) {
      EXPECT_EQ(FromBase64(Base64Of(bytes)), bytes) << "byte " << b;
      EXPECT_EQ(FromQuotedPrintable(QuotedPrintableOf(bytes)), bytes) << "byte " << b;
    }
  }
}

TEST(ContentCodingRoundTrip, BuffersOfEveryLength) {
  ForEveryLength(POOL(RandomPool), [](const char* input, size_t length) {
    const std::string bytes(input, length);
    for (int32_t lineLength : {72, 76, 10, 12}) {
      if (FromBase64(Base64Of(bytes, lineLength)).value_or("") != bytes) {
        return testing::AssertionFailure() << "line length " << lineLength;
      }
    }
    return testing::AssertionSuccess();
  });
  auto quotedPrintable = [](const char* input, size_t length) {
    const std::string bytes(input, length);
    return testing::AssertionResult(length == 0 || FromQuotedPrintable(QuotedPrintableOf(bytes)) == bytes);
  };
  ForEveryLength(POOL(RandomPool), quotedPrintable);
  ForEveryLength(POOL(EnglishPool), quotedPrintable);
  ForEveryLength(POOL(QpTrapPool), quotedPrintable);
}
