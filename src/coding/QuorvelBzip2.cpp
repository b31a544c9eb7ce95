/*
 * Unpacks a block made of a magic number, a stored length and a bzip2 stream into a DataBuffer.
 * False means only that the magic number is absent; a damaged block gives true with an empty
 * output, so callers must look at the output's size.
 */
#include "coding/QuorvelBzip2.h"

#include <bzlib.h>

#include "core/DataBuffer.h"
#include "core/Memory.h"

namespace {

uint32_t ReadLittleEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

bool QuorvelBzip2::Decompress(const DataBuffer& input, DataBuffer& output) const {
  const uint32_t size = input.Size();
  if (size == 0) {
    output.Clear();
    return true;
  }
  if (size < 4 || ReadLittleEndian32(input.Data()) != kMagic) return false;

  // Input and output must be distinct buffers, because the input is still read after this.
  output.Clear();
  if (size < kHeaderLength) return true;
  const uint64_t stored = ReadLittleEndian32(input.Data() + 4);
  if (stored > kMaxPayloadLength) return true;

  // The room offered to the decompressor; what it produces may be shorter.
  const uint64_t room = stored + 20;
  auto* block = static_cast<uint8_t*>(QvAlloc(room));
  // Goes in as the room offered and comes back as the length written.
  auto produced = static_cast<unsigned int>(room);
  // libbz2 takes its source as char* but only reads it.
  auto* source = const_cast<char*>(reinterpret_cast<const char*>(input.Data() + kHeaderLength));
  int status = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(block), &produced, source,
                                          size - kHeaderLength, /*small=*/0, /*verbosity=*/0);
  if (status == BZ_OK) {
    output.TakeOwnership(block, produced);
  } else {
    QvFree(block);
  }
  return true;
}
