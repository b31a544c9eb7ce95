#include "core/ZipCRC.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

namespace {

// Bit-at-a-time reflected CRC-32, independent of the table.
uint32_t BitwiseCrc(const std::vector<uint8_t>& bytes) {
  uint32_t reg = 0xFFFFFFFFu;
  for (uint8_t byte : bytes) {
    reg ^= byte;
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  return ~reg;
}

uint32_t CrcOfText(const char* text) {
  return ZipCRC().ComputeCrc(text, static_cast<uint32_t>(std::strlen(text)));
}

TEST(ZipCRCTest, MatchesKnownChecksums) {
  EXPECT_EQ(CrcOfText("123456789"), 0xCBF43926u);
  EXPECT_EQ(CrcOfText("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
  EXPECT_EQ(ZipCRC().ComputeCrc(nullptr, 0), 0u);
}

TEST(ZipCRCTest, EveryTableEntryMatchesTheBitwiseDefinition) {
  // Every byte value once, then random data, so each table entry is used.
  std::vector<uint8_t> bytes(256);
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
  const std::vector<uint8_t> random = qvtest::RandomBytes(3, 4096);
  bytes.insert(bytes.end(), random.begin(), random.end());
  const ZipCRC crc;
  for (size_t length : {1u, 2u, 255u, 256u, 1000u, static_cast<unsigned>(bytes.size())}) {
    const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + length);
    EXPECT_EQ(crc.ComputeCrc(prefix.data(), static_cast<uint32_t>(length)), BitwiseCrc(prefix))
        << "length " << length;
  }
}

bool ManyThreadsRaceToTheFirstConstruction() {
  // Threads released together all race to build the table; each must see it
  // finished (ThreadSanitizer shows a race in the building itself).
  constexpr int kThreads = 16;
  std::atomic<bool> go{false};
  std::vector<uint32_t> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&go, &results, i] {
      while (!go.load()) std::this_thread::yield();
      results[i] = CrcOfText("123456789");
    });
  }
  go = true;
  for (std::thread& t : threads) t.join();
  for (uint32_t result : results) {
    if (result != 0xCBF43926u) return false;
  }
  return true;
}

TEST(ZipCRCTest, TableIsCompleteWhenThreadsBuildItTogether) {
  // A fresh process, so that no earlier test has built the table already.
  qvtest::ExpectInFreshProcess(ManyThreadsRaceToTheFirstConstruction);
}

}  // namespace
