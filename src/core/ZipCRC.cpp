// The table is built the way the CRC is defined rather than with the usual
// reflected shortcut: each byte value is reflected, run through eight steps
// of the plain (unreflected) polynomial division, and the 32-bit remainder
// reflected back. The result is the standard reflected table.
#include "core/ZipCRC.h"

#include <array>

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7;

using CrcTable = std::array<uint32_t, 256>;

uint32_t Reflect(uint32_t value, int bits) {
  uint32_t reflected = 0;
  for (int i = 0; i < bits; ++i) {
    if (value & (1u << i)) reflected |= 1u << (bits - 1 - i);
  }
  return reflected;
}

CrcTable BuildTable() {
  CrcTable table{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t reg = Reflect(byte, 8) << 24;
    for (int step = 0; step < 8; ++step) {
      reg = (reg & 0x80000000u) ? (reg << 1) ^ kPolynomial : reg << 1;
    }
    table[byte] = Reflect(reg, 32);
  }
  return table;
}

// A function-local static is initialised exactly once, and other threads
// that arrive meanwhile wait until it is complete.
const CrcTable& Table() {
  static const CrcTable table = BuildTable();
  return table;
}

}  // namespace

ZipCRC::ZipCRC() { Table(); }

uint32_t ZipCRC::ComputeCrc(const void* bytes, uint32_t length) const {
  const CrcTable& table = Table();
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint32_t reg = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < length; ++i) reg = table[(reg ^ p[i]) & 0xFF] ^ (reg >> 8);
  return ~reg;
}
