// The image of a code page's table: what its conversions give for every
// input of the whole-table check, as one byte string, and its MD5 digest.
//
// Decoding: every single byte, then for double-byte pages every pair whose
// first byte is 0x80 or above (where the lead bytes of all of them lie).
// Encoding: every UTF-16 unit on its own. Each input adds its result (1 or
// 0), the number of bytes it gave and those bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class DataBuffer;

class TableImage {
 public:
  using Convert = std::function<bool(const uint8_t* in, uint32_t length, DataBuffer& out)>;

  static std::string DecodingDigest(bool doubleByte, const Convert& decode);
  static std::string EncodingDigest(const Convert& encode);

  // Calls `visit(input, length)` for every decoding input in image order.
  static void ForEachDecodingInput(bool doubleByte, const std::function<void(const uint8_t*, uint32_t)>& visit);
};
