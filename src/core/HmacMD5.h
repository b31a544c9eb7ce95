// HmacMD5: the MD5 message-digest engine (RFC 1321), in the reference
// structure of initialise / update / finalise over a caller-owned context.
// It holds no data of its own; DigestMD5 is the one-call front end.
//
// Nothing here is used for security, and there is no keyed (HMAC) operation
// despite the name: the engine exists so that HashMap can spread its keys.
#pragma once

#include <cstdint>

class HmacMD5 {
 public:
  // The RFC's context, 88 bytes: the chaining state, the message length in
  // bits modulo 2^64 (low word first), and the bytes of a partial block.
  struct Context {
    uint32_t state[4];
    uint32_t count[2];
    uint8_t buffer[64];
  };

  // A fresh context: the four standard chaining words and a zero bit count.
  static void Init(Context& context);
  // Feeds `length` bytes; `bytes` may be null only when `length` is 0.
  static void Update(Context& context, const void* bytes, uint32_t length);
  // Pads, writes the 16-byte digest and overwrites the whole context with
  // zeros, so the context must be initialised again before further use.
  static void Final(uint8_t digest[16], Context& context);
};

static_assert(sizeof(HmacMD5::Context) == 88);
