// Fuzz target: EncodingConvert::Convert between any two code pages, and the
// fast paths of that pair against their plain per-character references.
//
// Input: byte 0 and byte 1 choose the source and target among the supported
// code pages and one number that is not supported; the rest is the text.
// The text is copied into a block of exactly its size, so that a read past
// its end is caught.
//
// Convert itself is only run (it must stay in its buffers and terminate).
// The routes that have a fast path are compared with their reference, and
// any difference in bytes or result aborts with both outputs:
//   - from a table code page: the text decoded by TableDecoder::Decode and
//     by DecodeReference;
//   - from UTF-8: Utf8FastPath::Utf8ToUtf16 and Utf8Reference's;
//   - to a table code page: the text taken as UTF-16LE units, and the
//     units the page's decoder makes of it, encoded by TableEncoder::Encode
//     and by EncodeReference;
//   - to UTF-8: the text as UTF-16LE, by Utf8FastPath::Utf16ToUtf8 and
//     Utf8Reference's.
// Each comparison is made at every vector level the machine has (the test
// hook lowers the level), so every level's kernels meet the reference.
// The fast path writes into a buffer reserved to exactly the reference's
// output: as long as it claims no more than that, its room ends where the
// block ends, and AddressSanitizer sees a write past it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "charset/CodePages.h"
#include "charset/EncodingConvert.h"
#include "charset/TableCodePages.h"
#include "charset/TableDecoder.h"
#include "charset/TableEncoder.h"
#include "charset/TableRegistry.h"
#include "charset/Utf8FastPath.h"
#include "charset/Utf8Reference.h"
#include "core/DataBuffer.h"
#include "core/VectorLevel.h"

namespace {

constexpr uint32_t kUnsupported = 12345;

uint32_t ChooseCodePage(uint8_t selector) {
  const uint32_t count = EncodingConvert::SupportedCodePageCount();
  const uint32_t index = selector % (count + 1);
  return index == count ? kUnsupported : EncodingConvert::SupportedCodePage(index);
}

void PrintHex(const char* label, const uint8_t* bytes, uint32_t count) {
  std::fprintf(stderr, "%s (%u bytes):", label, static_cast<unsigned>(count));
  for (uint32_t i = 0; i < count; ++i) std::fprintf(stderr, " %02X", bytes[i]);
  std::fprintf(stderr, "\n");
}

// Runs the reference, then the fast path into a buffer of exactly the
// reference's size, and aborts when they differ.
template <typename Fast, typename Plain>
void ExpectSame(const char* route, uint32_t codePage, const std::vector<uint8_t>& in, Fast fast, Plain plain) {
  const uint8_t* bytes = in.empty() ? nullptr : in.data();
  const auto length = static_cast<uint32_t>(in.size());
  DataBuffer reference;
  const bool referenceOk = plain(bytes, length, reference);
  DataBuffer result;
  result.Reserve(reference.Size());
  const bool resultOk = fast(bytes, length, result);
  if (resultOk == referenceOk && result.Size() == reference.Size() &&
      (reference.Size() == 0 || std::memcmp(result.Data(), reference.Data(), reference.Size()) == 0)) {
    return;
  }
  std::fprintf(stderr, "%s, code page %u: the fast path (%s) differs from the reference (%s)\n", route,
               static_cast<unsigned>(codePage), resultOk ? "true" : "false", referenceOk ? "true" : "false");
  PrintHex("input", bytes, length);
  PrintHex("fast", result.Data(), result.Size());
  PrintHex("reference", reference.Data(), reference.Size());
  std::abort();
}

void CompareDecoding(uint32_t from, const std::vector<uint8_t>& text) {
  if (from == qv::codepage::kUtf8) {
    ExpectSame("UTF-8 to UTF-16", from, text, Utf8FastPath::Utf8ToUtf16, Utf8Reference::Utf8ToUtf16);
    return;
  }
  if (!IsTableCodePage(from) || text.empty()) return;
  const TableDecoder& decoder = *TableRegistry::Decoder(from);
  ExpectSame(
      "decoding", from, text,
      [&](const uint8_t* p, uint32_t n, DataBuffer& out) { return decoder.Decode(p, n, out); },
      [&](const uint8_t* p, uint32_t n, DataBuffer& out) { return decoder.DecodeReference(p, n, out); });
}

void CompareEncoding(uint32_t to, const std::vector<uint8_t>& units) {
  if (to == qv::codepage::kUtf8) {
    ExpectSame("UTF-16 to UTF-8", to, units, Utf8FastPath::Utf16ToUtf8, Utf8Reference::Utf16ToUtf8);
    return;
  }
  if (!IsTableCodePage(to) || units.size() < 2) return;
  const TableEncoder& encoder = *TableRegistry::Encoder(to);
  const auto fast = [&](const uint8_t* p, uint32_t n, DataBuffer& out) { return encoder.Encode(p, n / 2, out); };
  const auto plain = [&](const uint8_t* p, uint32_t n, DataBuffer& out) {
    return encoder.EncodeReference(p, n / 2, out);
  };
  ExpectSame("encoding", to, units, fast, plain);
  // Random units seldom fill a block with what a page has; the same bytes
  // read as the page's own text (its units, the few it encodes to other
  // high bytes among them) reach the steps of its own script.
  DataBuffer own;
  TableRegistry::Decoder(to)->DecodeReference(units.data(), static_cast<uint32_t>(units.size()), own);
  ExpectSame("encoding the page's own text", to, std::vector<uint8_t>(own.Data(), own.Data() + own.Size()), fast,
             plain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 20) return 0;
  const uint32_t from = ChooseCodePage(data[0]);
  const uint32_t to = ChooseCodePage(data[1]);
  const std::vector<uint8_t> text(data + 2, data + size);
  DataBuffer out;
  EncodingConvert().Convert(from, to, text.empty() ? nullptr : text.data(), static_cast<uint32_t>(text.size()),
                            out);
  VectorLevelLimit& limit = VectorLevelTestHook();
  limit.active = true;
  for (uint32_t level = 0; level <= static_cast<uint32_t>(DetectedVectorLevel()); ++level) {
    limit.level = static_cast<VectorLevel>(level);
    CompareDecoding(from, text);
    CompareEncoding(to, text);
  }
  limit.active = false;
  return 0;
}
