// Every table code page, whole, against the mapping data it comes from: every
// single byte and every pair decoded, every BMP unit encoded.
//
// Two checks share one measure, the table image (TableImage.h):
//   - TableImageDigests.h holds the image digests computed from the source
//     mappings; the library's tables must give the same images. This needs
//     no source data and runs in every build;
//   - where the sources are on the machine, the images are computed from
//     them again and compared with the library's input by input (reporting
//     the first differences) and with the committed digests. Run with
//     QV_WRITE_TABLE_DIGESTS=FILE to write the digest file anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "charset/CharsetTestSupport.h"
#include "charset/SourceMappings.h"
#include "charset/TableCodePages.h"
#include "charset/TableImage.h"
#include "charset/TableImageDigests.h"
#include "charset/TableRegistry.h"
#include "support/TestSupport.h"

namespace {

using qvtest::Hex;

void PutUnit(DataBuffer& out, uint32_t unit) {
  out.AppendByte(static_cast<uint8_t>(unit));
  out.AppendByte(static_cast<uint8_t>(unit >> 8));
}

// The decoding rules applied to an expected table: a pair when there is
// one, else the byte alone (0 and, on ASCII pages, bytes below 0x80 are
// themselves).
bool ExpectedDecode(const ExpectedTable& t, const uint8_t* in, uint32_t length, DataBuffer& out) {
  bool ok = true;
  for (uint32_t i = 0; i < length; ++i) {
    if (i + 1 < length) {
      auto pair = t.pairs.find(in[i] << 8 | in[i + 1]);
      if (pair != t.pairs.end()) {
        PutUnit(out, pair->second);
        ++i;
        continue;
      }
    }
    auto single = t.singles.find(in[i]);
    if (in[i] == 0 || (t.asciiFlag && in[i] < 0x80)) {
      PutUnit(out, in[i]);
    } else if (single != t.singles.end()) {
      PutUnit(out, single->second);
    } else {
      ok = false;
    }
  }
  return ok;
}

bool ExpectedEncode(const ExpectedTable& t, const uint8_t* in, uint32_t length, DataBuffer& out) {
  bool ok = true;
  for (uint32_t i = 0; i + 1 < length; i += 2) {
    const uint32_t unit = in[i] | in[i + 1] << 8;
    auto code = t.encode.find(unit);
    if (t.asciiFlag && unit < 0x80) {
      out.AppendByte(static_cast<uint8_t>(unit));
    } else if (code != t.encode.end()) {
      if (code->second >= 0x100) out.AppendByte(static_cast<uint8_t>(code->second >> 8));
      out.AppendByte(static_cast<uint8_t>(code->second));
    } else if (unit == 0) {
      out.AppendByte(0);
    } else {
      ok = false;
    }
  }
  return ok;
}

bool IsDoubleByte(uint32_t codePage) {
  return TableRegistry::Find(codePage)->kind == TableKind::kDoubleByte;
}

TableImage::Convert LibraryDecode(uint32_t codePage) {
  return [codePage](const uint8_t* in, uint32_t n, DataBuffer& out) { return DecodeTableCodePage(codePage, in, n, out); };
}

TableImage::Convert LibraryEncode(uint32_t codePage) {
  return [codePage](const uint8_t* in, uint32_t n, DataBuffer& out) { return EncodeTableCodePage(codePage, in, n, out); };
}

const TableImageDigest* CommittedDigest(uint32_t codePage) {
  for (const TableImageDigest& d : kTableImageDigests) {
    if (d.codePage == codePage) return &d;
  }
  return nullptr;
}

// `convert`, recording in `most` the largest number of bytes it gave for
// one byte of input (rounded up).
TableImage::Convert Measured(TableImage::Convert convert, uint32_t& most) {
  return [convert, &most](const uint8_t* in, uint32_t n, DataBuffer& out) {
    const uint32_t before = out.Size();
    const bool ok = convert(in, n, out);
    most = std::max(most, (out.Size() - before + n - 1) / n);
    return ok;
  };
}

// Besides the images, the sweep checks the sizes EncodingConvert relies on
// to write a large conversion straight into the caller's buffer: a table
// page decodes to at most one unit (two bytes) per byte and encodes a unit
// to at most two bytes (one per byte of UTF-16).
TEST(TableSourcesTest, LibraryTablesGiveTheCommittedImages) {
  for (uint32_t i = 0; i < TableCodePageCount(); ++i) {
    const uint32_t codePage = TableCodePageNumber(i);
    const TableImageDigest* committed = CommittedDigest(codePage);
    ASSERT_NE(committed, nullptr) << codePage;
    uint32_t mostDecoded = 0;
    uint32_t mostEncoded = 0;
    EXPECT_EQ(TableImage::DecodingDigest(IsDoubleByte(codePage), Measured(LibraryDecode(codePage), mostDecoded)),
              committed->decoding)
        << "decoding code page " << codePage;
    EXPECT_EQ(TableImage::EncodingDigest(Measured(LibraryEncode(codePage), mostEncoded)), committed->encoding)
        << "encoding code page " << codePage;
    EXPECT_LE(mostDecoded, 2u) << "bytes decoded per byte of code page " << codePage;
    EXPECT_LE(mostEncoded, 1u) << "bytes encoded per byte of UTF-16, code page " << codePage;
  }
}

// The first few inputs on which the library and the source disagree.
std::string Differences(const TableImage::Convert& library, const TableImage::Convert& expected,
                        const std::function<void(const std::function<void(const uint8_t*, uint32_t)>&)>& inputs) {
  std::string report;
  int count = 0;
  DataBuffer a;
  DataBuffer b;
  inputs([&](const uint8_t* in, uint32_t length) {
    a.Clear();
    b.Clear();
    const bool okA = library(in, length, a);
    const bool okB = expected(in, length, b);
    if (okA == okB && qvtest::BytesOf(a) == qvtest::BytesOf(b)) return;
    if (++count <= 8) {
      report += "\n  " + Hex(in, length) + ": library " + (okA ? "" : "false ") + Hex(qvtest::BytesOf(a)) +
                ", source " + (okB ? "" : "false ") + Hex(qvtest::BytesOf(b));
    }
  });
  return count ? std::to_string(count) + " differences" + report : "";
}

void EncodingInputs(const std::function<void(const uint8_t*, uint32_t)>& visit) {
  for (uint32_t unit = 0; unit < 0x10000; ++unit) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)};
    visit(bytes, 2);
  }
}

TEST(TableSourcesTest, LibraryTablesMatchTheSourceMappings) {
  std::string digests;
  std::string skipped;
  for (uint32_t i = 0; i < TableCodePageCount(); ++i) {
    const uint32_t codePage = TableCodePageNumber(i);
    const ExpectedTable expected = SourceMappings::Expected(codePage);
    if (!expected.missing.empty()) {
      skipped += "\n  " + std::to_string(codePage) + ": " + expected.missing;
      continue;
    }
    const bool doubleByte = IsDoubleByte(codePage);
    auto decode = [&](const uint8_t* in, uint32_t n, DataBuffer& out) { return ExpectedDecode(expected, in, n, out); };
    auto encode = [&](const uint8_t* in, uint32_t n, DataBuffer& out) { return ExpectedEncode(expected, in, n, out); };
    auto decodingInputs = [doubleByte](const std::function<void(const uint8_t*, uint32_t)>& visit) {
      TableImage::ForEachDecodingInput(doubleByte, visit);
    };
    EXPECT_EQ(Differences(LibraryDecode(codePage), decode, decodingInputs), "") << "decoding " << codePage;
    EXPECT_EQ(Differences(LibraryEncode(codePage), encode, EncodingInputs), "") << "encoding " << codePage;
    const std::string decoding = TableImage::DecodingDigest(doubleByte, decode);
    const std::string encoding = TableImage::EncodingDigest(encode);
    const TableImageDigest* committed = CommittedDigest(codePage);
    EXPECT_TRUE(committed && committed->decoding == decoding && committed->encoding == encoding)
        << "the committed digests of " << codePage << " are not the sources' (QV_WRITE_TABLE_DIGESTS)";
    digests += "    {" + std::to_string(codePage) + ", \"" + decoding + "\", \"" + encoding + "\"},\n";
  }
  if (const char* path = std::getenv("QV_WRITE_TABLE_DIGESTS")) {
    FILE* f = std::fopen(path, "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(digests.c_str(), f);
    std::fclose(f);
  }
  if (!skipped.empty()) GTEST_SKIP() << "source mappings not on this machine for:" << skipped;
}

}  // namespace
