/*
 * Reduces a whole conversion table to one MD5 string. Each input goes through the caller's
 * conversion, its record joins one growing buffer, and the buffer is hashed only at the end, so a
 * change to the input order or record layout changes the digests.
 */
#include "charset/TableImage.h"

#include <cstdio>

#include "core/DataBuffer.h"
#include "core/DigestMD5.h"

namespace {

// The conversion fills `out` while the call's arguments are evaluated, before this body reads it;
// clearing it keeps one input's bytes out of the next record. A success giving AC 20 adds 01 02 AC
// 20.
void Add(DataBuffer& image, DataBuffer& out, bool ok) {
  image.AppendByte(ok ? 1 : 0);
  image.AppendByte(static_cast<uint8_t>(out.Size()));
  image.Append(out.Data(), out.Size());
  out.Clear();
}

std::string HexDigest(const DataBuffer& image) {
  uint8_t digest[16];
  DigestMD5::Digest(image, digest);
  std::string hex;
  char two[3];
  for (uint8_t b : digest) {
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

}  // namespace

void TableImage::ForEachDecodingInput(bool doubleByte, const std::function<void(const uint8_t*, uint32_t)>& visit) {
  for (uint32_t b = 0; b < 256; ++b) {
    const uint8_t byte = static_cast<uint8_t>(b);
    visit(&byte, 1);
  }
  if (!doubleByte) return;
  for (uint32_t code = 0x8000; code < 0x10000; ++code) {
    const uint8_t pair[2] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
    visit(pair, 2);
  }
}

std::string TableImage::DecodingDigest(bool doubleByte, const Convert& decode) {
  DataBuffer image;
  DataBuffer out;
  ForEachDecodingInput(doubleByte, [&](const uint8_t* in, uint32_t length) { Add(image, out, decode(in, length, out)); });
  return HexDigest(image);
}

std::string TableImage::EncodingDigest(const Convert& encode) {
  DataBuffer image;
  DataBuffer out;
  for (uint32_t unit = 0; unit < 0x10000; ++unit) {
    // Low byte first: unit 0x20AC goes in as AC 20.
    const uint8_t bytes[2] = {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)};
    Add(image, out, encode(bytes, 2, out));
  }
  return HexDigest(image);
}
