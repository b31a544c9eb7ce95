// ByteCollector: a small local block in which a converter gathers its output
// and which it appends to the destination DataBuffer whenever it is full and
// once at the end (Finish), so that the buffer is appended to in runs rather
// than byte by byte.
#pragma once

#include <cstdint>

#include "core/DataBuffer.h"

template <uint32_t Capacity>
class ByteCollector {
 public:
  static_assert(Capacity >= 4, "a collector must hold the longest unit a converter writes at once");

  explicit ByteCollector(DataBuffer& out) : out_(out) {}
  ByteCollector(const ByteCollector&) = delete;
  ByteCollector& operator=(const ByteCollector&) = delete;

  void Put(uint8_t byte) {
    if (used_ == Capacity) Flush();
    area_[used_++] = byte;
  }
  void Put2(uint8_t first, uint8_t second) {
    if (Capacity - used_ < 2) Flush();
    area_[used_] = first;
    area_[used_ + 1] = second;
    used_ += 2;
  }
  void Put3(uint8_t first, uint8_t second, uint8_t third) {
    if (Capacity - used_ < 3) Flush();
    area_[used_] = first;
    area_[used_ + 1] = second;
    area_[used_ + 2] = third;
    used_ += 3;
  }

  // A place for at least `count` bytes (count <= Capacity), Room() of them
  // in all; Commit then says how many of them were written.
  uint8_t* Claim(uint32_t count) {
    if (Capacity - used_ < count) Flush();
    return area_ + used_;
  }
  uint32_t Room() const { return Capacity - used_; }
  void Commit(uint32_t count) { used_ += count; }

  // Appends what was gathered to the DataBuffer.
  void Finish() { Flush(); }

 private:
  void Flush() {
    if (used_ == 0) return;
    out_.Append(area_, used_);
    used_ = 0;
  }

  DataBuffer& out_;
  uint32_t used_ = 0;
  uint8_t area_[Capacity];
};
