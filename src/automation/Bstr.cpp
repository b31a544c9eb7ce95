// BSTR for the native build. Layout of one allocation:
//
//   [uint32 byte length][content bytes ...][0][0]
//                        ^ the BSTR points here
//
// The length counts content bytes only, so a BSTR may hold an odd number of
// bytes (SysAllocStringByteLen) and any number of NULs; the two 0 bytes after
// the content keep it NUL-terminated for either reading.
#include <cstdlib>
#include <cstring>

#include "automation/Automation.h"

namespace {

constexpr size_t kPrefixBytes = sizeof(uint32_t);
constexpr size_t kTerminatorBytes = sizeof(OLECHAR);
// The length prefix is 32 bits, and the whole allocation must stay below
// 2 GiB as oleaut32's does; larger requests fail like running out of memory.
constexpr uint64_t kMaxContentBytes = 0x7FFFFFFFu - kPrefixBytes - kTerminatorBytes;

char* Prefix(BSTR text) { return reinterpret_cast<char*>(text) - kPrefixBytes; }

// A BSTR of `length` bytes copied from `bytes`, or zeroed when it is null.
BSTR AllocateBytes(const void* bytes, uint64_t length) {
  if (length > kMaxContentBytes) return nullptr;
  auto* block = static_cast<char*>(std::malloc(kPrefixBytes + length + kTerminatorBytes));
  if (!block) return nullptr;
  const auto stored = static_cast<uint32_t>(length);
  std::memcpy(block, &stored, kPrefixBytes);
  char* content = block + kPrefixBytes;
  if (bytes) {
    std::memcpy(content, bytes, length);
  } else {
    std::memset(content, 0, length);
  }
  std::memset(content + length, 0, kTerminatorBytes);
  return reinterpret_cast<BSTR>(content);
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  uint64_t length = 0;
  while (text[length] != 0) ++length;
  return AllocateBytes(text, length * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  return AllocateBytes(text, uint64_t{length} * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length) { return AllocateBytes(bytes, length); }

UINT SysStringByteLen(BSTR text) {
  if (!text) return 0;
  uint32_t length;
  std::memcpy(&length, Prefix(text), kPrefixBytes);
  return length;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

void SysFreeString(BSTR text) {
  if (text) std::free(Prefix(text));
}
