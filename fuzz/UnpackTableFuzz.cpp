// Fuzz target: the packed-table unpacker.
//
// Input: byte 0 chooses what the rest is and how it is loaded: bit 0 set
// loads Unicode-keyed, else code-keyed; bit 1 set gives the rest to
// UnpackPayload as a decoded payload, else to UnpackTable as a packed text
// (NUL-terminated here, marker and Base64 and, for any marker but 'x', a
// bzip2 block). Each input is loaded into a fresh table; the loaded table is
// then looked up with the input's own bytes as keys, to read back whatever
// the unpacker stored.
#include <cstring>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "charset/HashConvert.h"
#include "charset/PackedTable.h"

namespace {

constexpr uint32_t kBuckets = 269;

void LookUpEachPrefix(const HashConvert& table, const uint8_t* bytes, size_t size) {
  uint8_t value[HashConvert::kMaxLength];
  uint32_t valueLength = 0;
  for (size_t at = 0; at + 2 <= size; at += 2) {
    table.Lookup(bytes + at, 1, value, &valueLength);
    table.Lookup(bytes + at, 2, value, &valueLength);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  const bool unicodeKeyed = (data[0] & 1) != 0;
  const bool payload = (data[0] & 2) != 0;
  HashConvert table;
  table.SetBucketCount(kBuckets);
  if (payload) {
    const std::vector<uint8_t> bytes(data + 1, data + size);
    UnpackPayload(bytes.data(), static_cast<uint32_t>(bytes.size()), table, unicodeKeyed);
  } else {
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    UnpackTable(text.c_str(), table, unicodeKeyed);
  }
  LookUpEachPrefix(table, data + 1, size - 1);
  return 0;
}
