// OutputCursor: where the converters and coders write. The output goes
// straight into the destination buffer's block: the cursor claims the room
// behind the content (the buffer's Claim, which grows the block by a
// bounded factor when it is short, so a long output is copied a bounded
// number of times), and what was written is added to the buffer's content
// when more room is claimed and when the cursor goes away.
//
// It works on a DataBuffer (OutputCursor) and on a StringBuffer
// (TextCursor); both give the same Claim / Commit / ClaimedRoom. A StringBuffer
// refuses a claim that would take its block past the library's limit:
// Claim then gives null and the cursor stays empty, so the writer stops.
//
// While a cursor lives, nothing else may change its buffer.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/DataBuffer.h"
#include "core/StringBuffer.h"

template <typename Buffer>
class OutputCursorOf {
 public:
  explicit OutputCursorOf(Buffer& out) : out_(out) {}
  ~OutputCursorOf() { out_.Commit(static_cast<uint32_t>(next_ - start_)); }
  OutputCursorOf(const OutputCursorOf&) = delete;
  OutputCursorOf& operator=(const OutputCursorOf&) = delete;

  // Room for `count` bytes (null when a StringBuffer refuses it); Commit
  // then says how many of them were written. Put, Put2 and Put3 are for a
  // DataBuffer, which never refuses.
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
  // The least room claimed when the block must grow, so that
  // byte-at-a-time writers do not claim for every byte.
  static constexpr uint32_t kLeastClaim = 256;

  // Adds what was written to the content and takes all the room the block
  // has behind it, growing the block when that is less than `count`. A
  // buffer reserved to exactly the most a conversion can write thus ends
  // where the room ends, and AddressSanitizer sees a write past it.
  void Renew(uint32_t count) {
    out_.Commit(static_cast<uint32_t>(next_ - start_));
    const uint32_t claim = out_.ClaimedRoom() >= count || count >= kLeastClaim ? count : kLeastClaim;
    start_ = next_ = out_.Claim(claim);
    if constexpr (std::is_same_v<Buffer, StringBuffer>) {
      if (start_ == nullptr) {
        end_ = nullptr;  // refused: the writer stops
        return;
      }
    }
    end_ = start_ + out_.ClaimedRoom();
  }

  Buffer& out_;
  uint8_t* start_ = nullptr;
  uint8_t* next_ = nullptr;
  uint8_t* end_ = nullptr;
};

using OutputCursor = OutputCursorOf<DataBuffer>;
using TextCursor = OutputCursorOf<StringBuffer>;
