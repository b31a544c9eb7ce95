/*
 * Moves bytes collected in a fixed area into a StringBuffer in large steps. Flush empties the area
 * through MoveToBuffer, and the first refusal sets failed_, after which later flushes discard
 * their bytes.
 */
#include "coding/OutputArea.h"

#include <algorithm>

#include "core/Memory.h"
#include "core/StringBuffer.h"

bool OutputArea::CanTake(const StringBuffer& out, uint64_t count) {
  // Reserve and the appends make a block of length + count + increment (+ 1).
  const uint64_t block = uint64_t{out.Length()} + count + static_cast<uint64_t>(out.GrowthIncrement()) + 1;
  return block <= kQvMaxBlock;
}

void OutputArea::AppendLong(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const size_t piece = std::min(count, kCapacity);
    std::memcpy(Claim(piece), bytes, piece);
    Commit(piece);
    bytes += piece;
    count -= piece;
  }
}

void OutputArea::Flush() {
  if (used_ == 0) return;
  if (!failed_) failed_ = !MoveToBuffer();
  // Reset even after a failure, so that Claim and Append still find room in the area.
  used_ = 0;
}

bool OutputArea::MoveToBuffer() {
  const uint64_t length = out_.Length();
  if (length + used_ >= static_cast<uint64_t>(out_.Capacity())) {
    uint64_t room = std::max<uint64_t>(used_, length);
    // When doubling would pass the block limit, settle for just the pending bytes.
    if (!CanTake(out_, room)) room = used_;
    if (!CanTake(out_, room)) return false;
    out_.Reserve(static_cast<uint32_t>(room));
  }
  out_.AppendBytes(area_, static_cast<int32_t>(used_));
  return true;
}
