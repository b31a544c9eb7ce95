// Fuzz target: ContentCoding's Base64 coder against ReferenceCoding, the
// plain per-character rendering of the same rules, at every vector level
// the machine has (the test hook lowers the level).
//
// Input: byte 0 chooses the line length; the rest is both the bytes to
// encode and the text to decode, in a block of exactly its size so that a
// read past its end is caught. Checked, each difference aborting with both
// results:
//   - the encoding of the bytes, appended to a buffer that holds a prefix;
//   - the decoding of the text: the block or none, the count, and the two
//     bytes after the counted ones (an incomplete group's bits, then 0);
//   - the decoding of the text as UTF-16 units (DecodeBase64Ascii), some
//     of them beyond ASCII: the same bytes, or a refusal where it reads one;
//   - the decoding of the encoding: the bytes again.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzTarget.h"
#include "ReferenceCoding.h"
#include "coding/Base64Kernels.h"
#include "coding/ContentCoding.h"
#include "core/DataBuffer.h"
#include "core/Memory.h"
#include "core/StringBuffer.h"
#include "core/VectorLevel.h"

namespace {

// Lines shorter, as long as and longer than each kernel's block, and the
// ones that break after every group.
constexpr int32_t kLineLengths[] = {72, 76, 64, 32, 16, 68, 100, 4, 1, 0, 12, 1000};

using Block = std::unique_ptr<uint8_t, void (*)(void*)>;

void PrintHex(const char* label, const void* bytes, size_t count) {
  std::fprintf(stderr, "%s (%zu bytes):", label, count);
  for (size_t i = 0; i < count; ++i) std::fprintf(stderr, " %02X", static_cast<const uint8_t*>(bytes)[i]);
  std::fprintf(stderr, "\n");
}

[[noreturn]] void Differs(const char* what, VectorLevel level, const void* ours, size_t ourCount,
                          const void* reference, size_t referenceCount) {
  std::fprintf(stderr, "%s at level %s differs from the reference\n", what, VectorLevelName(level));
  PrintHex("ours", ours, ourCount);
  PrintHex("reference", reference, referenceCount);
  std::abort();
}

void CompareEncoding(int32_t lineLength, const uint8_t* bytes, size_t count, VectorLevel level) {
  StringBuffer ours("head:"), reference("head:");
  if (!ContentCoding(lineLength).EncodeBase64(bytes, count, ours)) std::abort();
  ReferenceCoding(lineLength).EncodeBase64(bytes, count, reference);
  if (ours.Length() != reference.Length() || std::memcmp(ours.GetText(), reference.GetText(), ours.Length()) != 0) {
    Differs("EncodeBase64", level, ours.GetText(), ours.Length(), reference.GetText(), reference.Length());
  }
}

void CompareDecoding(const char* text, size_t count, VectorLevel level) {
  uint32_t ourCount = 0, referenceCount = 0;
  const Block ours(ContentCoding::DecodeBase64(text, count, &ourCount), QvFree);
  const Block reference(ReferenceCoding::DecodeBase64(text, count, &referenceCount), QvFree);
  if (!ours || !reference) {
    if (ours || reference) Differs("DecodeBase64 (a block or none)", level, text, count, text, 0);
    return;
  }
  if (ourCount != referenceCount || std::memcmp(ours.get(), reference.get(), ourCount + 2) != 0) {
    Differs("DecodeBase64", level, ours.get(), ourCount + 2, reference.get(), referenceCount + 2);
  }
}

// The text as UTF-16 units, a byte from 0xF0 up becoming a unit beyond
// ASCII whose low byte is in the alphabet: DecodeBase64Ascii gives the
// reference's bytes where the units it reads (before the first "=" or 0)
// are all ASCII and the level has Base64's blocks, else false and nothing.
void CompareUnitDecoding(const char* text, size_t count, VectorLevel level) {
  std::unique_ptr<char16_t[]> units(new char16_t[count]);
  bool ascii = true, ended = false;
  for (size_t i = 0; i < count; ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    units[i] = b >= 0xF0 ? static_cast<char16_t>(b << 8 | 'A') : b;
    ended = ended || b == '=' || b == 0;
    if (!ended && units[i] >= 0x80) ascii = false;
  }
  DataBuffer ours;
  ours.SetGivesUpBeyondLimit();
  const bool decoded = ContentCoding::DecodeBase64Ascii(units.get(), count, ours);
  const bool expected = ascii && (count == 0 || base64kernels::HasDecodingBlocks());
  if (decoded != expected || (!decoded && ours.Size() != 0)) {
    Differs("DecodeBase64Ascii (decoded or not)", level, text, count, text, 0);
  }
  if (!decoded) return;
  uint32_t referenceCount = 0;
  const Block reference(ReferenceCoding::DecodeBase64(text, count, &referenceCount), QvFree);
  if (ours.Size() != (reference ? referenceCount : 0) ||
      (ours.Size() != 0 && std::memcmp(ours.Data(), reference.get(), ours.Size()) != 0)) {
    Differs("DecodeBase64Ascii", level, ours.Data(), ours.Size(), reference.get(), reference ? referenceCount : 0);
  }
}

void CompareRoundTrip(int32_t lineLength, const uint8_t* bytes, size_t count, VectorLevel level) {
  StringBuffer text;
  if (!ContentCoding(lineLength).EncodeBase64(bytes, count, text)) std::abort();
  uint32_t decodedCount = 0;
  const Block decoded(ContentCoding::DecodeBase64(text.GetText(), text.Length(), &decodedCount), QvFree);
  if (count == 0) return;  // no text, no block
  if (!decoded || decodedCount != count || std::memcmp(decoded.get(), bytes, count) != 0) {
    Differs("Base64 round trip", level, decoded.get(), decoded ? decodedCount : 0, bytes, count);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  const int32_t lineLength = kLineLengths[data[0] % (sizeof kLineLengths / sizeof kLineLengths[0])];
  const size_t count = size - 1;
  std::unique_ptr<char[]> input(new char[count]);
  if (count) std::memcpy(input.get(), data + 1, count);
  const auto* bytes = reinterpret_cast<const uint8_t*>(input.get());
  VectorLevelLimit& limit = VectorLevelTestHook();
  limit.active = true;
  for (uint32_t level = 0; level <= static_cast<uint32_t>(DetectedVectorLevel()); ++level) {
    limit.level = static_cast<VectorLevel>(level);
    const auto at = static_cast<VectorLevel>(level);
    CompareEncoding(lineLength, bytes, count, at);
    CompareDecoding(input.get(), count, at);
    CompareUnitDecoding(input.get(), count, at);
    CompareRoundTrip(lineLength, bytes, count, at);
  }
  limit.active = false;
  return 0;
}
