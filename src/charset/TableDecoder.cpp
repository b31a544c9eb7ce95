#include "charset/TableDecoder.h"

#include <algorithm>
#include <cstring>

#include "charset/AsciiRun.h"
#include "charset/HashConvert.h"
#include "charset/TableKernels.h"
#include "charset/UnicodeLookup.h"
#include "core/Memory.h"
#include "core/OutputCursor.h"

namespace {

// Positions the fast loop decodes per claim of output room (2 bytes each).
constexpr uint32_t kStep = 32;
// The most high bytes that are not their own units (0x80-0x9F on 1252) for
// which the near-identity blocks beat the table step: text in such a page
// is mostly ASCII and own bytes.
constexpr uint32_t kNearIdentitySpan = 0x20;

void PutUnit(OutputCursor& out, uint32_t unit) {
  out.Put2(static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8));
}

void PutValue(OutputCursor& out, const uint8_t* value, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) out.Put(value[i]);
}

}  // namespace

TableDecoder::TableDecoder(UnicodeLookup* lookup, bool asciiFlag) : lookup_(lookup), asciiFlag_(asciiFlag) {
  DeriveSingleByte();
}

TableDecoder::TableDecoder(HashConvert* table) : table_(table), asciiFlag_(table->AsciiFlag()) {
  DeriveDoubleByte();
}

TableDecoder::~TableDecoder() {
  delete lookup_;
  delete table_;
  QvFree(single_);
  QvFree(pairs_);
  delete byteTable_;
}

void TableDecoder::DeriveSingleByte() {
  single_ = static_cast<uint32_t*>(QvAllocZeroed(256 * sizeof(uint32_t)));
  single_[0] = kMapped;
  for (uint32_t b = 1; b < 256; ++b) {
    const uint16_t unit = lookup_->Unit(static_cast<uint8_t>(b));
    single_[b] = unit != 0 ? kMapped | unit : 0;
  }
  fast_ = true;
  // Blocks of ASCII only when every byte below 0x80 is its own unit.
  asciiRuns_ = asciiFlag_;
  for (uint32_t b = 0; b < 0x80 && asciiRuns_; ++b) asciiRuns_ = single_[b] == (kMapped | b);
  exceptions_ = HighExceptions([this](uint32_t b) { return single_[b] == (kMapped | b); });
  if (!asciiRuns_ || exceptions_.span > kNearIdentitySpan) {
    uint16_t units[256];
    for (uint32_t b = 0; b < 256; ++b) units[b] = static_cast<uint16_t>(single_[b]);
    byteTable_ = new ByteDecodeTable;
    PrepareByteDecodeTable(units, *byteTable_);
  }
}

void TableDecoder::DeriveDoubleByte() {
  single_ = static_cast<uint32_t*>(QvAllocZeroed(256 * sizeof(uint32_t)));
  // What the rules give a byte before its 1-byte key is looked at.
  single_[0] = kMapped;
  if (asciiFlag_) {
    for (uint32_t b = 1; b < 0x80; ++b) single_[b] = kMapped | b;
  }
  // One unit more than the pairs: the gathers of the pair runs read 4 bytes
  // at each pair's unit (kPairSlack).
  pairs_ = static_cast<uint16_t*>(QvAllocZeroed((0x10000 + kPairSlack) * sizeof(uint16_t)));
  bool asciiLead = false;  // whether a 2-byte key begins with a byte below 0x80
  bool exact = true;
  table_->VisitEntries([&](const uint8_t* key, uint32_t keyLength, const uint8_t* value,
                           uint32_t valueLength) {
    const uint32_t unit = valueLength == 2 ? value[0] | static_cast<uint32_t>(value[1]) << 8 : 0;
    if (keyLength == 1) {
      if (single_[key[0]] & kMapped) return;  // hidden by the rules or by an earlier entry
      if (valueLength != 2) exact = false;
      single_[key[0]] = kMapped | unit;
    } else if (keyLength == 2) {
      uint16_t& pair = pairs_[key[0] << 8 | key[1]];
      if (pair != 0) return;  // an earlier entry with this key wins
      if (valueLength != 2 || unit == 0) exact = false;
      asciiLead = asciiLead || key[0] < 0x80;
      pair = static_cast<uint16_t>(unit);
    } else if (keyLength <= 4) {
      exact = false;  // reached by the 3- and 4-byte probes
    }
  });
  fast_ = exact;
  asciiRuns_ = exact && asciiFlag_ && !asciiLead;
  for (uint32_t code = 0; code < 0x10000; ++code) {
    if (pairs_[code] != 0) leads_[code >> 13] |= 1u << (code >> 8 & 31);
  }
}

bool TableDecoder::Decode(const uint8_t* bytes, uint32_t length, DataBuffer& out) const {
  if (!fast_) return DecodeReference(bytes, length, out);
  return lookup_ ? DecodeFast<false>(bytes, length, out) : DecodeFast<true>(bytes, length, out);
}

// Walks the characters as DecodeDoubleByteReference does: the shortest key
// that the table has, else the byte alone. A table with the fast path has
// every 2-byte key in the pairs array and no longer key, so one load per
// character answers what the hash probes would (a walk of probes costs
// several times the conversion of the same bytes). Nor need its walk start
// at the beginning: a byte that begins no pair is a character of its own or
// a pair's second byte, so a character begins after it; the walk starts
// after the last such byte before the end, a few bytes back in most text.
uint32_t TableDecoder::SettledLength(const uint8_t* bytes, uint32_t length) const {
  if (lookup_) return length;
  constexpr uint32_t kLongestKey = 4;
  uint32_t i = 0;
  if (fast_) {
    if (length < kLongestKey) return 0;
    for (uint32_t at = length - kLongestKey; at-- > 0;) {
      const uint8_t b = bytes[at];
      if ((leads_[b >> 5] >> (b & 31) & 1) == 0) {
        i = at + 1;
        break;
      }
    }
    while (length - i >= kLongestKey) i += pairs_[bytes[i] << 8 | bytes[i + 1]] != 0 ? 2 : 1;
    return i;
  }
  uint8_t value[HashConvert::kMaxLength];
  while (length - i >= kLongestKey) {
    uint32_t keyLength = 2;
    while (keyLength <= kLongestKey && table_->Lookup(bytes + i, keyLength, value, nullptr) == 0) ++keyLength;
    i += keyLength <= kLongestKey ? keyLength : 1;
  }
  return i;
}

bool TableDecoder::DecodeReference(const uint8_t* bytes, uint32_t length, DataBuffer& out) const {
  return lookup_ ? DecodeSingleByteReference(bytes, length, out)
                 : DecodeDoubleByteReference(bytes, length, out);
}

// The arrays give every position what the reference rules give it: the
// pair when its row has the trail byte, else the byte alone. A byte alone
// is written without branching on whether it maps: its unit is stored
// either way and the write position moves on only when it does.
template <bool DoubleByte>
bool TableDecoder::DecodeFast(const uint8_t* bytes, uint32_t length, DataBuffer& out) const {
  OutputCursor cursor(out);
  // NOTE: in locals, so that the compiler need not load them again after
  // every byte stored into the output (a byte store may alias any member).
  const uint32_t* const single = single_;
  const uint16_t* const pairs = pairs_;
  const bool asciiRuns = asciiRuns_;
  const AsciiRunKernels ascii = ActiveAsciiRuns();
  const TableKernels steps = ActiveTableKernels();
  const NearIdentityStep nearIdentity = DoubleByte ? nullptr : steps.nearIdentity;
  const ByteRange exceptions = exceptions_;
  const ByteDecodeTable* const byteTable = byteTable_;
  const ByteDecodeStep tableStep = byteTable != nullptr ? ActiveByteTableSteps().decode : nullptr;
  PairDecodeStep pairRun = nullptr;
  if (DoubleByte) pairRun = asciiRuns && steps.mixedBlocks ? steps.mixedBlocks : steps.pairRun;
  const DoubleByteTables doubleByte = {pairs, single, leads_};
  uint32_t mapped = kMapped;
  uint32_t i = 0;
  while (i < length) {
    uint8_t* dst = cursor.Claim(2 * kStep);
    uint32_t written = 0;
    if (asciiRuns || tableStep != nullptr || pairRun != nullptr) {
      // Blocks (of pairs, of ASCII, of mostly own bytes, or through the
      // table) as far as the room leaves the 2 * kStep bytes of the loop
      // below.
      const uint32_t most = std::min(length - i, (cursor.Room() - 2 * kStep) / 2);
      // Single bytes and ASCII write two bytes per byte; pairs (on
      // double-byte pages) one unit per two bytes.
      uint32_t done = 0;
      if (tableStep != nullptr) {
        done = tableStep(bytes + i, most, *byteTable, dst);
      } else if (nearIdentity != nullptr) {
        done = nearIdentity(bytes + i, most, single, exceptions, dst);
      }
      written = 2 * done;
      if (pairRun != nullptr) done = pairRun(bytes + i, most, doubleByte, dst, written);
      if (asciiRuns) {
        const uint32_t run = ascii.widen(bytes + i + done, most - done, dst + written);
        done += run;
        written += 2 * run;
      }
      i += done;
    }
    const uint32_t start = i;
    const uint32_t end = length - i < kStep ? length : i + kStep;
    // Positions with a byte after them may begin a pair; the last byte of
    // the input is always alone.
    const uint32_t pairEnd = DoubleByte ? std::min(end, length - 1) : 0;
    while (i < pairEnd) {
      const uint8_t b = bytes[i];
      const uint16_t unit = pairs[b << 8 | bytes[i + 1]];
      if (unit != 0) {
        // Where a pair step exists, it takes the pairs after the items it
        // could not.
        if (pairRun != nullptr && i != start) break;
        StoreUnit(dst + written, unit);
        written += 2;
        i += 2;
        continue;
      }
      const uint32_t alone = single[b];
      StoreUnit(dst + written, alone);
      written += (alone >> 15) & 2;
      mapped &= alone;
      ++i;
    }
    // The rest, unless the pair loop stopped early for the pair step.
    for (; i < end && i >= pairEnd; ++i) {
      const uint32_t alone = single[bytes[i]];
      StoreUnit(dst + written, alone);
      written += (alone >> 15) & 2;
      mapped &= alone;
    }
    cursor.Commit(written);
  }
  return mapped != 0;
}

bool TableDecoder::DecodeSingleByteReference(const uint8_t* bytes, uint32_t length,
                                             DataBuffer& out) const {
  OutputCursor cursor(out);
  bool ok = true;
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t b = bytes[i];
    if (b == 0) {
      PutUnit(cursor, 0);
    } else if (lookup_->Unit(b) != 0) {
      PutUnit(cursor, lookup_->Unit(b));
    } else {
      ok = false;
    }
  }
  return ok;
}

bool TableDecoder::DecodeDoubleByteReference(const uint8_t* bytes, uint32_t length,
                                             DataBuffer& out) const {
  OutputCursor cursor(out);
  bool ok = true;
  uint8_t value[HashConvert::kMaxLength];
  uint32_t i = 0;
  while (i < length) {
    const uint32_t remaining = length - i;
    // The 2-, 3- and 4-byte keys, as far as the input reaches.
    uint32_t found = 0;
    uint32_t keyLength = 2;
    for (; keyLength <= 4 && keyLength <= remaining && found == 0; ++keyLength) {
      found = table_->Lookup(bytes + i, keyLength, value, nullptr);
    }
    if (found != 0) {
      PutValue(cursor, value, found);
      i += keyLength - 1;
      continue;
    }
    const uint8_t b = bytes[i];
    if (b == 0 || (asciiFlag_ && b < 0x80)) {
      PutUnit(cursor, b);
    } else if ((found = table_->Lookup(&b, 1, value, nullptr)) != 0) {
      PutValue(cursor, value, found);
    } else {
      ok = false;
    }
    ++i;
  }
  return ok;
}
