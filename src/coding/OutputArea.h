// OutputArea: a local block in which the coders collect their output and
// which they move to the destination StringBuffer whenever it is full and at
// the end, so that the buffer grows in large steps, not byte by byte.
//
// Growth: when the collected bytes do not fit the buffer's block, the area
// reserves at least the buffer's current length more, so the block at least
// doubles and a large output is copied a bounded number of times (by itself a
// StringBuffer grows by at most 500,000 bytes a step, which would make long
// outputs quadratic). An output that would take the block past the
// library's 32-bit limit (kQvMaxBlock) is not appended: from then on the
// area drops what it is given and Finish reports false, so the caller can
// undo what was appended before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class StringBuffer;

class OutputArea {
 public:
  static constexpr size_t kCapacity = 16384;

  explicit OutputArea(StringBuffer& out) : out_(out) {}
  OutputArea(const OutputArea&) = delete;
  OutputArea& operator=(const OutputArea&) = delete;

  // Whether `out` can take `count` more bytes, with the slack its growth
  // adds, without its block passing kQvMaxBlock.
  static bool CanTake(const StringBuffer& out, uint64_t count);

  // A place for at most `count` bytes (count <= kCapacity); Commit then says
  // how many of them were written.
  uint8_t* Claim(size_t count) {
    if (count > kCapacity - used_) Flush();
    return area_ + used_;
  }
  void Commit(size_t count) { used_ += count; }

  void Append(const void* bytes, size_t count) {
    if (count <= kCapacity - used_) {
      std::memcpy(area_ + used_, bytes, count);
      used_ += count;
    } else {
      AppendLong(static_cast<const uint8_t*>(bytes), count);
    }
  }

  // Moves what is left to the buffer; false when any output was dropped.
  bool Finish() {
    Flush();
    return !failed_;
  }

 private:
  void AppendLong(const uint8_t* bytes, size_t count);
  void Flush();
  bool MoveToBuffer();

  StringBuffer& out_;
  size_t used_ = 0;
  bool failed_ = false;
  uint8_t area_[kCapacity];
};
