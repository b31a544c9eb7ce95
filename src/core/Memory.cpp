#include "core/Memory.h"

#include <cstdio>
#include <cstdlib>

void QvFatal(const char* what) {
  std::fprintf(stderr, "QuorvelUtil: fatal: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

namespace {
size_t BlockSize(uint64_t n) {
  if (n > kQvMaxBlock) QvFatal("block size exceeds the 32-bit limit");
  return n == 0 ? 1 : static_cast<size_t>(n);
}
}  // namespace

void* QvAlloc(uint64_t n) {
  void* p = std::malloc(BlockSize(n));
  if (!p) QvFatal("out of memory");
  return p;
}

void* QvAllocZeroed(uint64_t n) {
  void* p = std::calloc(BlockSize(n), 1);
  if (!p) QvFatal("out of memory");
  return p;
}

void* QvRealloc(void* block, uint64_t n) {
  void* p = std::realloc(block, BlockSize(n));
  if (!p) QvFatal("out of memory");
  return p;
}

void QvFree(void* block) { std::free(block); }

uint32_t QvCheckedSize(uint64_t n) {
  if (n > kQvMaxBlock) QvFatal("size exceeds the 32-bit limit");
  return static_cast<uint32_t>(n);
}
