#include "core/Memory.h"

#include <cstdio>
#include <cstdlib>

#include "os/Os.h"

void QvFatal(const char* what) {
  std::fprintf(stderr, "QuorvelUtil: fatal: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

namespace {
// From this size on, a block comes straight from the system (glibc maps
// blocks above 32 MiB afresh), and first writing it is dominated by page
// faults; such blocks get the huge-page hint.
constexpr uint64_t kLargeBlock = 32u << 20;

void* Advised(void* block, uint64_t n) {
  if (n >= kLargeBlock) qv::os::AdviseLargeBlock(block, static_cast<size_t>(n));
  return block;
}

size_t BlockSize(uint64_t n) {
  if (n > kQvMaxBlock) QvFatal("block size exceeds the 32-bit limit");
  return n == 0 ? 1 : static_cast<size_t>(n);
}
}  // namespace

void* QvAlloc(uint64_t n) {
  void* p = std::malloc(BlockSize(n));
  if (!p) QvFatal("out of memory");
  return Advised(p, n);
}

void* QvAllocZeroed(uint64_t n) {
  void* p = std::calloc(BlockSize(n), 1);
  if (!p) QvFatal("out of memory");
  return Advised(p, n);
}

void* QvRealloc(void* block, uint64_t n) {
  void* p = std::realloc(block, BlockSize(n));
  if (!p) QvFatal("out of memory");
  return Advised(p, n);
}

void QvFree(void* block) { std::free(block); }

uint32_t QvCheckedSize(uint64_t n) {
  if (n > kQvMaxBlock) QvFatal("size exceeds the 32-bit limit");
  return static_cast<uint32_t>(n);
}
