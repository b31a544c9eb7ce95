// Builds the containers of the packed code page tables for tests: compressed
// blocks (magic, stored length, bzip2 stream) and packed texts (marker and
// Base64).
#pragma once

#include <bzlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "coding/ContentCoding.h"
#include "core/StringBuffer.h"

namespace qvtest {

inline void AppendLittleEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A compressed block of `payload` whose header claims `storedLength` bytes.
inline std::vector<uint8_t> CompressedBlock(const std::vector<uint8_t>& payload,
                                            uint32_t storedLength) {
  std::vector<uint8_t> stream(payload.size() + payload.size() / 100 + 600);
  auto streamLength = static_cast<unsigned int>(stream.size());
  auto* source = const_cast<char*>(reinterpret_cast<const char*>(payload.data()));
  BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(stream.data()), &streamLength, source,
                           static_cast<unsigned int>(payload.size()), 9, 0, 0);
  std::vector<uint8_t> block;
  AppendLittleEndian32(block, 0xB394A7E1u);
  AppendLittleEndian32(block, storedLength);
  block.insert(block.end(), stream.begin(), stream.begin() + streamLength);
  return block;
}

inline std::vector<uint8_t> CompressedBlock(const std::vector<uint8_t>& payload) {
  return CompressedBlock(payload, static_cast<uint32_t>(payload.size()));
}

// The marker followed by the Base64 form of `bytes` (line breaks included:
// the decoder skips them).
inline std::string PackedText(char marker, const std::vector<uint8_t>& bytes) {
  StringBuffer base64;
  ContentCoding().EncodeBase64(bytes.data(), bytes.size(), base64);
  return std::string(1, marker) + base64.GetText();
}

}  // namespace qvtest
