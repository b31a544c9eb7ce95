// The library's one allocator for the blocks it hands between classes
// (StringBuffer::Detach, the decoders, DataBuffer::TakeOwnership).
//
// Two kinds of allocation. QvAlloc and its siblings are for blocks whose
// size the library itself decides (tables, small fixed records): when
// memory runs out there, or a size would not fit the 32-bit lengths the
// library keeps, the process stops in an orderly way (a message on stderr,
// then abort), so no caller ever copies into a null block or a wrapped
// size. QvTryAlloc is for blocks whose size a client decides (a content, a
// file, a result): it answers null instead, and its caller fails the call.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest block the library allocates: every length it keeps is a 32-bit
// number, signed in places, so blocks stay below 2 GiB.
constexpr uint64_t kQvMaxBlock = 0x7FFFFFFFu;

// Stops the process with a message; never returns.
[[noreturn]] void QvFatal(const char* what);

// Allocates n bytes (n may be 0, giving a valid one-byte block). Sizes are
// taken as 64-bit numbers so a caller's overflowing arithmetic is caught here.
void* QvAlloc(uint64_t n);
void* QvAllocZeroed(uint64_t n);
void* QvRealloc(void* block, uint64_t n);
void QvFree(void* block);

// As QvAlloc and QvRealloc, but null when n passes kQvMaxBlock or the block
// cannot be had (BlockLimitTestHook() can make the memory at hand small);
// QvTryRealloc leaves the block as it was then.
void* QvTryAlloc(uint64_t n);
void* QvTryAllocZeroed(uint64_t n);
void* QvTryRealloc(void* block, uint64_t n);
// Whether a block of n bytes is within kQvMaxBlock and the test hook's
// memory, for a result made by another allocator (a BSTR, a SAFEARRAY).
bool QvMayAllocate(uint64_t n);

// The test hook of the memory at hand: when `active`, QvTryAlloc and its
// siblings (and QvMayAllocate) have no block beyond `largest` bytes, as when
// a 32-bit process's address space runs out, so that the size paths are
// tested without gigabytes. Tests change it through their hooks scope
// (tests/support/HooksScope.h).
struct BlockLimit {
  bool active = false;
  uint64_t largest = 0;
};
BlockLimit& BlockLimitTestHook();

// Checks that a computed size fits the library's 32-bit lengths; stops the
// process when it does not (the same outcome as running out of memory).
uint32_t QvCheckedSize(uint64_t n);
