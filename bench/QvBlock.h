// QvBlock: an output block for a benchmark reference, from the library's
// allocator (QvAlloc), so that a reference writes into the same kind of
// memory as ours: large blocks get the same huge-page advice, and a block
// made per call costs what one of ours costs.
//
// A block made once before the timing has its pages touched (written
// through) when it is made, as ours has from a conversion before the
// timing: otherwise the first timed run of every repetition would pay a
// page fault per page, which for 64 MiB in 4 KiB pages (Wine, or without
// huge pages) is a quarter of the run. A block made per call
// (QvBlock::kFresh) is left as it comes, as ours are.
#pragma once

#include <cstddef>
#include <cstring>

#include "core/Memory.h"

template <class T>
class QvBlock {
 public:
  enum Fresh { kFresh };

  explicit QvBlock(size_t count) : QvBlock(count, kFresh) { std::memset(data_, 0, count * sizeof(T)); }
  QvBlock(size_t count, Fresh) : data_(static_cast<T*>(QvAlloc(count * sizeof(T)))), count_(count) {}
  QvBlock(const QvBlock&) = delete;
  QvBlock& operator=(const QvBlock&) = delete;
  ~QvBlock() { QvFree(data_); }

  T* data() { return data_; }
  size_t size() const { return count_; }

 private:
  T* data_;
  size_t count_;
};
