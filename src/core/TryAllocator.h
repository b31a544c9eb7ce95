// TryAllocator: the allocator of the standard containers that client input
// grows (the string list's index and snapshots, the form's fields). Their
// blocks come from QvTryAlloc, so they obey the library's block limit and
// its test hook like every other client-sized block; a block that cannot be
// had is std::bad_alloc, which the container's user catches at the one call
// that grows it and turns into a failed result (no exception leaves the
// library).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "core/Memory.h"

template <typename T>
struct TryAllocator {
  using value_type = T;

  TryAllocator() = default;
  template <typename U>
  TryAllocator(const TryAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor): rebinding

  T* allocate(size_t n) {
    void* block = n <= kQvMaxBlock / sizeof(T) ? QvTryAlloc(uint64_t{n} * sizeof(T)) : nullptr;
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t) noexcept { QvFree(block); }

  template <typename U>
  bool operator==(const TryAllocator<U>&) const noexcept {
    return true;
  }
};

// A std::string whose characters come from QvTryAlloc.
using TryString = std::basic_string<char, std::char_traits<char>, TryAllocator<char>>;
