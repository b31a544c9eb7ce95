// StringBuffer: the library's growable 8-bit string.
//
// The block always ends in a 0 byte after `length` content bytes, so the
// content can be handed to anything that takes NUL-terminated text, while
// the separately kept length lets a counted run of bytes (0 bytes included)
// be held too. Most searching and copying operations see the content only
// up to its first 0 byte; the ones that work on the counted length say so.
//
// Invariants: length < capacity; text[length] == 0; the block is never null
// while the object lives. Every operation checks the validity tag 0xAA.
//
// Growth (n = bytes needed; comparisons as signed 32-bit numbers, computed
// in 64 bits so that nothing wraps; a size beyond 2 GiB, or a block that
// cannot be had, stops the process unless the buffer gives up, below):
//   A (Append):            when length + n >= capacity, capacity becomes
//                          increment + length + n + 1; afterwards, while the
//                          increment is below 500,000 it becomes half the new
//                          capacity, at most 500,000.
//   B (AppendBytes/Char):  as A, without the + 1.
//   C (Prepend, Reserve):  as A's capacity; the increment is unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/IntText.h"
#include "core/QuorvelObject.h"

class ExtPtrArray;

class StringBuffer : public QuorvelObject {
 public:
  // A buffer that gives up (SetGivesUpBeyondLimit) with a block of
  // `initialSize` bytes and that growth increment (200 for 0), or null
  // when that block cannot be had: for a text whose size a client decides.
  static StringBuffer* NewGivingUp(uint64_t initialSize);
  // StringBuffer(Block) for a size a client decides: null when that block
  // cannot be had.
  static StringBuffer* NewInBlock(uint64_t bytes);

  // Empty; block, capacity and growth increment of 200 bytes.
  StringBuffer();
  // Empty; growth increment n (200 when n is 0), block of that many bytes.
  explicit StringBuffer(uint32_t initialSize);
  // A copy of the text in a block of exactly strlen + 1 bytes; a null text
  // gives an empty buffer with a 4-byte block. Growth increment 200.
  explicit StringBuffer(const char* text);
  // Empty, in a first block of exactly `block.bytes` bytes (content and
  // terminator; at least 1); growth increment 200. For a buffer whose
  // content's size is known before it is written.
  struct Block {
    uint32_t bytes;
  };
  explicit StringBuffer(Block block);
  ~StringBuffer() override;

  const char* GetText() const;
  char* GetWritableText();
  uint32_t Length() const;
  int32_t Capacity() const;
  int32_t GrowthIncrement() const;

  void Clear();
  void Append(const char* text);
  void AppendBytes(const void* bytes, int32_t count);
  void AppendChar(char c);
  void AppendBuffer(const StringBuffer& other);
  void AppendInt(int32_t value);
  void Prepend(const char* text);
  void SetText(const char* text);
  void SetBuffer(const StringBuffer& other);
  void Trim();
  void Shrink();
  void Reserve(uint32_t count);
  // Writing in place, as DataBuffer's Claim and Commit (OutputCursor): Claim
  // gives room for `count` bytes behind the content, growing the block by
  // at least the content's length when it is short, so that a long output
  // is copied a bounded number of times; null, with nothing changed, when
  // no block within kQvMaxBlock has that room (CanGrowBy) or that block
  // cannot be had. Commit adds the bytes written, at most those claimed,
  // and terminates the content. The pointer is good until the next change
  // of the buffer.
  uint8_t* Claim(uint32_t count);
  void Commit(uint32_t count);
  // The room behind the content, its terminator's byte not counted: what
  // may be written at the pointer Claim gave.
  uint32_t ClaimedRoom() const;
  // Whether `count` more bytes fit, with the slack a growth adds, in a
  // block within kQvMaxBlock.
  bool CanGrowBy(uint64_t count) const;
  // Moves the content to a block of exactly `capacity` bytes (at least the
  // content and its terminator: a smaller number counts as length + 1). The
  // growth increment is unchanged.
  void Reallocate(uint32_t capacity);
  // Reallocate that answers false, with nothing changed, when the block
  // cannot be had, whether or not the buffer gives up.
  bool TryReallocate(uint64_t capacity);
  // Hands the block (content and terminator) to the caller, who frees it
  // with QvFree; the buffer continues with a fresh block.
  char* Detach(uint32_t* length = nullptr);
  // Adopts a block from QvAlloc of `capacity` bytes whose first `length`
  // bytes are the new content (capacity > length: the terminator is
  // written behind it), in place of the old content and block; the growth
  // increment and the give-up settings stay.
  void TakeOwnership(char* block, uint32_t length, uint32_t capacity);
  // Exchanges the contents (block, length, capacity, growth increment) with
  // `other`; the give-up settings stay with each buffer.
  void Swap(StringBuffer& other);
  // A growth beyond kQvMaxBlock, or one whose block cannot be had, stops
  // the process by default. A buffer set to give up keeps its content
  // instead: the operation that needed the block changes nothing (a
  // ReplaceAll, and so the escapes and line-end conversions, leaves the
  // whole content as it was), HasGivenUp becomes true, and from then on
  // appends, prepends, Reserve, Reallocate and ReplaceAll change nothing.
  // Its owner looks at HasGivenUp once the text is built and fails the
  // call. SetGivesUpBeyondLimit(false) restores the default (and forgets
  // that the buffer gave up), for a text that is kept after it was built.
  void SetGivesUpBeyondLimit(bool givesUp = true);
  // Gives up at once, for a producer that learns its text will not fit.
  void GiveUp();
  bool HasGivenUp() const;
  int32_t ReplaceAll(const char* find, const char* replacement);
  void Split(ExtPtrArray& out, char separator) const;
  void SplitAny(ExtPtrArray& out, const char* separators) const;
  void EscapeHtml();
  void EscapeXmlText();
  void ToCrlf();
  void ToLf();
  // Removes every run of CRs that ends at an LF, so that the text holds no
  // CR LF pair and doing it again changes nothing (ToLf turns CR CR LF into
  // CR LF); a CR not followed by an LF stays. Like ReplaceAll, it sees the
  // text up to its first 0 byte, and the text ends there when anything was
  // removed. One pass, in place.
  void ToBareLf();
  char LastChar() const;
  void RemoveChar(char c);
  void Shorten(uint32_t count);
  void AppendLastError();
  void AppendErrorText(uint32_t code);
  bool Equals(const StringBuffer& other) const;
  bool EqualsIgnoreCase(const char* text) const;

 private:
  // Growth rules A (kText), B (kBytes) and C (kFront) above.
  enum class Growth { kText, kBytes, kFront };

  // NewGivingUp's and NewInBlock's buffer: empty in `block` (from
  // QvTryAlloc) of `capacity` bytes.
  StringBuffer(char* block, int32_t capacity, int32_t growthIncrement, bool givesUp);

  // Makes room for `needed` more bytes by `rule`; false when the buffer has
  // given up (now or before).
  bool Grow(uint64_t needed, Growth rule);
  // The growth itself; false, with nothing changed, when the block cannot
  // be had.
  bool TryGrow(uint64_t needed, Growth rule);
  // No block of `capacity` bytes: give up, or stop the process.
  void PassLimit(uint64_t capacity);
  bool TryMoveToBlock(uint64_t capacity);
  void ResetBlock(int32_t capacity);
  bool TryResetBlock(int32_t capacity);
  // Copies `count` bytes behind the content and terminates it. The bytes may
  // lie in this buffer's own block (AppendBuffer(*this)): they are found
  // again after the block moves.
  void AppendRun(const char* bytes, uint64_t count, Growth rule);
  bool InBlock(const char* p) const;
  void SplitAt(ExtPtrArray& out, const char* separators, size_t separatorCount,
               bool shrinkLast) const;

  uint8_t tag_;
  char* text_;
  int32_t capacity_;
  uint32_t length_;
  int32_t growthIncrement_;
  bool givesUp_ = false;
  bool hasGivenUp_ = false;
};
