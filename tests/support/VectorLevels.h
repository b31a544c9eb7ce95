// The vector levels this machine runs, for tests that compare every level's
// kernels with the plain paths: a value-parameterized suite instantiated
// with AvailableVectorLevels() has one instance per level the CPU has, and
// VectorLevelFixture runs each test at its level.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VectorLevel.h"
#include "support/HooksScope.h"

namespace qvtest {

inline std::vector<VectorLevel> AvailableVectorLevels() {
  std::vector<VectorLevel> levels;
  for (uint32_t level = 0; level <= static_cast<uint32_t>(DetectedVectorLevel()); ++level) {
    levels.push_back(static_cast<VectorLevel>(level));
  }
  return levels;
}

inline std::string VectorLevelName(const testing::TestParamInfo<VectorLevel>& info) {
  return ::VectorLevelName(info.param);
}

class VectorLevelFixture : public testing::TestWithParam<VectorLevel> {
 protected:
  void SetUp() override { hooks_.LimitVectorLevel(GetParam()); }

 private:
  HooksScope hooks_;
};

}  // namespace qvtest

#define QV_INSTANTIATE_FOR_VECTOR_LEVELS(Suite) \
  INSTANTIATE_TEST_SUITE_P(Levels, Suite, testing::ValuesIn(qvtest::AvailableVectorLevels()), qvtest::VectorLevelName)
