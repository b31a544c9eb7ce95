#include "charset/EncodingUtf8.h"

#include "core/DataBuffer.h"

namespace {

// Constant-initialised (the constructor is constexpr): there is no start-up
// order to get wrong, and the object lives until the module unloads.
constinit const EncodingUtf8 kInstance{};

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

const EncodingUtf8& EncodingUtf8::Instance() { return kInstance; }

int32_t EncodingUtf8::Decode(const uint8_t* bytes, uint32_t available, char32_t* value) {
  const uint8_t lead = bytes[0];
  if (lead < 0x80) {
    *value = lead;
    return 1;
  }
  if (lead < 0xC2 || lead > 0xF4) return kInvalid;
  if (lead < 0xE0) {
    if (available < 2) return kCutOff;
    if (!IsContinuation(bytes[1])) return kInvalid;
    *value = static_cast<char32_t>((lead & 0x1F) << 6 | (bytes[1] & 0x3F));
    return 2;
  }
  if (lead < 0xF0) {
    if (available < 3) return kCutOff;
    if (!IsContinuation(bytes[1]) || !IsContinuation(bytes[2])) return kInvalid;
    if (lead == 0xE0 && bytes[1] < 0xA0) return kInvalid;
    *value = static_cast<char32_t>((lead & 0x0F) << 12 | (bytes[1] & 0x3F) << 6 | (bytes[2] & 0x3F));
    return 3;
  }
  if (available < 4) return kCutOff;
  if (!IsContinuation(bytes[1]) || !IsContinuation(bytes[2]) || !IsContinuation(bytes[3])) return kInvalid;
  if ((lead == 0xF0 && bytes[1] < 0x90) || (lead == 0xF4 && bytes[1] > 0x8F)) return kInvalid;
  *value = static_cast<char32_t>((lead & 0x07) << 18 | (bytes[1] & 0x3F) << 12 | (bytes[2] & 0x3F) << 6 |
                                 (bytes[3] & 0x3F));
  return 4;
}

int32_t EncodingUtf8::DecodeChar(ConvertState&, const uint8_t* bytes, uint32_t available,
                                 char32_t* value) const {
  return Decode(bytes, available, value);
}

uint32_t EncodingUtf8::EncodeUnit(ConvertState&, char32_t value, DataBuffer& out) const {
  uint8_t bytes[kMaxCharBytes];
  const uint32_t count = Write(value, bytes);
  out.Append(bytes, count);
  return count;
}
