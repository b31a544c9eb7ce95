/*
 * Converts one UTF-16 unit at a time to and from UTF-8, with the virtual methods ignoring their
 * state and forwarding to the static Decode and Write.
 */
#include "charset/EncodingUtf8.h"

#include "core/DataBuffer.h"

namespace {

// Constant-initialised (the constructor is constexpr): there is no start-up
// order to get wrong, and the object lives until the module unloads.
constinit const EncodingUtf8 kInstance{};

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

const EncodingUtf8& EncodingUtf8::Instance() { return kInstance; }

int32_t EncodingUtf8::Decode(const uint8_t* bytes, uint32_t available, uint16_t* unit) {
  // Read before `available` is looked at, so callers must pass at least one byte.
  const uint8_t lead = bytes[0];
  if (lead < 0x80) {
    *unit = lead;
    return 1;
  }
  // C0 and C1 could only spell units below 0x80, which already have a one-byte form.
  if (lead < 0xC2 || lead > 0xEF) return kInvalid;
  if (lead < 0xE0) {
    if (available < 2) return kCutOff;
    if (!IsContinuation(bytes[1])) return kInvalid;
    *unit = static_cast<uint16_t>((lead & 0x1F) << 6 | (bytes[1] & 0x3F));
    return 2;
  }
  // Length is tested before the continuation bytes, so E3 41 with two bytes available is cut off,
  // not invalid.
  if (available < 3) return kCutOff;
  if (!IsContinuation(bytes[1]) || !IsContinuation(bytes[2])) return kInvalid;
  // E0 9F BF would give 0x7FF, which fits in two bytes.
  if (lead == 0xE0 && bytes[1] < 0xA0) return kInvalid;
  *unit = static_cast<uint16_t>((lead & 0x0F) << 12 | (bytes[1] & 0x3F) << 6 | (bytes[2] & 0x3F));
  return 3;
}

int32_t EncodingUtf8::DecodeChar(ConvertState&, const uint8_t* bytes, uint32_t available,
                                 uint16_t* unit) const {
  return Decode(bytes, available, unit);
}

uint32_t EncodingUtf8::EncodeUnit(ConvertState&, uint16_t unit, DataBuffer& out) const {
  uint8_t bytes[kMaxUnitBytes];
  const uint32_t count = Write(unit, bytes);
  out.Append(bytes, count);
  return count;
}
