/*
 * Fills the two UTF-7 lookup tables from short character lists, once per process.
 */
#include "charset/Utf7Tables.h"

#include <cstring>

namespace {

constexpr char kSetD[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'(),-./:?";
constexpr char kDirectSpaces[] = " \t\r\n";

}  // namespace

const Utf7Tables& Utf7Tables::Get() {
  static const Utf7Tables tables;
  return tables;
}

Utf7Tables::Utf7Tables() {
  // Bytes of 0xFF read as -1 in int8_t. Both tables start with the default answer, and the loops
  // overwrite the exceptions.
  std::memset(value_, -1, sizeof value_);
  std::memset(mustShift_, 1, sizeof mustShift_);
  for (int8_t v = 0; kAlphabet[v] != 0; ++v) value_[static_cast<uint8_t>(kAlphabet[v])] = v;
  for (const char* c = kSetD; *c != 0; ++c) mustShift_[static_cast<uint8_t>(*c)] = 0;
  for (const char* c = kDirectSpaces; *c != 0; ++c) mustShift_[static_cast<uint8_t>(*c)] = 0;
}
