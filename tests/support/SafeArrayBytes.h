// Byte arrays as tests build and read them: one-dimensional VT_UI1
// SAFEARRAYs, read only while locked.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "automation/Automation.h"

namespace qvtest {

inline SAFEARRAY* NewByteArray(const std::vector<uint8_t>& bytes, LONG lowerBound = 0) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, lowerBound, static_cast<ULONG>(bytes.size()));
  void* data = nullptr;
  if (array && SUCCEEDED(SafeArrayAccessData(array, &data))) {
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(array);
  }
  return array;
}

// The elements of a one-dimensional array of one-byte elements.
inline std::vector<uint8_t> ByteArrayContent(SAFEARRAY* array) {
  EXPECT_EQ(SafeArrayGetDim(array), 1u);
  EXPECT_EQ(SafeArrayGetElemsize(array), 1u);
  LONG lower = 0;
  LONG upper = -1;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
  void* data = nullptr;
  if (upper < lower || FAILED(SafeArrayAccessData(array, &data))) return {};
  const auto* first = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> content(first, first + (upper - lower + 1));
  SafeArrayUnaccessData(array);
  return content;
}

}  // namespace qvtest
