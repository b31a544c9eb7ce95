// DigestMD5: the MD5 digest of a whole DataBuffer (all of its bytes, an
// empty buffer included) in one call, on top of the HmacMD5 engine.
#pragma once

#include <cstdint>

#include "core/DataBuffer.h"

class DigestMD5 {
 public:
  static void Digest(const DataBuffer& in, uint8_t out[16]);
};
