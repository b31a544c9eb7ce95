/*
 * Builds algorithm objects from raw enumeration records or from existing ones; each result is a
 * new object the caller must delete.
 */
#include "platform/CryptoAlg.h"

#include <algorithm>

namespace {

constexpr size_t kNameOffset = 12;

// Works at any alignment and host byte order: the bytes 01 68 00 00 give 0x6801.
uint32_t LittleEndianAt(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

CryptoAlg::CryptoAlg(uint32_t id, uint32_t bits, const char* name) : id_(id), bits_(bits), name_(name) {}

CryptoAlg* CryptoAlg::FromRecord(const uint8_t* record, size_t received) {
  if (received < kNameOffset) return nullptr;
  const uint32_t nameLength = LittleEndianAt(record + 8);
  const size_t available = std::min(received, kRecordSize) - kNameOffset;
  // With 32 bytes received and a name length of 6, "SHA-1" and its NUL give limit 6 and count 5;
  // with 16 received, at most 4 name bytes are read.
  const size_t limit = std::min<size_t>({nameLength, kMaxNameBytes, available});
  const uint8_t* name = record + kNameOffset;
  const size_t count = static_cast<size_t>(std::find(name, name + limit, 0) - name);
  CryptoAlg* algorithm = new CryptoAlg(LittleEndianAt(record), LittleEndianAt(record + 4), "");
  algorithm->name_.AppendBytes(name, static_cast<int32_t>(count));
  return algorithm;
}

CryptoAlg* CryptoAlg::Copy() const { return new CryptoAlg(id_, bits_, name_.GetText()); }
