// The fixed Base64 and quoted-printable forms, case by case: stored texts
// depend on every byte of them. Differential and exhaustive checks are in
// ContentCodingDifferentialTest.cpp.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "coding/ContentCoding.h"
#include "coding/CodingTestSupport.h"
#include "core/DataBuffer.h"
#include "core/Memory.h"
#include "core/StringBuffer.h"

using namespace std::string_literals;
using codingtest::Base64Of;
using codingtest::ExactCopy;
using codingtest::FromBase64;
using codingtest::FromQuotedPrintable;
using codingtest::QuotedPrintableOf;
using codingtest::Repeat;
using codingtest::Text;

namespace {

// 54 bytes make 18 groups of 4 characters, 72 in all, which is exactly what fills a line of the
// default length. One more input byte therefore has to start a second line.
const std::string kLine72 = Repeat("YWFh", 18);  // Base64 of 54 'a'

// Expected texts are written out in full, not computed, so a changed byte in the encoder shows up.
// `lineLength` comes last and has a default so that a row can omit it. Rows containing a 0 byte
// need the `s` suffix, because a plain literal converted to std::string stops at its first 0.
struct EncodeCase {
  const char* why;
  std::string bytes;
  std::string text;
  int32_t lineLength = ContentCoding::kDefaultLineLength;
};

// An empty string and nullopt are different results here: Base64 "=YWJj" yields a block with a
// count of 0, while a quoted-printable text that starts with a 0 byte yields a null pointer.
struct DecodeCase {
  const char* why;
  std::string text;
  std::optional<std::string> bytes;  // nullopt: no block
};

}  // namespace

// The line length is tested after whole groups only, so a limit between multiples of 4 is
// overshot: with 10, the counts run 4, 8, 12 and the break comes at 12. Non-empty output also gets
// a closing CR LF of its own. That is why 54 bytes at the default length end in two breaks: one
// for the full line, one for the end. A padded group goes straight to the closing break, even at a
// line length of 1.
TEST(ContentCodingBase64, EncodesTheFixedForm) {
  const EncodeCase cases[] = {
      {"nothing for nothing", "", ""},
      {"one byte pads with ==", "a", "YQ==\r\n"},
      {"two bytes pad with =", "ab", "YWI=\r\n"},
      {"a whole group", "abc", "YWJj\r\n"},
      {"every bit position", "\xFF\x00\x80\x7F\x01\xFE"s, "/wCAfwH+\r\n"},
      {"a full line ends in an empty line", Repeat("a", 54), kLine72 + "\r\n\r\n"},
      {"padding never breaks a line", Repeat("a", 55), kLine72 + "\r\nYQ==\r\n"},
      {"lines of 10 hold 12", Repeat("a", 10), "YWFhYWFhYWFh\r\nYQ==\r\n", 10},
      {"lines of 12 hold 12", Repeat("a", 12), "YWFhYWFhYWFh\r\nYWFh\r\n", 12},
      {"lines of 76 hold 76", Repeat("a", 58), Repeat("YWFh", 19) + "\r\nYQ==\r\n", 76},
      {"lines of 5 hold 8", Repeat("a", 9), "YWFhYWFh\r\nYWFh\r\n", 5},
      {"lengths up to 4 break after every group", "abcabc", "YWJj\r\nYWJj\r\n\r\n", 4},
      {"as does 1", "abcab", "YWJj\r\nYWI=\r\n", 1},
      {"a length of 0 is reached at once", "abc", "YWJj\r\n\r\n", 0},
      {"so is a negative one", "abc", "YWJj\r\n\r\n", -7},
  };
  for (const auto& c : cases) EXPECT_EQ(Base64Of(c.bytes, c.lineLength), c.text) << c.why;
}

TEST(ContentCodingBase64, AppendsToWhatTheBufferHolds) {
  StringBuffer out("head:");
  EXPECT_TRUE(ContentCoding().EncodeBase64("abc", 3, out));
  EXPECT_EQ(Text(out), "head:YWJj\r\n");
}

// The values outside the alphabet follow from the bit arithmetic. In "YW!j" the values are 24, 22,
// 62, 35, which pack to 0x61, 0x6F, 0xA3. In "YW-j" the 127 has seven bits, and its top ones run
// into the neighbouring byte: 0x60 | (127 >> 2) is 0x7F. As the first of a group, 127 << 2 | 1 is
// 0x1FD, cut to 0xFD.
TEST(ContentCodingBase64, DecodesByTheFixedRules) {
  const DecodeCase cases[] = {
      {"a group and its line break", "YWJj\r\n", "abc"},
      {"white space anywhere is skipped", "Y\tW J\r\nj", "abc"},
      {"padding", "YQ==", "a"},
      {"no padding needed", "YQ", "a"},
      {"an incomplete byte is not counted", "Y", ""},
      {"the first = ends the text", "YQ==YWJj", "a"},
      {"so does a 0 byte", "YWJj\0YWJj"s, "abc"},
      {"= at once: a block, no bytes", "=YWJj", ""},
      {"below + counts 62, as + does", "YW!j", "\x61\x6F\xA3"},
      {"high bytes count 62", "YW\xC1j", "\x61\x6F\xA3"},
      {"others from + to z count 127", "YW-j", "\x61\x7F\xE3"},
      {"127 as the first of a group keeps only 8 bits", "-WJj", "\xFD\x62\x63"},
  };
  for (const auto& c : cases) EXPECT_EQ(FromBase64(c.text), c.bytes) << c.why;
}

// A group cut after n characters gives n - 1 counted bytes, and the bits left over go into the
// byte behind them. For "YWJjYWJ" the last J is 9, whose low two bits shifted up by 6 give 0x40.
// Reading `block[count + 1]` below relies on the block having at least two bytes beyond the count,
// even when the count is 0.
TEST(ContentCodingBase64, DecodedBlockHoldsThePartialByteThenZero) {
  struct {
    std::string text;
    uint32_t count;
    // The leftover bits, already shifted to the top of their byte; 0 when the text ends on a whole
    // group.
    uint8_t partial;
  } const cases[] = {{"Y", 0, 0x60}, {"YWJj", 3, 0}, {"YWJjY", 3, 0x60}, {"YWJjYW", 4, 0x60}, {"YWJjYWJ", 5, 0x40}};
  for (const auto& c : cases) {
    const auto text = ExactCopy(c.text.data(), c.text.size());
    uint32_t count = 0;
    uint8_t* block = ContentCoding::DecodeBase64(text.get(), c.text.size(), &count);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(count, c.count) << c.text;
    EXPECT_EQ(block[count], c.partial) << c.text;
    EXPECT_EQ(block[count + 1], 0) << c.text;
    QvFree(block);
  }
}

TEST(ContentCodingBase64, NoBlockWithoutTextOrCount) {
  // A stale non-zero count, so that the check for 0 proves the decoder wrote it even though it
  // returned no block. It has to be set again before the next call, which would otherwise find the
  // 0 left by this one.
  uint32_t count = 9;
  EXPECT_EQ(ContentCoding::DecodeBase64(nullptr, 4, &count), nullptr);
  EXPECT_EQ(count, 0u);
  count = 9;
  EXPECT_EQ(ContentCoding::DecodeBase64("YWJj", 0, &count), nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(ContentCoding::DecodeBase64("YWJj", 4, nullptr), nullptr);
}

// The expected figures fit q = (5n + 10) / 3 and a size of q + 2q / lineLength + 3, with both
// divisions rounding down. For 3 bytes at length 1, q is 8 and the size 8 + 16 + 3 = 27. For no
// bytes at the default length, q is 3, 6 / 72 is 0, and the size is 6.
TEST(ContentCodingBase64, EstimateFollowsTheFormula) {
  EXPECT_EQ(ContentCoding().EstimateBase64Size(0), 6u);
  EXPECT_EQ(ContentCoding().EstimateBase64Size(54), 98u);  // q = 93, 186 / 72 = 2
  EXPECT_EQ(ContentCoding(1).EstimateBase64Size(3), 27u);
  EXPECT_EQ(ContentCoding(0).EstimateBase64Size(3), 27u) << "a line length of 0 estimates as 1";
  EXPECT_EQ(ContentCoding(-4).EstimateBase64Size(3), 27u);
}

// The comparison is strict: at least one character must be left over, even for an empty input.
// Lengths up to 4 are the densest case, with a break after each group, and the two INT32 extremes
// would expose overflow in the line arithmetic. 700 bytes cover each remainder modulo 3 and
// several full lines at 72 and 76.
TEST(ContentCodingBase64, EstimateAlwaysExceedsWhatIsWritten) {
  const int32_t lineLengths[] = {INT32_MIN, -5, 0, 1, 2, 3, 4, 5, 7, 10, 12, 72, 76, INT32_MAX};
  const std::string bytes = Repeat("\xFF", 700);
  for (int32_t lineLength : lineLengths) {
    const ContentCoding coding(lineLength);
    for (size_t n = 0; n <= bytes.size(); ++n) {
      StringBuffer out;
      ASSERT_TRUE(coding.EncodeBase64(bytes.data(), n, out));
      ASSERT_LT(out.Length(), coding.EstimateBase64Size(n)) << "line length " << lineLength << ", " << n << " bytes";
    }
  }
}

// 5n for the largest block no longer fits 32 bits, so the sum has to be done in 64. Up to 2^60
// bytes the formula is applied exactly; one byte more gives UINT64_MAX. Without that cut-off 5n
// would wrap for the largest counts, and a huge input could get a small estimate.
TEST(ContentCodingBase64, EstimateDoesNotWrap) {
  const ContentCoding coding(1);
  EXPECT_EQ(coding.EstimateBase64Size(kQvMaxBlock), (5 * kQvMaxBlock + 10) / 3 * 3 + 3);
  EXPECT_EQ(coding.EstimateBase64Size(uint64_t{1} << 60), ((uint64_t{5} << 60) + 10) / 3 * 3 + 3);
  EXPECT_EQ(coding.EstimateBase64Size((uint64_t{1} << 60) + 1), UINT64_MAX);
  EXPECT_EQ(coding.EstimateBase64Size(UINT64_MAX), UINT64_MAX);
}

// The soft break is decided after a character or escape has been written: if the line has reached
// the limit and no CR LF follows, "=" CR LF goes out, even at the end of the text. So 71 letters
// and an escape give 74 characters before the break. Line starts count after soft breaks too,
// which is why a full stop or "From " there is escaped. With a limit of 0 a fresh, empty line has
// already reached it.
TEST(ContentCodingQuotedPrintable, EncodesTheFixedForm) {
  const std::string a71 = Repeat("a", 71), a72 = Repeat("a", 72);
  const EncodeCase cases[] = {
      {"nothing for nothing", "", ""},
      {"From at the start of the text", "From here", "=46rom here"},
      {"From at the start of a line", "a\r\nFrom b", "a\r\n=46rom b"},
      {"From needs its space", "From", "From"},
      {"From inside a line stays", "a From b", "a From b"},
      {"a line of a full stop", "a\r\n.\r\nb", "a\r\n=2E\r\nb"},
      {"a full stop inside a line stays", "a.b", "a.b"},
      {"a space between letters stays", "a b", "a b"},
      {"a space before CR LF", "a \r\nb", "a=20\r\nb"},
      {"a tab before CR LF", "a\t\r\nb", "a=09\r\nb"},
      {"a space at the end", "a ", "a=20"},
      {"a tab at the end", "a\t", "a=09"},
      {"a space before a lone CR stays", "a \rb", "a =0Db"},
      {"a lone LF", "a\nb", "a=0Ab"},
      {"a lone CR", "\r", "=0D"},
      {"a high byte", "\xE9", "=E9"},
      {"the equals sign", "=", "=3D"},
      {"DEL", "\x7F", "=7F"},
      {"a 0 byte", "\0"s, "=00"},
      {"printable ends", "!~<>", "!~<>"},
      {"a soft break after the 72nd character, also at the end", a72, a72 + "=\r\n"},
      {"an escape may take a line to 74", a71 + "\xE9", a71 + "=E9=\r\n"},
      {"no soft break before a hard one", a72 + "\r\nb", a72 + "\r\nb"},
      {"the next line starts afresh", Repeat("a", 73), a72 + "=\r\na"},
      {"a full stop after a soft break", a72 + ".", a72 + "=\r\n=2E"},
      {"From after a soft break", a72 + "From x", a72 + "=\r\n=46rom x"},
      {"lines of 76", Repeat("a", 77), Repeat("a", 76) + "=\r\na", 76},
      {"lines of 1 break after every character", "ab", "a=\r\nb=\r\n", 1},
      {"but not before CR LF", "a\r\nb", "a\r\nb=\r\n", 1},
      {"a length of 0 is reached even at a line's start", "a\r\n", "a\r\n=\r\n", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(QuotedPrintableOf(c.bytes, c.lineLength), c.text) << c.why;
}

// Copying "FFFF" after the escape =FF made "=FFFFFF" plus two digits, which
// the decoder reads as one escape: five bytes came back as one.
TEST(ContentCodingQuotedPrintable, FourFAfterAnFFByteSurviveTheRoundTrip) {
  // The decoder's long form needs four upper-case F after the first two, so escaping one F is
  // enough to break the run, and three F or lower-case ones can stay. The literals are split after
  // \xFF because a hex escape in C++ would otherwise swallow the F characters that follow.
  const EncodeCase cases[] = {
      {"the first F is escaped", "\xFF" "FFFF", "=FF=46FFF"},
      {"also inside a line", "a\xFF" "FFFFx", "a=FF=46FFFx"},
      {"three F are safe as they are", "\xFF" "FFF", "=FFFFF"},
      {"lower case is safe", "\xFF" "ffff", "=FFffff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuotedPrintableOf(c.bytes), c.text) << c.why;
    // Decodes the expected text, not the encoder's output, so a failure here points at the decoder
    // alone.
    EXPECT_EQ(FromQuotedPrintable(c.text), c.bytes) << c.why;
  }
}

// The order of steps explains most rows. The high bit goes first, so 0xA0 acts as a space and 0xBD
// as "=". Trailing white space is dropped next, and only then does a final "=" count as a soft
// break. An "=" used up as the second digit of an escape is no longer one: "a=4=" gives 0x40 and a
// real line break. Six F select the long form even when its last two digits are missing, so
// "=FFFFFF" is a single 0 byte, not 0xFF.
TEST(ContentCodingQuotedPrintable, DecodesByTheFixedRules) {
  const DecodeCase cases[] = {
      {"an escaped equals sign", "a=3Db", "a=b"},
      {"a soft break joins lines", "ab=\r\ncd", "abcd"},
      {"also before a bare LF", "ab=\ncd", "abcd"},
      {"white space after the = is dropped first", "ab= \t\r\ncd", "abcd"},
      {"a soft break on the last line", "a=", "a"},
      {"a bare LF comes out as CR LF", "ab\ncd", "ab\r\ncd"},
      {"CR LF stays", "ab\r\ncd\r\n", "ab\r\ncd\r\n"},
      {"empty lines", "\n\n", "\r\n\r\n"},
      {"trailing white space is dropped", "ab \t \r\ncd  ", "ab\r\ncd"},
      {"a CR inside a line stays", "a\rb", "a\rb"},
      {"lower-case digits", "=e9", "\xE9"},
      {"eight digits whose first six are F", "=FFFFFFE9", "\xE9"},
      {"the first two F in either case", "=ffFFFFe9", "\xE9"},
      {"the next four only in upper case", "=FFffffE9", "\xFF" "ffffE9"},
      {"digits past the line count as 0", "=FFFFFF", "\0"s},
      {"so does a missing last digit", "=FFFFFFE", "\xE0"},
      {"a missing second digit", "=4", "\x40"},
      {"a missing second digit before a line break", "=4\r\nb", "\x40\r\nb"},
      {"non-digits count as 0", "=GH", "\0"s},
      {"the final = taken as a digit is no soft break", "a=4=\n", "a\x40\r\n"},
      {"raw bytes lose their high bit", "\xE9", "\x69"},
      {"so 0xA0 is trailing white space", "a\xA0\r\n", "a\r\n"},
      {"and 0xBD an equals sign", "\xBD" "3D", "="},
      {"a lone =: a block, no bytes", "=", ""},
      {"the text ends at its first 0 byte", "ab\0cd"s, "ab"},
      {"empty before its first 0 byte: no block", "\0ab"s, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FromQuotedPrintable(c.text), c.bytes) << c.why;
}

TEST(ContentCodingQuotedPrintable, NoBlockWithoutTextOrCount) {
  uint32_t count = 9;
  EXPECT_EQ(ContentCoding::DecodeQuotedPrintable(nullptr, 3, &count), nullptr);
  EXPECT_EQ(count, 0u);
  count = 9;
  EXPECT_EQ(ContentCoding::DecodeQuotedPrintable("abc", 0, &count), nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(ContentCoding::DecodeQuotedPrintable("abc", 3, nullptr), nullptr);
}

// A count of 0 succeeds whatever the pointer is and appends nothing, not even the closing line
// break of Base64. A null pointer with a count fails. Both leave the buffer's text as it was.
TEST(ContentCodingEncoders, NullAndEmptyInputs) {
  const ContentCoding coding;
  StringBuffer out("kept");
  EXPECT_TRUE(coding.EncodeBase64(nullptr, 0, out));
  EXPECT_TRUE(coding.EncodeQuotedPrintable(nullptr, 0, out));
  EXPECT_TRUE(coding.EncodeQuotedPrintable("x", 0, out));
  EXPECT_FALSE(coding.EncodeBase64(nullptr, 3, out)) << "nothing to read is no success";
  EXPECT_FALSE(coding.EncodeQuotedPrintable(nullptr, 3, out));
  EXPECT_EQ(Text(out), "kept");
}

// The counts below claim far more than the 16 bytes there are: a coder that
// read anything before refusing would be reported by AddressSanitizer.
TEST(ContentCodingLimits, InputsOf2GiBOrMoreAreRefusedBeforeAnyRead) {
  const auto small = ExactCopy("YWJjYWJjYWJjYWJj", 16);
  const ContentCoding coding;
  // The first count is just past the limit. 2^40 has only zeros in its low 32 bits, so a count
  // narrowed to 32 bits would pass for an empty input. UINT64_MAX wraps as soon as anything is
  // added to it.
  for (uint64_t count : {kQvMaxBlock + 1, uint64_t{1} << 40, UINT64_MAX}) {
    StringBuffer out("kept");
    EXPECT_FALSE(coding.EncodeBase64(small.get(), count, out)) << count;
    EXPECT_FALSE(coding.EncodeQuotedPrintable(small.get(), count, out)) << count;
    EXPECT_EQ(Text(out), "kept");
    uint32_t decoded = 9;
    EXPECT_EQ(ContentCoding::DecodeBase64(small.get(), count, &decoded), nullptr) << count;
    EXPECT_EQ(decoded, 0u);
    decoded = 9;
    EXPECT_EQ(ContentCoding::DecodeQuotedPrintable(small.get(), count, &decoded), nullptr) << count;
    EXPECT_EQ(decoded, 0u);
  }
}

// Both counts pass the limit on input size, so the refusal has to come from the size of the
// output. For Base64, 1,700,000,000 bytes need about 2,267,000,000 characters even without line
// breaks, which is above 2^31.
TEST(ContentCodingLimits, OutputsBeyondTheBlockLimitAreRefusedBeforeAnyRead) {
  const auto small = ExactCopy("abcdefghijklmnop", 16);
  const ContentCoding coding;
  StringBuffer out("kept");
  // Under 2 GiB of input, but its Base64 form (reserved first) is not.
  EXPECT_FALSE(coding.EncodeBase64(small.get(), 1'700'000'000, out));
  // The reservation of the input's size plus the buffer's slack passes it.
  EXPECT_FALSE(coding.EncodeQuotedPrintable(small.get(), kQvMaxBlock - 100, out));
  EXPECT_EQ(Text(out), "kept");
}

// The forms that decode into a buffer an owner keeps: the block forms'
// bytes behind what the buffer holds, in its own block when that has the
// room (a block used again is the point of them).
TEST(ContentCodingIntoBuffer, AppendsTheBlockFormsBytesInTheBuffersBlock) {
  using IntoBuffer = bool (*)(const char*, uint64_t, DataBuffer&);
  // The two function pointer types pick the overload: the same name, such as
  // ContentCoding::DecodeBase64, resolves to the buffer form for `decode` and to the block form
  // for `block`. Each row must name the same coding twice, since the block form supplies the
  // expected bytes.
  const struct Case {
    const char* why;
    IntoBuffer decode;
    codingtest::Decoder block;
    std::string text;
  } cases[] = {
      {"Base64 with line breaks", ContentCoding::DecodeBase64, ContentCoding::DecodeBase64,
       Base64Of(Repeat("any bytes \x01\xFF", 40))},
      {"Base64 with an incomplete group", ContentCoding::DecodeBase64, ContentCoding::DecodeBase64, "YWJjZA"},
      {"Base64 that ends at once", ContentCoding::DecodeBase64, ContentCoding::DecodeBase64, "=YWJj"},
      {"quoted-printable", ContentCoding::DecodeQuotedPrintable, ContentCoding::DecodeQuotedPrintable,
       QuotedPrintableOf(Repeat("caf\xE9 = bar \r\n", 40))},
      {"quoted-printable with LF line ends", ContentCoding::DecodeQuotedPrintable,
       ContentCoding::DecodeQuotedPrintable, Repeat("a=3Db\n", 30)},
      {"quoted-printable before a 0 byte", ContentCoding::DecodeQuotedPrintable,
       ContentCoding::DecodeQuotedPrintable, "ab\0cd"s},
  };
  for (const Case& c : cases) {
    // Only counted bytes are compared, so the leftover bits of "YWJjZA" must not turn up in the
    // buffer: it gains "abcd" and nothing more.
    const std::string bytes = codingtest::Decoded(c.block, c.text).value_or("");
    const auto text = ExactCopy(c.text.data(), c.text.size());
    DataBuffer out;
    out.SetGivesUpBeyondLimit();
    out.Append("head", 4);
    ASSERT_TRUE(c.decode(text.get(), c.text.size(), out)) << c.why;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data()), out.Size()), "head" + bytes) << c.why;
    // Again into the same buffer, emptied: the same block.
    const uint8_t* block = out.Data();
    out.Clear();
    ASSERT_TRUE(c.decode(text.get(), c.text.size(), out)) << c.why;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data()), out.Size()), bytes) << c.why;
    // The second run needs no more room than the first, which also had "head" to hold. An equal
    // address shows that emptying the buffer kept its block and that the decoder wrote into it
    // instead of bringing a new one.
    EXPECT_EQ(out.Data(), block) << c.why;
  }
}

// The order of the calls matters, because giving up is a lasting state of the buffer. A null
// pointer is refused without setting it; a count past the limit sets it and keeps the bytes
// already held. From then on even a decode of nothing fails, though the same call succeeded at the
// start.
TEST(ContentCodingIntoBuffer, RefusalsGiveUpBeforeAnyRead) {
  const auto small = ExactCopy("YWJjYWJjYWJjYWJj", 16);
  // Each name is overloaded for blocks and buffers, and `auto` gives the compiler nothing to
  // choose by, so the casts select the buffer form.
  for (auto decode : {static_cast<bool (*)(const char*, uint64_t, DataBuffer&)>(ContentCoding::DecodeBase64),
                      static_cast<bool (*)(const char*, uint64_t, DataBuffer&)>(ContentCoding::DecodeQuotedPrintable)}) {
    DataBuffer out;
    out.SetGivesUpBeyondLimit();
    out.Append("kept", 4);
    EXPECT_TRUE(decode(small.get(), 0, out)) << "nothing to decode";
    EXPECT_FALSE(decode(nullptr, 4, out)) << "nothing to read is no success";
    EXPECT_FALSE(out.HasGivenUp());
    EXPECT_FALSE(decode(small.get(), kQvMaxBlock + 1, out));
    EXPECT_TRUE(out.HasGivenUp());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data()), out.Size()), "kept");
    // A buffer that gave up takes nothing more.
    EXPECT_FALSE(decode(small.get(), 16, out));
    EXPECT_FALSE(decode(small.get(), 0, out));
  }
}
