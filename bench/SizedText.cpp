#include "SizedText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "InTurn.h"
#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"

namespace qvbench {
namespace {

constexpr uint32_t kUtf16 = 1200;

// The bytes of `count` units at `units` in `codePage`, appended to `out`.
void Encode(const char16_t* units, size_t count, uint32_t codePage, DataBuffer& out) {
  if (codePage == kUtf16) {
    out.Append(units, static_cast<uint32_t>(count * 2));
    return;
  }
  if (!EncodingConvert().Convert(kUtf16, codePage, reinterpret_cast<const uint8_t*>(units),
                                 static_cast<uint32_t>(count * 2), out)) {
    std::fprintf(stderr, "the sample text is not all in code page %u\n", static_cast<unsigned>(codePage));
    std::exit(1);
  }
}

size_t EncodedSize(const char16_t* units, size_t count, uint32_t codePage) {
  DataBuffer out;
  Encode(units, count, codePage, out);
  return out.Size();
}

// The fewest units from `from` whose form in `codePage` has at least
// `size` bytes. The samples are all in the Basic Multilingual Plane and
// every page here encodes a unit on its own, in at least one byte: pieces
// of the text are converted and their sizes added up, the last piece unit
// by unit.
size_t UnitsFor(const std::u16string& text, size_t from, uint32_t codePage, size_t size) {
  constexpr size_t kPiece = 4096;
  size_t units = 0;
  size_t bytes = 0;
  for (size_t step = kPiece; bytes < size; step = 1) {
    while (bytes < size) {
      const size_t count = std::min(step, text.size() - from - units);
      const size_t piece = EncodedSize(text.data() + from + units, count, codePage);
      if (step > 1 && bytes + piece >= size) break;  // the rest unit by unit
      units += count;
      bytes += piece;
    }
  }
  return units;
}

}  // namespace

SizedText::SizedText(qvsample::Script script, uint32_t seed, uint32_t sizedIn, size_t size, uint32_t bytesIn) {
  const size_t count = InputsInTurn(size);
  const bool apart = count > 2;
  // Every unit gives at least one byte of any page, so this many units give
  // every run its bytes.
  const size_t reach = apart ? count * size : size + size / 8;
  const std::u16string text = qvsample::SampleUtf16(script, seed, reach);
  struct Span {
    size_t from;
    size_t units;
  };
  std::vector<Span> spans;
  for (size_t i = 0, from = 0; i < count; ++i) {
    const size_t units = UnitsFor(text, from, sizedIn, size);
    spans.push_back({from, units});
    from = apart ? from + units : from + UnitsFor(text, from, sizedIn, size / 8);
  }
  size_t used = 0;
  for (const Span& span : spans) used = std::max(used, span.from + span.units);
  DataBuffer units, bytes;
  Encode(text.data(), used, kUtf16, units);
  Encode(text.data(), used, bytesIn, bytes);
  units_.assign(units.Data(), units.Data() + units.Size());
  bytes_.assign(bytes.Data(), bytes.Data() + bytes.Size());
  for (const Span& span : spans) {
    const size_t byteFrom = EncodedSize(text.data(), span.from, bytesIn);
    runs_.push_back({units_.data() + 2 * span.from, 2 * span.units, bytes_.data() + byteFrom,
                     EncodedSize(text.data() + span.from, span.units, bytesIn)});
  }
}

}  // namespace qvbench
