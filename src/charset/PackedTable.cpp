/*
 * Turns packed text into the entries of a HashConvert table. UnpackTable decodes the text,
 * decompresses it unless the marker says otherwise, and hands the bytes to UnpackPayload, which
 * sets the ASCII flag and chooses between full records and differences. One PayloadReader runs
 * through all sections of a payload, so each section starts where the one before stopped and they
 * must be read in payload order.
 */
#include "charset/PackedTable.h"

#include <cstring>

#include "charset/HashConvert.h"
#include "coding/ContentCoding.h"
#include "coding/QuorvelBzip2.h"
#include "core/DataBuffer.h"

namespace {

// Reads little-endian numbers from a payload without ever passing its end.
class PayloadReader {
 public:
  // The size must be at least 2: reading starts at position 2, and a smaller size would make the
  // unsigned subtractions in the reads wrap. UnpackPayload turns shorter payloads away first.
  PayloadReader(const uint8_t* bytes, uint32_t size) : bytes_(bytes), size_(size) {}

  bool Read8(uint32_t& value) {
    if (size_ - position_ < 1) return false;
    value = bytes_[position_++];
    return true;
  }
  bool Read16(uint32_t& value) {
    if (size_ - position_ < 2) return false;
    value = bytes_[position_] | static_cast<uint32_t>(bytes_[position_ + 1]) << 8;
    position_ += 2;
    return true;
  }
  // Two bytes in stream order, the first as the high byte.
  bool ReadCode16(uint32_t& value) {
    if (!Read16(value)) return false;
    // Bytes 81 40 come out of Read16 as 0x4081 and become 0x8140 here.
    value = (value >> 8) | (value & 0xFF) << 8;
    return true;
  }

 private:
  const uint8_t* bytes_;
  uint32_t size_;
  uint32_t position_ = 2;  // past the ASCII flag and the kind
};

struct Mapping {
  uint8_t code[2];
  uint32_t codeLength;
  uint8_t unit[2];
};

// Code 0x8140 with unit 0x3000 gives code bytes 81 40 but unit bytes 00 30: the two sides use
// opposite byte orders.
Mapping MakeMapping(uint32_t code, uint32_t codeLength, uint32_t unit) {
  Mapping m{};
  m.codeLength = codeLength;
  if (codeLength == 1) {
    m.code[0] = static_cast<uint8_t>(code);
  } else {
    m.code[0] = static_cast<uint8_t>(code >> 8);
    m.code[1] = static_cast<uint8_t>(code);
  }
  m.unit[0] = static_cast<uint8_t>(unit);
  m.unit[1] = static_cast<uint8_t>(unit >> 8);
  return m;
}

void InsertMapping(HashConvert& table, const Mapping& m, bool unicodeKeyed) {
  if (unicodeKeyed) {
    table.Insert(m.unit, 2, m.code, m.codeLength);
  } else {
    table.Insert(m.code, m.codeLength, m.unit, 2);
  }
}

// One section of a full table: codes of `codeLength` bytes whose
// accumulator wraps at `codeMask`.
void ReadFullSection(PayloadReader& reader, uint32_t codeLength, HashConvert& table,
                     bool unicodeKeyed) {
  const uint32_t codeMask = codeLength == 1 ? 0xFF : 0xFFFF;
  uint32_t code = 0;
  uint32_t unit = 0;
  for (;;) {
    uint32_t codeDelta = 0;
    uint32_t unitDelta = 0;
    bool haveDelta = codeLength == 1 ? reader.Read8(codeDelta) : reader.Read16(codeDelta);
    if (!haveDelta || codeDelta == 0 || !reader.Read16(unitDelta)) return;
    // Records are sorted by unit, so codes may go down, which the wrap expresses: from code 0x80,
    // a delta of 0xC1 gives 0x141, masked to 0x41.
    code = (code + codeDelta) & codeMask;
    unit = (unit + unitDelta) & 0xFFFF;
    InsertMapping(table, MakeMapping(code, codeLength, unit), unicodeKeyed);
  }
}

// Removals and replacements that turn a Unicode-keyed table into another
// code page's.
void ApplyDifference(PayloadReader& reader, HashConvert& table) {
  uint32_t unit = 0;
  for (;;) {
    if (!reader.Read16(unit)) return;
    if (unit == 0) break;
    table.Remove(MakeMapping(0, 1, unit).unit, 2);
  }
  for (uint32_t codeLength = 1; codeLength <= 2; ++codeLength) {
    for (;;) {
      uint32_t code = 0;
      bool haveCode = codeLength == 1 ? reader.Read8(code) : reader.ReadCode16(code);
      // Running out of bytes ends all sections, while a code of 0 only moves on to the next.
      if (!haveCode) return;
      if (code == 0) break;
      if (!reader.Read16(unit)) return;
      const Mapping m = MakeMapping(code, codeLength, unit);
      // The unit may already have a code from the table being changed, so that entry goes before
      // the new one is inserted.
      table.Remove(m.unit, 2);
      InsertMapping(table, m, /*unicodeKeyed=*/true);
    }
  }
}

}  // namespace

void UnpackPayload(const uint8_t* payload, uint32_t size, HashConvert& table, bool unicodeKeyed) {
  if (!payload || size < 2) return;
  table.SetAsciiFlag(payload[0] == 'a');
  PayloadReader reader(payload, size);
  if (payload[1] == 'd') {
    if (unicodeKeyed) ApplyDifference(reader, table);
    return;
  }
  ReadFullSection(reader, 1, table, unicodeKeyed);
  ReadFullSection(reader, 2, table, unicodeKeyed);
}

void UnpackTable(const char* packedText, HashConvert& table, bool unicodeKeyed) {
  const uint64_t length = packedText ? strlen(packedText) : 0;
  if (length < 2) return;
  uint32_t decodedCount = 0;
  uint8_t* decoded = ContentCoding::DecodeBase64(packedText + 1, length - 1, &decodedCount);
  if (!decoded) return;
  DataBuffer block;
  // Ownership passes before the empty check, so that the early return also leaves the block to the
  // buffer.
  block.TakeOwnership(decoded, decodedCount);
  if (decodedCount == 0) return;
  if (packedText[0] == 'x') {
    UnpackPayload(block.Data(), block.Size(), table, unicodeKeyed);
    return;
  }
  DataBuffer payload;
  QuorvelBzip2 bzip2;
  if (bzip2.Decompress(block, payload)) UnpackPayload(payload.Data(), payload.Size(), table, unicodeKeyed);
}
