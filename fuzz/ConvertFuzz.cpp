// Fuzz target: EncodingConvert::Convert between any two code pages.
//
// Input: byte 0 and byte 1 choose the source and target among the supported
// code pages and one number that is not supported; the rest is the text.
// The text is copied into a block of exactly its size, so that a read past
// its end is caught. Nothing is checked but that the conversion stays in
// its buffers and terminates; the tests check what it writes.
#include <vector>

#include "FuzzTarget.h"
#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"

namespace {

constexpr uint32_t kUnsupported = 12345;

uint32_t ChooseCodePage(uint8_t selector) {
  const uint32_t count = EncodingConvert::SupportedCodePageCount();
  const uint32_t index = selector % (count + 1);
  return index == count ? kUnsupported : EncodingConvert::SupportedCodePage(index);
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
  return 0;
}
