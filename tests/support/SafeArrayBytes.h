// Byte arrays as tests build and read them: one-dimensional VT_UI1
// SAFEARRAYs, read only while locked.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "automation/Automation.h"

namespace qvtest {

// Arrays with no elements at all whose other dimensions multiply far beyond
// 4 GiB, the empty dimension last or first: the four shapes with which an
// unchecked partial product of the counts stopped the process.
struct EmptyArrayShape {
  const char* name;
  VARTYPE vt;
  std::vector<SAFEARRAYBOUND> bounds;  // first dimension first, as SafeArrayCreate takes them
};

inline std::vector<EmptyArrayShape> EmptyArrayShapes() {
  return {
      {"bytes 65536 x 65536 x 0", VT_UI1, {{0x10000, 0}, {0x10000, 0}, {0, 0}}},
      {"bytes 0 x 65536 x 65536", VT_UI1, {{0, 0}, {0x10000, 0}, {0x10000, 0}}},
      {"doubles 0x10000000 x 0", VT_R8, {{0x10000000, 0}, {0, 0}}},
      {"doubles 0 x 0x10000000", VT_R8, {{0, 0}, {0x10000000, 0}}},
  };
}

// SafeArrayCreate of the shape (null when it is refused).
inline SAFEARRAY* CreateShape(EmptyArrayShape shape) {
  return SafeArrayCreate(shape.vt, static_cast<UINT>(shape.bounds.size()), shape.bounds.data());
}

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
