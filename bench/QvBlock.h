// QvBlock: an output block for a benchmark reference, from the library's
// allocator (QvAlloc), so that a reference writes into the same kind of
// memory as ours: large blocks get the same huge-page advice, and a block
// made per call costs what one of ours costs.
#pragma once

#include <cstddef>

#include "core/Memory.h"

template <class T>
class QvBlock {
 public:
  explicit QvBlock(size_t count) : data_(static_cast<T*>(QvAlloc(count * sizeof(T)))), count_(count) {}
  QvBlock(const QvBlock&) = delete;
  QvBlock& operator=(const QvBlock&) = delete;
  ~QvBlock() { QvFree(data_); }

  T* data() { return data_; }
  size_t size() const { return count_; }

 private:
  T* data_;
  size_t count_;
};
