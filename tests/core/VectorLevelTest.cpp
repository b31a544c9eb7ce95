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

}  // namespace
