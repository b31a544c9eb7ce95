#include "charset/TableEncoder.h"

#include <algorithm>
#include <cstring>

#include "charset/AsciiRun.h"
#include "charset/HashConvert.h"
#include "charset/TableKernels.h"
#include "core/Memory.h"
#include "core/OutputCursor.h"

namespace {

constexpr uint32_t kUnitCount = 0x10000;
// Units the fast loop encodes per claim of output room (2 bytes each).
constexpr uint32_t kStep = 32;

// Unit `index` of UTF-16LE text at any alignment (the platform is
// little-endian; see AsciiRun.h).
uint32_t UnitAt(const uint8_t* units, uint32_t index) {
  uint16_t unit;
  std::memcpy(&unit, units + 2 * index, 2);
  return unit;
}

}  // namespace

TableEncoder::TableEncoder(HashConvert* table) : table_(table) { Derive(); }

TableEncoder::~TableEncoder() {
  delete table_;
  QvFree(codes_);
  delete byteTable_;
  delete hashed_;
}

void TableEncoder::Derive() {
  auto* codes = static_cast<uint32_t*>(QvAllocZeroed(kUnitCount * sizeof(uint32_t)));
  const bool ascii = table_->AsciiFlag();
  codes[0] = kOneByte;  // U+0000 is a 0 byte when no entry says otherwise
  if (ascii) {
    for (uint32_t u = 1; u < 0x80; ++u) codes[u] = kOneByte | u;
  }
  bool exact = true;
  table_->VisitEntries([&](const uint8_t* key, uint32_t keyLength, const uint8_t* value,
                           uint32_t valueLength) {
    if (keyLength != 2) return;  // never looked up
    const uint32_t unit = key[0] | static_cast<uint32_t>(key[1]) << 8;
    if (ascii && unit < 0x80) return;  // the ASCII flag decides first
    if (unit != 0 && codes[unit] != 0) return;  // an earlier entry with this key wins
    if (unit != 0 && valueLength == 1 && value[0] != 0) {
      codes[unit] = kOneByte | value[0];
    } else if (unit != 0 && valueLength == 2 && value[0] != 0) {
      codes[unit] = kTwoBytes | value[0] | static_cast<uint32_t>(value[1]) << 8;
    } else {
      // The array cannot say this (an entry for U+0000 overrides the rule
      // that gives it a 0 byte).
      exact = false;
    }
  });
  if (!exact) {
    QvFree(codes);
    return;
  }
  codes_ = codes;
  if (ascii) exceptions_ = HighExceptions([codes](uint32_t b) { return codes[b] == (kOneByte | b); });
  // On pages such as 28591, where a unit's own byte is the only one from
  // 0x80 up that it encodes to (but for a few, such as U+20AC to 0x80 on
  // 28591; best fits such as U+0100 to 'A' give ASCII), text narrows faster
  // than any lookup takes it.
  constexpr uint32_t kFewOthers = 8;
  bool singleByte = true;
  uint32_t others = 0;
  for (uint32_t u = 0; u < kUnitCount && singleByte; ++u) {
    singleByte = codes[u] >> 16 != 2;
    const uint32_t byte = codes[u] & 0xFF;
    others += codes[u] != 0 && byte >= 0x80 && byte != u;
  }
  doubleByte_ = !singleByte;
  if (singleByte && ascii) {
    hashed_ = new HashedUnits;
    if (!PrepareHashedUnits(codes, exceptions_, *hashed_)) {
      delete hashed_;
      hashed_ = nullptr;
    }
  }
  if (singleByte && (!ascii || others > kFewOthers)) {
    byteTable_ = new ByteEncodeTable;
    PrepareByteEncodeTable(codes, ascii, exceptions_, *byteTable_);
  }
}

// Every unit stores two bytes of its entry without branching on its kind;
// the write position then moves on by the entry's byte count, 0 for an
// unmappable unit.
bool TableEncoder::Encode(const uint8_t* units, uint32_t count, DataBuffer& out) const {
  if (!codes_) return EncodeReference(units, count, out);
  OutputCursor cursor(out);
  // NOTE: in locals, so that the compiler need not load them again after
  // every byte stored into the output (a byte store may alias any member).
  const uint32_t* const codes = codes_;
  const bool ascii = table_->AsciiFlag();
  const AsciiRunKernels runs = ActiveAsciiRuns();
  const ByteRange exceptions = exceptions_;
  const ByteEncodeTable* const byteTable = byteTable_;
  const HashedUnits* const hashed = hashed_;
  const TableKernels steps = ActiveTableKernels();
  // Where the hashed step runs, it takes what the table step would.
  const HashedEncodeStep hashedStep = hashed != nullptr ? steps.hashedEncode : nullptr;
  const ByteEncodeStep tableStep =
      byteTable != nullptr && hashedStep == nullptr ? ActiveByteTableSteps().encode : nullptr;
  const PairEncodeStep doubleByteStep = doubleByte_ ? steps.pairEncode : nullptr;
  uint32_t unmapped = 0;
  uint32_t i = 0;
  while (i < count) {
    uint8_t* dst = cursor.Claim(2 * kStep);
    uint32_t written = 0;
    if (ascii || tableStep != nullptr || doubleByteStep != nullptr) {
      // Blocks as far as the room leaves the 2 * kStep bytes of the loop
      // below, so that a long run takes many vector blocks per claim
      // (double-byte blocks write up to 2 bytes per unit).
      const uint32_t room = cursor.Room() - 2 * kStep;
      const uint32_t most = std::min(count - i, doubleByteStep != nullptr ? room / 2 : room);
      uint32_t done = 0;
      if (hashedStep != nullptr) {
        done = written = hashedStep(units + 2 * i, most, *hashed, dst);
      } else if (tableStep != nullptr) {
        done = written = tableStep(units + 2 * i, most, *byteTable, codes, dst);
      } else if (doubleByteStep != nullptr) {
        done = doubleByteStep(units + 2 * i, most, codes, dst, written);
      }
      if (ascii) {
        const uint32_t run = runs.narrow(units + 2 * (i + done), most - done, exceptions, dst + written);
        done += run;
        written += run;
      }
      i += done;
    }
    const uint32_t end = count - i < kStep ? count : i + kStep;
    for (; i < end; ++i) {
      const uint32_t entry = codes[UnitAt(units, i)];
      const uint16_t pair = static_cast<uint16_t>(entry);
      std::memcpy(dst + written, &pair, 2);  // first byte lowest: little-endian
      written += entry >> 16;
      unmapped |= entry == 0;
    }
    cursor.Commit(written);
  }
  return unmapped == 0;
}

bool TableEncoder::EncodeReference(const uint8_t* units, uint32_t count, DataBuffer& out) const {
  OutputCursor cursor(out);
  const bool ascii = table_->AsciiFlag();
  bool ok = true;
  uint8_t value[HashConvert::kMaxLength];
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t unit = UnitAt(units, i);
    uint32_t found = 0;
    if (ascii && unit < 0x80) {
      cursor.Put(static_cast<uint8_t>(unit));
    } else if ((found = table_->Lookup(units + 2 * i, 2, value, nullptr)) != 0) {
      for (uint32_t k = 0; k < found; ++k) cursor.Put(value[k]);
    } else if (unit == 0) {
      cursor.Put(0);
    } else {
      ok = false;
    }
  }
  return ok;
}
