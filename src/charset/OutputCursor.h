// OutputCursor: where the converters write. The output goes straight
// into the destination DataBuffer's block: the cursor claims the room behind
// the content (DataBuffer::Claim, which grows the block by at least half
// when it is short, so a long output is copied a bounded number of times),
// and what was written is added to the buffer's content when more room is
// claimed and when the cursor goes away.
//
// While a cursor lives, nothing else may change its buffer.
#pragma once

#include <cstdint>

#include "core/DataBuffer.h"

class OutputCursor {
 public:
  explicit OutputCursor(DataBuffer& out) : out_(out) {}
  ~OutputCursor() { out_.Commit(static_cast<uint32_t>(next_ - start_)); }
  OutputCursor(const OutputCursor&) = delete;
  OutputCursor& operator=(const OutputCursor&) = delete;

  // Room for `count` bytes; Commit then says how many of them were
  // written.
  uint8_t* Claim(uint32_t count) {
    if (Room() < count) Renew(count);
    return next_;
  }
  void Commit(uint32_t count) { next_ += count; }
  // The room behind the last claim's position: at least what was claimed.
  uint32_t Room() const { return static_cast<uint32_t>(end_ - next_); }

  void Put(uint8_t byte) {
    *Claim(1) = byte;
    Commit(1);
  }
  void Put2(uint8_t first, uint8_t second) {
    uint8_t* at = Claim(2);
    at[0] = first;
    at[1] = second;
    Commit(2);
  }
  void Put3(uint8_t first, uint8_t second, uint8_t third) {
    uint8_t* at = Claim(3);
    at[0] = first;
    at[1] = second;
    at[2] = third;
    Commit(3);
  }

 private:
  // The least room claimed at once, so that byte-at-a-time writers do not
  // claim for every byte.
  static constexpr uint32_t kLeastClaim = 256;

  // Adds what was written to the content and takes all the room the block
  // has behind it, growing the block when that is less than `count`. A
  // buffer reserved to exactly the most a conversion can write thus ends
  // where the room ends, and AddressSanitizer sees a write past it.
  void Renew(uint32_t count) {
    out_.Commit(static_cast<uint32_t>(next_ - start_));
    start_ = next_ = out_.Claim(count < kLeastClaim ? kLeastClaim : count);
    end_ = start_ + out_.ClaimedRoom();
  }

  DataBuffer& out_;
  uint8_t* start_ = nullptr;
  uint8_t* next_ = nullptr;
  uint8_t* end_ = nullptr;
};
