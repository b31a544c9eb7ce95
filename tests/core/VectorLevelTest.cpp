// The vector level: found from the CPU as the compiler's own feature test
// finds it, and lowered, never raised, by the test hook.
#include "core/VectorLevel.h"

#include <gtest/gtest.h>

#include "support/HooksScope.h"

namespace {

#if QV_X86_KERNELS
TEST(VectorLevelTest, DetectionAgreesWithTheCompilersFeatureTest) {
  __builtin_cpu_init();
  VectorLevel expected = VectorLevel::kScalar;
  // Each level needs every one below it too, as the detection does.
  const bool next[] = {
      __builtin_cpu_supports("sse2") != 0,
      __builtin_cpu_supports("ssse3") != 0,
      __builtin_cpu_supports("sse4.1") != 0,
      __builtin_cpu_supports("avx2") != 0,
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"),
      __builtin_cpu_supports("avx512vbmi") != 0,
  };
  for (const bool has : next) {
    if (!has) break;
    expected = static_cast<VectorLevel>(static_cast<uint32_t>(expected) + 1);
  }
  EXPECT_EQ(DetectedVectorLevel(), expected);
}
#endif

TEST(VectorLevelTest, TheHookLowersTheLevelButNeverRaisesIt) {
  const VectorLevel detected = DetectedVectorLevel();
  EXPECT_EQ(ActiveVectorLevel(), detected);
  for (uint32_t level = 0; level < kVectorLevels + 1; ++level) {
    qvtest::HooksScope hooks;
    hooks.LimitVectorLevel(static_cast<VectorLevel>(level));
    const uint32_t want = std::min(level, static_cast<uint32_t>(detected));
    EXPECT_EQ(static_cast<uint32_t>(ActiveVectorLevel()), want) << "limit " << level;
  }
  EXPECT_EQ(ActiveVectorLevel(), detected);
}

// A table names the levels that have an entry of their own, in any order;
// every other level takes the next lower one's, and a table without a
// scalar entry has none (0) below its lowest level.
TEST(VectorLevelTest, ALevelTableFillsEachLevelFromTheNextLowerOne) {
  using L = VectorLevel;
  constexpr auto kFromScalar = LevelTable<int>(1).With(L::kAvx2, 5).With(L::kSse2, 2);
  constexpr auto kFromSsse3 = LevelTable<int>().With(L::kAvx512, 6).With(L::kSsse3, 3);
  const struct {
    VectorLevel level;
    int fromScalar;
    int fromSsse3;
  } kCases[] = {
      {L::kScalar, 1, 0}, {L::kSse2, 2, 0}, {L::kSsse3, 2, 3}, {L::kSse41, 2, 3}, {L::kAvx2, 5, 3}, {L::kAvx512, 5, 6},
      {L::kAvx512Vbmi, 5, 6},
  };
  static_assert(kFromScalar[L::kAvx512] == 5, "the table is a constant");
  for (const auto& c : kCases) {
    EXPECT_EQ(kFromScalar[c.level], c.fromScalar) << VectorLevelName(c.level);
    EXPECT_EQ(kFromSsse3[c.level], c.fromSsse3) << VectorLevelName(c.level);
  }
  qvtest::HooksScope hooks;
  hooks.LimitVectorLevel(L::kScalar);
  EXPECT_EQ(kFromScalar.Active(), 1);
}

}  // namespace
