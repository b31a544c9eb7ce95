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
#include "coding/Base64Kernels.h"
#include "coding/CodingTestSupport.h"
#include "coding/ContentCoding.h"
#include "core/DataBuffer.h"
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

// Our Base64 form of `length` bytes against the reference's, both appended
// to a buffer that holds something already.
testing::AssertionResult SameBase64(int32_t lineLength, const char* input, size_t length) {
  StringBuffer ours("head:"), reference("head:");
  if (!ContentCoding(lineLength).EncodeBase64(input, length, ours)) return testing::AssertionFailure() << "refused";
  ReferenceCoding(lineLength).EncodeBase64(reinterpret_cast<const uint8_t*>(input), length, reference);
  return SameText(ours, reference);
}

// DecodeBase64Ascii of `length` units (in a block of exactly their size)
// against the reference's bytes of the text `input` they stand for: the
// same bytes where the units the decoder reads (those before the first "="
// or 0) are all ASCII and the level has Base64's blocks, else false with
// nothing appended.
testing::AssertionResult SameUnitDecoding(const char16_t* units, const char* input, size_t length) {
  const char16_t* const end = std::find_if(units, units + length, [](char16_t u) { return u == '=' || u == 0; });
  const bool ascii = std::all_of(units, end, [](char16_t u) { return u < 0x80; });
  DataBuffer ours;
  ours.SetGivesUpBeyondLimit();
  const bool decoded = ContentCoding::DecodeBase64Ascii(units, length, ours);
  if (decoded != (ascii && (length == 0 || base64kernels::HasDecodingBlocks()))) {
    return testing::AssertionFailure() << (decoded ? "units decoded that should not be" : "ASCII units not decoded");
  }
  if (!decoded) {
    if (ours.Size() != 0) return testing::AssertionFailure() << "a refusal appended bytes";
    return testing::AssertionSuccess();
  }
  uint32_t referenceCount = 0;
  uint8_t* reference = ReferenceCoding::DecodeBase64(input, length, &referenceCount);
  const bool same = reference ? std::string(reinterpret_cast<const char*>(ours.Data()), ours.Size()) ==
                                    std::string(reinterpret_cast<const char*>(reference), referenceCount)
                              : ours.Size() == 0;
  QvFree(reference);
  return same ? testing::AssertionSuccess() : testing::AssertionFailure() << "the units decode to other bytes";
}

// Our decoding of `length` bytes of text against the reference's: the
// bytes, their count, the byte with an incomplete group's bits and the 0
// after it; and the same text as UTF-16 units.
testing::AssertionResult SameDecoding(const char* input, size_t length) {
  uint32_t ourCount = 0, referenceCount = 0;
  uint8_t* ours = ContentCoding::DecodeBase64(input, length, &ourCount);
  uint8_t* reference = ReferenceCoding::DecodeBase64(input, length, &referenceCount);
  const testing::AssertionResult blocks = SameBlocks(ours, ourCount, reference, referenceCount, 2);
  if (!blocks) return blocks;
  const std::unique_ptr<char16_t[]> units(new char16_t[length]);
  for (size_t i = 0; i < length; ++i) units[i] = static_cast<uint8_t>(input[i]);
  return SameUnitDecoding(units.get(), input, length);
}

// SameDecoding on a copy of `text` in a block of exactly its size.
testing::AssertionResult SameDecoding(const std::string& text) {
  const auto input = ExactCopy(text.data(), text.size());
  return SameDecoding(input.get(), text.size());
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

// The Base64 coder and both quoted-printable coders have vector kernels:
// they are checked at every vector level the machine has.
using ContentCodingDifferentialAtLevel = qvtest::VectorLevelFixture;

TEST_P(ContentCodingDifferentialAtLevel, EncodeQuotedPrintable) {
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

TEST_P(ContentCodingDifferentialAtLevel, EncodeBase64) {
  for (int32_t lineLength : {72, 76, 64, 32, 16, 10, 12, 1}) {
    SCOPED_TRACE(testing::Message() << "line length " << lineLength);
    auto check = [lineLength](const char* input, size_t length) { return SameBase64(lineLength, input, length); };
    ForEveryLength(POOL(RandomPool), check);
    ForEveryLength(POOL(EnglishPool), check);
  }
}

TEST_P(ContentCodingDifferentialAtLevel, DecodeBase64) {
  auto check = [](const char* input, size_t length) {
    return SameDecoding(input, length);
  };
  ForEveryLength(POOL(Base64Pool), check);
  ForEveryLength(POOL(NoisyBase64Pool), check);
  ForEveryLength(POOL(RandomPool), check);
  ForEveryLength(POOL(EnglishPool), check);
}

// Sizes around every block width (16, 32 and 64 characters; 12, 24 and 48
// bytes) and whole lines of them, then inputs of many lines, whose output
// the encoder writes a window of lines at a time.
TEST_P(ContentCodingDifferentialAtLevel, EncodeBase64OfLargeInputs) {
  const std::string bytes = RandomString(9, 3 * 1024 * 1024 + 2);
  for (size_t length : {size_t{100000}, size_t{1 << 20}, bytes.size()}) {
    for (int32_t lineLength : {72, 76, 64, 4000}) {
      const auto input = ExactCopy(bytes.data(), length);
      EXPECT_TRUE(SameBase64(lineLength, input.get(), length)) << length << " bytes, line length " << lineLength;
    }
  }
}

// Encoded text with white space put in at every offset: the kernels step
// over it between groups and hand a group it falls into to the plain rules.
TEST_P(ContentCodingDifferentialAtLevel, DecodeBase64WithWhiteSpaceAtEveryOffset) {
  const std::string lines = Base64Text(10, 180, 72);
  const std::string flat = Base64Text(11, 180, 100000);
  for (const std::string& text : {lines, flat.substr(0, flat.size() - 2)}) {
    for (const char* space : {"\r\n", "\n", " ", "\t", "\r", "\r\n\r\n", " \t \n"}) {
      for (size_t at = 0; at <= text.size(); ++at) {
        std::string spaced = text;
        spaced.insert(at, space);
        ASSERT_TRUE(SameDecoding(spaced)) << "after " << at << " of " << text.size() << " characters";
      }
    }
  }
}

// Bytes that end the text ("=", 0) or count outside the alphabet, in place
// of a character and put in, at every offset.
TEST_P(ContentCodingDifferentialAtLevel, DecodeBase64WithInvalidBytesAtEveryOffset) {
  const std::string text = Base64Text(12, 200, 72);
  for (char bad : {'=', '\0', '!', '-', '.', '@', '[', '`', '{', ':', ',', '*', '\x7F', '\x80', '\xFF'}) {
    for (size_t at = 0; at < text.size(); ++at) {
      std::string replaced = text, inserted = text;
      replaced[at] = bad;
      inserted.insert(at, 1, bad);
      ASSERT_TRUE(SameDecoding(replaced)) << "byte " << int{static_cast<uint8_t>(bad)} << " at " << at;
      ASSERT_TRUE(SameDecoding(inserted)) << "byte " << int{static_cast<uint8_t>(bad)} << " put in at " << at;
    }
  }
}

// Every byte value at every place of two 64-character blocks, so each
// kernel's alphabet test and values meet every byte in every lane.
TEST_P(ContentCodingDifferentialAtLevel, DecodeBase64OfEveryByteInEveryPlace) {
  const std::string text = Base64Text(13, 96, 1000).substr(0, 128);
  for (int b = 0; b < 256; ++b) {
    for (size_t at = 0; at < text.size(); ++at) {
      std::string changed = text;
      changed[at] = static_cast<char>(b);
      ASSERT_TRUE(SameDecoding(changed)) << "byte " << b << " at " << at;
    }
  }
}

// Text cut at every length, lines and all.
TEST_P(ContentCodingDifferentialAtLevel, DecodeBase64OfTruncatedText) {
  const std::string text = Base64Text(14, 400, 72);
  for (size_t length = 0; length <= text.size(); ++length) {
    ASSERT_TRUE(SameDecoding(text.substr(0, length))) << length << " of " << text.size() << " characters";
  }
}

// The decoder's kernels run over long texts: LF lines, 76-character lines,
// and one long unbroken line.
TEST_P(ContentCodingDifferentialAtLevel, DecodeBase64OfLargeTexts) {
  std::string unixLines = Base64Text(15, 300000, 76);
  unixLines.erase(std::remove(unixLines.begin(), unixLines.end(), '\r'), unixLines.end());
  for (const std::string& text : {Base64Text(16, 300000, 72), unixLines, Base64Text(17, 300000, 1 << 30)}) {
    EXPECT_TRUE(SameDecoding(text)) << text.size() << " characters";
  }
}

// Units beyond ASCII, in place of a character at every offset (a unit
// whose low byte is in the alphabet, ones that saturate to 0xFF and to 0):
// the units are left to the ANSI form, nothing decoded.
TEST_P(ContentCodingDifferentialAtLevel, DecodeBase64AsciiRefusesUnitsBeyondAscii) {
  const std::string text = Base64Text(18, 200, 72);
  std::vector<char16_t> units(text.begin(), text.end());
  for (char16_t unit : {char16_t{0x80}, char16_t{0xE9}, char16_t{0x141}, char16_t{0x2028}, char16_t{0x8041},
                        char16_t{0xFF0A}, char16_t{0xFFFF}}) {
    for (size_t at = 0; at < units.size(); ++at) {
      std::vector<char16_t> changed = units;
      changed[at] = unit;
      const std::unique_ptr<char16_t[]> exact(new char16_t[changed.size()]);
      std::copy(changed.begin(), changed.end(), exact.get());
      ASSERT_TRUE(SameUnitDecoding(exact.get(), text.data(), changed.size())) << "unit " << int{unit} << " at " << at;
    }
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
