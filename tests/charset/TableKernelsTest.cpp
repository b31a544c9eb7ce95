// The single-byte block steps of TableKernels.h on their own, at every
// vector level: what each step takes, and not only what the conversion
// makes of it (the callers' loops take whatever a step leaves, so a step
// that gives up too early converts correctly, only slowly).
#include "charset/TableKernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "charset/CharsetTestSupport.h"
#include "charset/TableRegistry.h"
#include "charset/TableDecoder.h"
#include "support/TestSupport.h"
#include "support/VectorLevels.h"

namespace {

using qvtest::Bytes;
using TableKernelsTest = qvtest::VectorLevelFixture;

// A single-byte page made up for the hashed step, with every one of its
// 64 slots in use: ASCII and 0xA0-0xFF are their own bytes, 0x80-0x9F
// too but inside the exception range (so they are hashed), and
// U+4020-U+403F encode to 0xA0-0xBF (unit * 1024 puts them in slots 0-31
// and 32-63). U+0180 is a best fit for 'A'.
struct MadeUpPage {
  MadeUpPage() : codes(0x10000, 0) {
    for (uint32_t u = 0; u < 0x100; ++u) codes[u] = kOneByte | u;
    for (uint32_t k = 0; k < 32; ++k) codes[0x4020 + k] = kOneByte | (0xA0 + k);
    codes[0x0180] = kOneByte | 'A';
  }
  std::vector<uint32_t> codes;
  const ByteRange exceptions{0x80, 0x20};
};

// 64 units of Latin text (own bytes) with `unit` at `at`.
Bytes LatinUnitsWith(uint32_t unit, uint32_t at) {
  Bytes units;
  for (uint32_t k = 0; k < 64; ++k) {
    const uint32_t u = k == at ? unit : (k % 3 == 0 ? 0xE9 : 'a' + k % 26);
    units.push_back(static_cast<uint8_t>(u));
    units.push_back(static_cast<uint8_t>(u >> 8));
  }
  return units;
}

TEST_P(TableKernelsTest, HashedStepTakesTheUnitOfEverySlotAndNoOther) {
  const HashedEncodeStep step = ActiveTableKernels().hashedEncode;
  if (step == nullptr) GTEST_SKIP() << "no hashed step at this level";
  const MadeUpPage page;
  HashedUnits table;
  ASSERT_TRUE(PrepareHashedUnits(page.codes.data(), page.exceptions, table));
  const auto slotOf = [&](uint32_t u) {
    return static_cast<uint32_t>(static_cast<uint16_t>(u * table.multiplier) >> HashedUnits::kShift);
  };
  for (uint32_t slot = 0; slot < HashedUnits::kSlots; ++slot) {
    const uint32_t unit = table.units[slot];
    ASSERT_NE(unit, 0u) << "slot " << slot << " in use";
    ASSERT_EQ(slotOf(unit), slot);
    // A unit the page lacks in the same slot.
    uint32_t sharing = 0x1000;
    while (slotOf(sharing) != slot || page.codes[sharing] != 0) ++sharing;
    for (uint32_t at : {0u, 17u, 31u, 32u, 63u}) {
      const Bytes units = LatinUnitsWith(unit, at);
      uint8_t bytes[64];
      ASSERT_EQ(step(units.data(), 64, table, bytes), 64u) << "unit " << unit << " at " << at;
      for (uint32_t k = 0; k < 64; ++k) {
        const uint32_t u = units[2 * k] | units[2 * k + 1] << 8;
        ASSERT_EQ(bytes[k], page.codes[u] & 0xFF) << "unit " << unit << " at " << at << ", item " << k;
      }
      // A unit that shares the slot but is not its unit, the best fit, and
      // a unit of no slot: the step stops before their block.
      for (uint32_t other : {sharing, 0x0180u, 0x2122u}) {
        const Bytes odd = LatinUnitsWith(other, at);
        EXPECT_EQ(step(odd.data(), 64, table, bytes), at < 32 ? 0u : 32u) << "unit " << other << " at " << at;
      }
    }
  }
}

TEST(TableKernelsPrepareTest, HashedUnitsNeedFewUnitsSetApart) {
  MadeUpPage page;
  HashedUnits table;
  // 65 units to hash: more than the slots.
  page.codes[0x5000] = kOneByte | 0xC0;
  EXPECT_FALSE(PrepareHashedUnits(page.codes.data(), page.exceptions, table));
  // Units that encode to ASCII (a best fit) are left to the plain loop.
  page.codes[0x5000] = kOneByte | 'A';
  EXPECT_TRUE(PrepareHashedUnits(page.codes.data(), page.exceptions, table));
}

// What the decoder's single-byte array holds for a page (TableKernels.h).
std::vector<uint32_t> SingleByteEntries(uint32_t codePage) {
  const TableDecoder& decoder = *TableRegistry::Decoder(codePage);
  std::vector<uint32_t> single(256, 0);
  for (uint32_t b = 0; b < 256; ++b) {
    const qvtest::Converted alone =
        qvtest::Run({static_cast<uint8_t>(b)},
                    [&](const uint8_t* p, uint32_t n, DataBuffer& out) { return decoder.DecodeReference(p, n, out); });
    if (alone.ok) single[b] = kMapped | alone.bytes[0] | alone.bytes[1] << 8;
  }
  return single;
}

ByteRange HighExceptionsOf(const std::vector<uint32_t>& single) {
  return HighExceptions([&](uint32_t b) { return single[b] == (kMapped | b); });
}

// Mapped text takes the near-identity step to the last whole block (64
// bytes, the widest), every byte as its unit; an unmappable byte stops it
// before its block.
TEST_P(TableKernelsTest, NearIdentityStepTakesEveryBlockOfMappedBytes) {
  const NearIdentityStep step = ActiveTableKernels().nearIdentity;
  if (step == nullptr) GTEST_SKIP() << "no near-identity step at this level";
  for (uint32_t codePage : {1252u, 28591u, 28605u}) {
    const std::vector<uint32_t> single = SingleByteEntries(codePage);
    const ByteRange exceptions = HighExceptionsOf(single);
    Bytes mapped;
    for (uint8_t b : qvtest::RandomBytes(codePage, 4 * 256 + 64)) {
      if (single[b] != 0) mapped.push_back(b);
    }
    mapped.resize(1024);
    std::vector<uint8_t> units(2 * mapped.size());
    const uint32_t done = step(mapped.data(), 1024, single.data(), exceptions, units.data());
    ASSERT_EQ(done, 1024u) << codePage;
    for (uint32_t k = 0; k < done; ++k) {
      ASSERT_EQ(units[2 * k] | units[2 * k + 1] << 8, single[mapped[k]] & 0xFFFF) << codePage << ", item " << k;
    }
    for (uint32_t b = 0x80; b < 0x100; ++b) {
      if (single[b] != 0) continue;
      Bytes odd = mapped;
      odd[700] = static_cast<uint8_t>(b);
      EXPECT_LE(step(odd.data(), 1024, single.data(), exceptions, units.data()), 700u) << codePage << ", byte " << b;
    }
  }
}

QV_INSTANTIATE_FOR_VECTOR_LEVELS(TableKernelsTest);

}  // namespace
