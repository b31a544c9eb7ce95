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

BlockLimit& BlockLimitTestHook() {
  static BlockLimit limit;
  return limit;
}

bool QvMayAllocate(uint64_t n) {
  const BlockLimit& limit = BlockLimitTestHook();
  return n <= kQvMaxBlock && !(limit.active && n > limit.largest);
}

void* QvTryAlloc(uint64_t n) {
  if (!QvMayAllocate(n)) return nullptr;
  void* p = std::malloc(n == 0 ? 1 : static_cast<size_t>(n));
  return p ? Advised(p, n) : nullptr;
}

void* QvTryAllocZeroed(uint64_t n) {
  if (!QvMayAllocate(n)) return nullptr;
  void* p = std::calloc(n == 0 ? 1 : static_cast<size_t>(n), 1);
  return p ? Advised(p, n) : nullptr;
}

void* QvTryRealloc(void* block, uint64_t n) {
  if (!QvMayAllocate(n)) return nullptr;
  void* p = std::realloc(block, n == 0 ? 1 : static_cast<size_t>(n));
  return p ? Advised(p, n) : nullptr;
}

uint32_t QvCheckedSize(uint64_t n) {
  if (n > kQvMaxBlock) QvFatal("size exceeds the 32-bit limit");
  return static_cast<uint32_t>(n);
}
