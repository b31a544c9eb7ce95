#include "platform/QuorvelRand.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "os/Os.h"
#include "support/TestSupport.h"

namespace {

constexpr uint32_t kFullLow = 0, kFullHigh = 0xFFFFFFFFu;

// The generator written out independently: the draws a state leads to.
std::vector<uint32_t> ReferenceDraws(uint32_t state, int count) {
  std::vector<uint32_t> draws;
  for (int i = 0; i < count; ++i) {
    state = state * 214013u + 2531011u;
    draws.push_back((state >> 16) & 0x7FFF);
  }
  return draws;
}

std::vector<uint32_t> Draws(QuorvelRand& rand, uint32_t low, uint32_t high, int count) {
  std::vector<uint32_t> draws;
  for (int i = 0; i < count; ++i) draws.push_back(rand.RandomInRange(low, high));
  return draws;
}

struct RangeCase {
  uint32_t seed, low, high;
  std::vector<uint32_t> expected;
};

TEST(QuorvelRandTest, DrawsKnownSequences) {
  const RangeCase cases[] = {
      // The full range gives the raw draws (its width wraps to 0).
      {1, kFullLow, kFullHigh, {41, 18467, 6334, 26500, 19169, 15724}},
      // The temporary-file alphabet's range.
      {12345, 0, 35, {24, 12, 19, 21, 32, 5}},
      {12345, 100, 135, {124, 112, 119, 121, 132, 105}},
      // Bounds the wrong way round mean the same range.
      {12345, 35, 0, {24, 12, 19, 21, 32, 5}},
      {1, 0xFFFFFFF0u, kFullHigh, {0xFFFFFFF9u, 0xFFFFFFF3u, 0xFFFFFFFEu, 0xFFFFFFF4u,
                                   0xFFFFFFF1u, 0xFFFFFFFCu}},
  };
  QuorvelRand rand;
  for (const RangeCase& c : cases) {
    rand.Reseed(c.seed);
    EXPECT_EQ(Draws(rand, c.low, c.high, 6), c.expected)
        << "seed " << c.seed << ", range " << c.low << ".." << c.high;
  }
}

TEST(QuorvelRandTest, EqualBoundsAnswerWithoutDrawing) {
  QuorvelRand rand;
  rand.Reseed(1);
  EXPECT_EQ(rand.RandomInRange(5, 5), 5u);
  EXPECT_EQ(rand.RandomInRange(kFullHigh, kFullHigh), kFullHigh);
  EXPECT_EQ(rand.RandomInRange(kFullLow, kFullHigh), 41u);  // still the first draw
}

TEST(QuorvelRandTest, LaterConstructionsDoNotReseed) {
  QuorvelRand first;
  first.Reseed(7);
  QuorvelRand second;
  EXPECT_EQ(Draws(second, kFullLow, kFullHigh, 4), ReferenceDraws(7, 4));
}

TEST(QuorvelRandTest, EachThreadHasItsOwnState) {
  // The main thread's sequence is interrupted by another thread drawing; it
  // must continue undisturbed, and the other thread, never seeded, must
  // start from state 1 rather than from the main thread's seed.
  QuorvelRand rand;
  rand.Reseed(12345);
  std::vector<uint32_t> mine = Draws(rand, kFullLow, kFullHigh, 3);
  std::vector<uint32_t> theirs;
  std::thread other([&theirs] {
    QuorvelRand own;
    theirs = Draws(own, kFullLow, kFullHigh, 6);
  });
  other.join();
  const std::vector<uint32_t> rest = Draws(rand, kFullLow, kFullHigh, 3);
  mine.insert(mine.end(), rest.begin(), rest.end());
  EXPECT_EQ(mine, ReferenceDraws(12345, 6));
  EXPECT_EQ(theirs, ReferenceDraws(1, 6));
}

bool FirstConstructionSeedsFromTheClock() {
  const uint64_t before = qv::os::CalendarTimeSeconds();
  QuorvelRand rand;
  const uint64_t after = qv::os::CalendarTimeSeconds();
  const std::vector<uint32_t> drawn = Draws(rand, kFullLow, kFullHigh, 4);
  for (uint64_t seconds = before; seconds <= after; ++seconds) {
    if (drawn == ReferenceDraws(static_cast<uint32_t>(seconds), 4)) return true;
  }
  return false;
}

TEST(QuorvelRandTest, FirstConstructionInAProcessSeedsFromTheClock) {
  qvtest::ExpectInFreshProcess(FirstConstructionSeedsFromTheClock);
}

}  // namespace
