// QuorvelBzip2: the compressed blocks of the packed code page tables.
//
// A compressed block is
//   offset 0  4 bytes  magic number 0xB394A7E1, little-endian (E1 A7 94 B3)
//   offset 4  4 bytes  length of the decompressed payload, little-endian
//   offset 8  rest     one complete bzip2 stream
// and is decompressed with one buffer-to-buffer call into room for the
// stored length plus 20 bytes.
//
// The stored length is not trusted: a block claiming more than
// kMaxPayloadLength bytes is treated as one that does not decompress, so a
// damaged table can neither wrap a size nor make the process allocate
// gigabytes.
#pragma once

#include <cstdint>

class DataBuffer;

class QuorvelBzip2 {
 public:
  static constexpr uint32_t kMagic = 0xB394A7E1u;
  static constexpr uint32_t kHeaderLength = 8;
  // Far above the largest built-in table (under 100 KB).
  static constexpr uint32_t kMaxPayloadLength = 16u << 20;

  QuorvelBzip2() = default;
  virtual ~QuorvelBzip2() = default;

  // Replaces `output` with the payload of the compressed block `input`.
  //   - an empty input empties the output and gives true;
  //   - an input that does not begin with the magic number gives false and
  //     leaves the output untouched;
  //   - otherwise the result is true, and the output holds the bytes the
  //     stream decompressed to, or nothing when it does not decompress into
  //     the stored length plus 20 bytes (a missing or oversized length, a
  //     damaged stream).
  bool Decompress(const DataBuffer& input, DataBuffer& output) const;
};
