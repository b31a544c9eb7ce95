// The library's one allocator for the blocks it hands between classes
// (StringBuffer::Detach, the decoders, DataBuffer::TakeOwnership).
//
// Allocation failures are not reported to callers: when memory runs out, or
// when a size would not fit the 32-bit lengths the library keeps, the
// process stops in an orderly way (a message on stderr, then abort), so no
// caller ever copies into a null block or a wrapped size.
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

// Checks that a computed size fits the library's 32-bit lengths; stops the
// process when it does not (the same outcome as running out of memory).
uint32_t QvCheckedSize(uint64_t n);
