// The derived fast paths of TableDecoder and TableEncoder against the
// reference rules on the same tables: whole tables, random text with sizes
// around every block width, and tables the fast path cannot represent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "charset/CharsetTestSupport.h"
#include "charset/HashConvert.h"
#include "charset/TableDecoder.h"
#include "charset/TableEncoder.h"
#include "charset/TableRegistry.h"
#include "charset/UnicodeLookup.h"
#include "support/TestSupport.h"
#include "support/VectorLevels.h"

namespace {

using qvtest::Bytes;

// Every test runs at each vector level the machine has.
using TableFastPathTest = qvtest::VectorLevelFixture;
using qvtest::Converted;
using qvtest::Hex;

// Sizes straddling the block widths of the ASCII runs (4, 8, 16 items) and
// of the output chunk.
const uint32_t kSizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 4095, 4096, 4097, 9000};

void ExpectSameDecoding(const TableDecoder& decoder, const Bytes& in, const std::string& what) {
  if (in.empty()) return;
  auto fast = [&](const uint8_t* p, uint32_t n, DataBuffer& out) { return decoder.Decode(p, n, out); };
  auto plain = [&](const uint8_t* p, uint32_t n, DataBuffer& out) { return decoder.DecodeReference(p, n, out); };
  const Converted a = qvtest::Run(in, fast);
  const Converted b = qvtest::Run(in, plain);
  ASSERT_EQ(a.ok, b.ok) << what << ": " << Hex(in);
  ASSERT_TRUE(a.bytes == b.bytes) << what << ": " << Hex(in) << "\n fast " << Hex(a.bytes) << "\n plain "
                                  << Hex(b.bytes);
}

void ExpectSameEncoding(const TableEncoder& encoder, const Bytes& units, const std::string& what) {
  if (units.size() < 2) return;
  auto fast = [&](const uint8_t* p, uint32_t n, DataBuffer& out) { return encoder.Encode(p, n / 2, out); };
  auto plain = [&](const uint8_t* p, uint32_t n, DataBuffer& out) {
    return encoder.EncodeReference(p, n / 2, out);
  };
  const Converted a = qvtest::Run(units, fast);
  const Converted b = qvtest::Run(units, plain);
  ASSERT_EQ(a.ok, b.ok) << what << ": " << Hex(units);
  ASSERT_TRUE(a.bytes == b.bytes) << what << ": " << Hex(units);
}

// Runs both paths on one short input after another, reusing two buffers
// (the whole-table checks make millions of calls), and reports the first
// input on which they differ.
class PathComparer {
 public:
  template <typename Fast, typename Plain>
  bool Same(const uint8_t* in, uint32_t length, Fast fast, Plain plain) {
    a_.Clear();
    b_.Clear();
    const bool okA = fast(in, length, a_);
    const bool okB = plain(in, length, b_);
    return okA == okB && a_.Size() == b_.Size() && std::memcmp(a_.Data(), b_.Data(), a_.Size()) == 0;
  }

 private:
  DataBuffer a_;
  DataBuffer b_;
};

// All bytes in one run; with `eachCode`, also every single byte and, for
// double-byte pages, every pair (the second byte of a pair also decodes
// alone when the pair is not in the table).
void ExpectWholeDecodingTable(const TableDecoder& decoder, bool doubleByte, bool eachCode, const std::string& what) {
  PathComparer comparer;
  auto fast = [&](const uint8_t* p, uint32_t n, DataBuffer& out) { return decoder.Decode(p, n, out); };
  auto plain = [&](const uint8_t* p, uint32_t n, DataBuffer& out) { return decoder.DecodeReference(p, n, out); };
  uint8_t all[256];
  for (uint32_t b = 0; b < 256; ++b) all[b] = static_cast<uint8_t>(b);
  ASSERT_TRUE(comparer.Same(all, 256, fast, plain)) << what;
  if (!eachCode) return;
  for (uint32_t code = doubleByte ? 0 : 0xFF00; code < 0x10000; ++code) {
    const uint8_t pair[2] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
    ASSERT_TRUE(comparer.Same(pair + 1, 1, fast, plain)) << what << ": " << Hex(pair + 1, 1);
    ASSERT_TRUE(comparer.Same(pair, 2, fast, plain)) << what << ": " << Hex(pair, 2);
  }
}

// Every unit in one run; with `eachCode`, also every unit alone.
void ExpectWholeEncodingTable(const TableEncoder& encoder, bool eachCode, const std::string& what) {
  PathComparer comparer;
  auto fast = [&](const uint8_t* p, uint32_t n, DataBuffer& out) { return encoder.Encode(p, n / 2, out); };
  auto plain = [&](const uint8_t* p, uint32_t n, DataBuffer& out) { return encoder.EncodeReference(p, n / 2, out); };
  Bytes all;
  for (uint32_t unit = 0; unit < 0x10000; ++unit) {
    const uint8_t one[2] = {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)};
    if (eachCode) {
      ASSERT_TRUE(comparer.Same(one, 2, fast, plain)) << what << ": " << Hex(one, 2);
    }
    all.insert(all.end(), one, one + 2);
  }
  ExpectSameEncoding(encoder, all, what);
}

// Random text: mostly ASCII with high bytes mixed in at a rate of 1 in
// `every`, so that runs of every length begin and end everywhere.
Bytes MixedText(uint32_t seed, uint32_t size, uint32_t every) {
  Bytes text = qvtest::RandomBytes(seed, size);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] % every != 0) text[i] &= 0x7F;
  }
  return text;
}

TEST(TableFastPathChoiceTest, BuiltInTablesUseTheFastPath) {
  for (uint32_t i = 0; i < TableRegistry::Count(); ++i) {
    const uint32_t codePage = TableRegistry::At(i).codePage;
    EXPECT_TRUE(TableRegistry::Decoder(codePage)->HasFastPath()) << codePage;
    EXPECT_TRUE(TableRegistry::Encoder(codePage)->HasFastPath()) << codePage;
  }
}

TEST_P(TableFastPathTest, WholeTablesMatchTheReference) {
  // A code alone is too short for any vector block: the levels differ only
  // in the runs, so the codes one by one are checked at the first level.
  const bool eachCode = GetParam() == VectorLevel::kScalar;
  for (uint32_t i = 0; i < TableRegistry::Count(); ++i) {
    const TableCodePageInfo& info = TableRegistry::At(i);
    const uint32_t codePage = info.codePage;
    const std::string what = "code page " + std::to_string(codePage);
    ExpectWholeDecodingTable(*TableRegistry::Decoder(codePage), info.kind == TableKind::kDoubleByte, eachCode,
                             what);
    ExpectWholeEncodingTable(*TableRegistry::Encoder(codePage), eachCode, what);
  }
}

TEST_P(TableFastPathTest, RandomTextMatchesTheReference) {
  for (uint32_t codePage : {1252u, 28591u, 1250u, 1251u, 37u, 20127u, 932u, 936u, 949u, 950u, 1361u, 51932u, 10001u}) {
    const TableDecoder& decoder = *TableRegistry::Decoder(codePage);
    const TableEncoder& encoder = *TableRegistry::Encoder(codePage);
    for (uint32_t size : kSizes) {
      for (uint32_t every : {1u, 3u, 17u, 200u}) {
        const std::string what = "code page " + std::to_string(codePage) + ", size " + std::to_string(size);
        const Bytes text = MixedText(size * 7 + every, size, every);
        ExpectSameDecoding(decoder, text, what);
        // As units: the same bytes read as UTF-16LE, and the text widened.
        ExpectSameEncoding(encoder, text, what);
        Bytes widened;
        for (uint8_t b : text) {
          widened.push_back(b);
          widened.push_back(b < 0x80 ? 0 : static_cast<uint8_t>(b % 0x31));
        }
        ExpectSameEncoding(encoder, widened, what);
      }
    }
  }
}

// Text in a single-byte page's own script: three bytes in four drawn from
// the page's bytes 0x80-0xFF (mapped or not, as `unmappedToo` says), the
// rest ASCII letters and spaces, so that every vector block of the table
// steps sees mostly high bytes.
Bytes ScriptText(const TableDecoder& decoder, uint32_t seed, uint32_t size, bool unmappedToo) {
  Bytes high;
  for (uint32_t b = 0x80; b < 0x100; ++b) {
    const Converted alone = qvtest::Run({static_cast<uint8_t>(b)}, [&](const uint8_t* p, uint32_t n, DataBuffer& out) {
      return decoder.DecodeReference(p, n, out);
    });
    if (alone.ok || unmappedToo) high.push_back(static_cast<uint8_t>(b));
  }
  Bytes text = qvtest::RandomBytes(seed, size);
  for (uint8_t& b : text) {
    if (b % 4 != 0 && !high.empty()) {
      b = high[b % high.size()];
    } else {
      b = b % 8 == 0 ? ' ' : static_cast<uint8_t>('a' + b % 26);
    }
  }
  return text;
}

// The units of a text, decoded by the reference.
Bytes DecodedByReference(const TableDecoder& decoder, const Bytes& text) {
  return qvtest::Run(text, [&](const uint8_t* p, uint32_t n, DataBuffer& out) {
           return decoder.DecodeReference(p, n, out);
         }).bytes;
}

std::vector<uint32_t> SingleBytePages() {
  std::vector<uint32_t> pages;
  for (uint32_t i = 0; i < TableRegistry::Count(); ++i) {
    if (TableRegistry::At(i).kind == TableKind::kSingleByte) pages.push_back(TableRegistry::At(i).codePage);
  }
  return pages;
}

// Every single-byte page on text in its own script both ways, at sizes
// around the table steps' blocks (16 and 32 items) and a few large ones.
TEST_P(TableFastPathTest, SingleBytePagesMatchTheReferenceOnTheirScripts) {
  for (uint32_t codePage : SingleBytePages()) {
    const TableDecoder& decoder = *TableRegistry::Decoder(codePage);
    const TableEncoder& encoder = *TableRegistry::Encoder(codePage);
    for (uint32_t size : kSizes) {
      const std::string what = "code page " + std::to_string(codePage) + ", size " + std::to_string(size);
      const Bytes mapped = ScriptText(decoder, size + codePage, size, false);
      ExpectSameDecoding(decoder, mapped, what);
      ExpectSameEncoding(encoder, DecodedByReference(decoder, mapped), what);
      ExpectSameDecoding(decoder, ScriptText(decoder, size * 3 + codePage, size, true), what + ", unmapped too");
    }
  }
}

// Every size from 0 to 257, on pages of each kind of table step: Cyrillic,
// Greek, Thai (with unmapped bytes), DOS, EBCDIC (no ASCII low half), and
// the near-identity pages.
TEST_P(TableFastPathTest, EverySizeUpTo257MatchesTheReference) {
  for (uint32_t codePage : {1251u, 1253u, 874u, 437u, 37u, 1252u, 28591u}) {
    const TableDecoder& decoder = *TableRegistry::Decoder(codePage);
    const TableEncoder& encoder = *TableRegistry::Encoder(codePage);
    for (uint32_t size = 0; size <= 257; ++size) {
      const std::string what = "code page " + std::to_string(codePage) + ", size " + std::to_string(size);
      const Bytes text = ScriptText(decoder, size, size, false);
      ExpectSameDecoding(decoder, text, what);
      ExpectSameEncoding(encoder, DecodedByReference(decoder, text), what);
    }
  }
}

// One odd byte or unit at every offset of a 100-item text in the page's
// script: an unmappable byte (874 and 1253 have some), and units that no
// window of the encoding step holds (the euro sign, the trade mark sign,
// U+0000), or that are unmappable (a kanji, U+FFFD), or not a unit of any
// window but below 0x100 (U+00A0).
TEST_P(TableFastPathTest, OddItemAtEveryOffsetMatchesTheReference) {
  const uint16_t kOddUnits[] = {0x20AC, 0x2122, 0x0000, 0x4E00, 0xFFFD, 0x00A0, 0x0192};
  for (uint32_t codePage : {1251u, 1253u, 874u, 437u, 37u, 1252u, 1250u}) {
    const TableDecoder& decoder = *TableRegistry::Decoder(codePage);
    const TableEncoder& encoder = *TableRegistry::Encoder(codePage);
    const Bytes text = ScriptText(decoder, codePage, 100, false);
    const Bytes units = DecodedByReference(decoder, text);
    Bytes unmapped;
    for (uint32_t b = 1; b < 0x100; ++b) {
      const Bytes one = {static_cast<uint8_t>(b)};
      if (!qvtest::Run(one, [&](const uint8_t* p, uint32_t n, DataBuffer& out) {
             return decoder.DecodeReference(p, n, out);
           }).ok) {
        unmapped.push_back(static_cast<uint8_t>(b));
      }
    }
    for (uint32_t at = 0; at < 100; ++at) {
      const std::string what = "code page " + std::to_string(codePage) + ", at " + std::to_string(at);
      for (uint8_t b : unmapped) {
        Bytes odd = text;
        odd[at] = b;
        ExpectSameDecoding(decoder, odd, what + ", byte " + Hex(&b, 1));
      }
      for (uint16_t unit : kOddUnits) {
        Bytes odd = units;
        odd[2 * at] = static_cast<uint8_t>(unit);
        odd[2 * at + 1] = static_cast<uint8_t>(unit >> 8);
        ExpectSameEncoding(encoder, odd, what + ", unit " + std::to_string(unit));
      }
    }
  }
}

// Every unit at a place of its own in a block of units that are their own
// bytes, on the pages whose encoder sets apart the few units that encode
// to other high bytes by a hash (1252's punctuation, œ, Š, the euro sign on
// 28591 and 28605): each unit of the hash is taken in its slot, and no
// other unit is taken for one of them, whichever slot it lands in.
TEST_P(TableFastPathTest, EveryUnitAmongOwnBytesMatchesTheReference) {
  for (uint32_t codePage : {1252u, 28591u, 28605u}) {
    const TableEncoder& encoder = *TableRegistry::Encoder(codePage);
    auto fast = [&](const uint8_t* p, uint32_t n, DataBuffer& out) { return encoder.Encode(p, n / 2, out); };
    auto plain = [&](const uint8_t* p, uint32_t n, DataBuffer& out) { return encoder.EncodeReference(p, n / 2, out); };
    PathComparer comparer;
    Bytes text;
    for (uint32_t k = 0; k < 64; ++k) {
      text.push_back(k % 3 == 0 ? 0xE9 : static_cast<uint8_t>('a' + k % 26));  // é and letters
      text.push_back(0);
    }
    for (uint32_t unit = 0; unit < 0x10000; ++unit) {
      Bytes odd = text;
      const uint32_t at = unit % 64;
      odd[2 * at] = static_cast<uint8_t>(unit);
      odd[2 * at + 1] = static_cast<uint8_t>(unit >> 8);
      ASSERT_TRUE(comparer.Same(odd.data(), static_cast<uint32_t>(odd.size()), fast, plain))
          << "code page " << codePage << ", unit " << unit;
    }
  }
}

// Text as double-byte pages hold it: lead and trail bytes drawn from the
// usual ranges (most of them pairs the page has, some not), ASCII words,
// and single high bytes (half-width katakana on 932, unmappable or lone
// leads elsewhere), switching every few bytes as Japanese text does.
Bytes DoubleByteText(uint32_t seed, uint32_t size) {
  const Bytes random = qvtest::RandomBytes(seed, 3 * size + 3);
  Bytes text;
  for (size_t k = 0; text.size() < size; k += 3) {
    const uint8_t kind = random[k] % 10;
    if (kind < 6) {
      text.push_back(static_cast<uint8_t>(0x81 + random[k + 1] % 0x7E));
      text.push_back(static_cast<uint8_t>(0x40 + random[k + 2] % 0xBF));
    } else if (kind < 9) {
      text.push_back(static_cast<uint8_t>(kind == 8 ? ' ' : 'a' + random[k + 1] % 26));
    } else {
      text.push_back(static_cast<uint8_t>(0x80 | random[k + 1]));
    }
  }
  text.resize(size);
  return text;
}

// The double-byte pages' block steps (pair runs, mixed blocks of pairs and
// single bytes) at every size to 257 and a few large ones.
TEST_P(TableFastPathTest, DoubleBytePagesMatchTheReferenceOnMixedText) {
  for (uint32_t codePage : {932u, 936u, 949u, 950u, 1361u, 10001u, 51932u, 51949u}) {
    const TableDecoder& decoder = *TableRegistry::Decoder(codePage);
    for (uint32_t size = 0; size <= 257; ++size) {
      ExpectSameDecoding(decoder, DoubleByteText(size + codePage, size),
                         "code page " + std::to_string(codePage) + ", size " + std::to_string(size));
    }
    for (uint32_t size : {4095u, 4096u, 4097u, 9000u}) {
      ExpectSameDecoding(decoder, DoubleByteText(size, size), "code page " + std::to_string(codePage));
    }
  }
}

// Encoding: the units of such text (1- and 2-byte codes mixed), at every
// size to 257, and with an unmappable unit (U+FFFF) or U+0000 at every
// offset of 100 units.
TEST_P(TableFastPathTest, DoubleBytePagesEncodeMixedTextAsTheReference) {
  for (uint32_t codePage : {932u, 936u, 949u, 950u, 1361u, 51932u, 51949u}) {
    const TableDecoder& decoder = *TableRegistry::Decoder(codePage);
    const TableEncoder& encoder = *TableRegistry::Encoder(codePage);
    const std::string what = "code page " + std::to_string(codePage);
    const Bytes units = DecodedByReference(decoder, DoubleByteText(codePage, 600));
    for (uint32_t size = 0; size <= 257 && 2 * size <= units.size(); ++size) {
      ExpectSameEncoding(encoder, Bytes(units.begin(), units.begin() + 2 * size), what + ", size " + std::to_string(size));
    }
    for (uint32_t at = 0; at < 100 && 2 * at < units.size(); ++at) {
      for (uint16_t odd : {0xFFFF, 0x0000}) {
        Bytes changed(units.begin(), units.begin() + std::min<size_t>(units.size(), 200));
        changed[2 * at] = static_cast<uint8_t>(odd);
        changed[2 * at + 1] = static_cast<uint8_t>(odd >> 8);
        ExpectSameEncoding(encoder, changed, what + ", at " + std::to_string(at));
      }
    }
  }
}

// A lone lead byte, a lead with a trail its page lacks, an ASCII byte and
// an unmappable byte at every offset of 100 bytes of Japanese text, so that
// a block's character starts shift by one and its checks fail at every
// position.
TEST_P(TableFastPathTest, OddByteInJapaneseTextAtEveryOffsetMatchesTheReference) {
  const TableDecoder& decoder = *TableRegistry::Decoder(932);
  Bytes text;
  while (text.size() < 100) text.insert(text.end(), {0x93, 0xFA, 0x96, 0x7B, 0x82, 0xCC});  // 日本の
  text.resize(100);
  for (uint32_t at = 0; at < 100; ++at) {
    for (uint8_t odd : {0x81, 0x85, 0x41, 0xA0, 0xFD, 0xFF}) {
      Bytes changed = text;
      changed[at] = odd;
      ExpectSameDecoding(decoder, changed, "at " + std::to_string(at) + ", byte " + Hex(&odd, 1));
    }
  }
}

// A lone lead byte at the end of mixed text, decoded into an output with
// room for all of it from the start, so that the blocks run to the end of
// the input (a block that ends in a lead must not take a trail from past
// it): every length over 128 bytes.
TEST_P(TableFastPathTest, LoneLeadEndingDoubleByteTextMatchesTheReference) {
  const TableDecoder& decoder = *TableRegistry::Decoder(932);
  for (uint32_t size = 128; size < 228; ++size) {
    Bytes text = DoubleByteText(size, size);
    text.push_back(0x93);
    text.shrink_to_fit();
    DataBuffer fast, plain;
    fast.Reserve(4 * size);
    const bool fastOk = decoder.Decode(text.data(), static_cast<uint32_t>(text.size()), fast);
    const bool plainOk = decoder.DecodeReference(text.data(), static_cast<uint32_t>(text.size()), plain);
    ASSERT_EQ(fastOk, plainOk) << Hex(text);
    ASSERT_TRUE(qvtest::BytesOf(fast) == qvtest::BytesOf(plain)) << Hex(text);
  }
}

// Tables outside what the built-in data holds: the fast path steps aside
// and the results are the reference's.
struct OddTable {
  const char* why;
  Bytes key;
  Bytes value;
  bool asciiFlag;
};

const OddTable kOddDecodingTables[] = {
    {"a 3-byte key", {0x81, 0x40, 0x41}, {0x01, 0x30}, true},
    {"a 4-byte key", {0x81, 0x40, 0x41, 0x42}, {0x01, 0x30}, true},
    {"a value of two units", {0x81, 0x40}, {0x01, 0x30, 0x02, 0x30}, true},
    {"a 1-byte value", {0x81}, {0x01}, true},
    {"a pair decoding to U+0000", {0x81, 0x40}, {0x00, 0x00}, true},
};

HashConvert* TableWith(const OddTable& odd, const Bytes& key, const Bytes& value) {
  auto* table = new HashConvert;
  table->SetBucketCount(269);
  table->SetAsciiFlag(odd.asciiFlag);
  table->Insert(key.data(), static_cast<uint32_t>(key.size()), value.data(), static_cast<uint32_t>(value.size()));
  const Bytes pair = {0x82, 0xA0};
  const Bytes unit = {0x42, 0x30};
  table->Insert(pair.data(), 2, unit.data(), 2);
  return table;
}

TEST(TableFastPathChoiceTest, OddDecodingTablesFallBackToTheReference) {
  for (const OddTable& odd : kOddDecodingTables) {
    TableDecoder decoder(TableWith(odd, odd.key, odd.value));
    EXPECT_FALSE(decoder.HasFastPath()) << odd.why;
    Bytes text = odd.key;
    text.insert(text.end(), {0x41, 0x82, 0xA0, 0x82});
    ExpectSameDecoding(decoder, text, odd.why);
    const Converted got = qvtest::Run(text, [&](const uint8_t* p, uint32_t n, DataBuffer& out) {
      return decoder.Decode(p, n, out);
    });
    EXPECT_NE(Hex(got.bytes).find("42 30"), std::string::npos) << odd.why;
  }
}

// A pair whose first byte is below 0x80 must win over the ASCII shortcut:
// the ASCII blocks are off, the pair still fast.
TEST_P(TableFastPathTest, PairWithAsciiLeadByteTurnsOffAsciiBlocks) {
  const OddTable odd = {"an ASCII lead byte", {0x41, 0x42}, {0x01, 0x30}, true};
  TableDecoder decoder(TableWith(odd, odd.key, odd.value));
  EXPECT_TRUE(decoder.HasFastPath());
  const Bytes text = {0x40, 0x41, 0x42, 0x41, 0x43, 0x41, 0x42, 0x41};
  const Converted got = qvtest::Run(text, [&](const uint8_t* p, uint32_t n, DataBuffer& out) {
    return decoder.Decode(p, n, out);
  });
  EXPECT_EQ(Hex(got.bytes), "40 00 01 30 41 00 43 00 01 30 41 00");
  for (uint32_t size : kSizes) ExpectSameDecoding(decoder, MixedText(size, size, 5), odd.why);
}

const OddTable kOddEncodingTables[] = {
    {"a 1-byte value 0", {0x01, 0x30}, {0x00}, true},
    {"a 2-byte value with lead byte 0", {0x01, 0x30}, {0x00, 0x41}, true},
    {"a 3-byte value", {0x01, 0x30}, {0x81, 0x40, 0x41}, true},
    {"an entry for U+0000 without the ASCII flag", {0x00, 0x00}, {0x3F}, false},
};

TEST(TableFastPathChoiceTest, OddEncodingTablesFallBackToTheReference) {
  for (const OddTable& odd : kOddEncodingTables) {
    TableEncoder encoder(TableWith(odd, odd.key, odd.value));
    EXPECT_FALSE(encoder.HasFastPath()) << odd.why;
    const Bytes units = {0x01, 0x30, 0x00, 0x00, 0x41, 0x00, 0x82, 0xA0};
    ExpectSameEncoding(encoder, units, odd.why);
  }
}

// A single-byte lookup whose low half is not ASCII (an EBCDIC page, or an
// ASCII flag the lookup does not bear out) decodes byte by byte.
TEST_P(TableFastPathTest, SingleByteAsciiBlocksNeedAnAsciiLowHalf) {
  HashConvert table;
  table.SetBucketCount(283);
  const Bytes key = {0x41};
  const Bytes value = {0xC1, 0x00};
  table.Insert(key.data(), 1, value.data(), 2);
  auto* lookup = new UnicodeLookup;
  lookup->FillFromHash(table);
  TableDecoder decoder(lookup, /*asciiFlag=*/true);
  const Converted got = qvtest::Run({0x41, 0x42}, [&](const uint8_t* p, uint32_t n, DataBuffer& out) {
    return decoder.Decode(p, n, out);
  });
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(Hex(got.bytes), "C1 00");
  for (uint32_t size : kSizes) ExpectSameDecoding(decoder, MixedText(size + 1, size, 4), "EBCDIC-like");
}

QV_INSTANTIATE_FOR_VECTOR_LEVELS(TableFastPathTest);

}  // namespace
