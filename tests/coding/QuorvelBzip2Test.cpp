#include "coding/QuorvelBzip2.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/DataBuffer.h"
#include "support/PackedBlock.h"
#include "support/TestSupport.h"

namespace {

using qvtest::CompressedBlock;

std::vector<uint8_t> SamplePayload() { return qvtest::RandomBytes(7, 5000); }

// Decompresses `block` into an output that already holds "old".
struct Result {
  bool ok;
  std::vector<uint8_t> output;
};

Result Decompress(const std::vector<uint8_t>& block) {
  DataBuffer input;
  input.Append(block.data(), static_cast<uint32_t>(block.size()));
  DataBuffer output;
  output.Append("old", 3);
  bool ok = QuorvelBzip2().Decompress(input, output);
  return {ok, std::vector<uint8_t>(output.Data(), output.Data() + output.Size())};
}

TEST(QuorvelBzip2Test, DecompressesABlockToItsPayload) {
  const auto payload = SamplePayload();
  Result r = Decompress(CompressedBlock(payload));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.output, payload);
}

TEST(QuorvelBzip2Test, EmptyInputEmptiesTheOutput) {
  Result r = Decompress({});
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.output.empty());
}

TEST(QuorvelBzip2Test, WrongMagicFailsAndLeavesTheOutputAlone) {
  for (auto block : {std::vector<uint8_t>{0xE1, 0xA7, 0x94}, CompressedBlock(SamplePayload())}) {
    block[0] ^= 1;
    Result r = Decompress(block);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.output, (std::vector<uint8_t>{'o', 'l', 'd'}));
  }
}

// Once the magic number matches the result is true; a block that cannot be
// decompressed into its stored length plus 20 bytes leaves nothing.
TEST(QuorvelBzip2Test, UndecompressibleBlocksGiveAnEmptyOutput) {
  const auto payload = SamplePayload();
  const auto size = static_cast<uint32_t>(payload.size());
  auto damaged = CompressedBlock(payload);
  damaged[damaged.size() / 2] ^= 0x55;
  auto truncated = CompressedBlock(payload);
  truncated.resize(truncated.size() - 10);
  const std::vector<std::vector<uint8_t>> cases = {
      {0xE1, 0xA7, 0x94, 0xB3},           // no length
      {0xE1, 0xA7, 0x94, 0xB3, 5, 0, 0},  // half a length
      CompressedBlock(payload, size - 21),
      CompressedBlock(payload, 0xFFFFFFFFu),  // would wrap a 32-bit size
      CompressedBlock(payload, QuorvelBzip2::kMaxPayloadLength + 1),
      damaged,
      truncated,
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    Result r = Decompress(cases[i]);
    EXPECT_TRUE(r.ok) << "case " << i;
    EXPECT_TRUE(r.output.empty()) << "case " << i;
  }
}

TEST(QuorvelBzip2Test, StoredLengthIsOnlyTheRoomOffered) {
  const auto payload = SamplePayload();
  const auto size = static_cast<uint32_t>(payload.size());
  // 20 bytes of slack absorb a short stored length; a long one is harmless.
  for (uint32_t stored : {size - 20, size, size + 1000}) {
    Result r = Decompress(CompressedBlock(payload, stored));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.output, payload) << "stored length " << stored;
  }
}

}  // namespace
