// ReferenceCoding: the Base64 and quoted-printable rules of ContentCoding
// written the plain way, one byte at a time, straight from their
// description, without tables or fast paths.
//
// It is the oracle of the differential tests (tests/coding) and the baseline
// of the benchmarks (bench/), which build it from here. Results have the same form as ContentCoding's:
// encoders append to a StringBuffer, decoders return a QvAlloc block that the
// caller frees with QvFree. It does not refuse oversized inputs; give it
// ordinary sizes only.
#pragma once

#include <cstddef>
#include <cstdint>

class StringBuffer;

class ReferenceCoding {
 public:
  explicit ReferenceCoding(int32_t lineLength = 72) : lineLength_(lineLength) {}

  void EncodeBase64(const uint8_t* bytes, size_t count, StringBuffer& out) const;
  static uint8_t* DecodeBase64(const char* text, size_t count, uint32_t* decodedCount);
  void EncodeQuotedPrintable(const uint8_t* bytes, size_t count, StringBuffer& out) const;
  static uint8_t* DecodeQuotedPrintable(const char* text, size_t count, uint32_t* decodedCount);

 private:
  int32_t lineLength_;
};
