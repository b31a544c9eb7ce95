// DataBuffer: the library's growable byte buffer, a counted run of bytes with
// no terminator. It can adopt a block from the library's allocator
// (TakeOwnership), show a block it does not own (Borrow), and convert its
// content to and from the byte-array VARIANTs of the automation interfaces.
//
// Invariants: size <= capacity; data is null only while capacity is 0.
// Every operation checks the validity tag 0xDB. Appends grow the block by at
// least 20,000 bytes at a time; a size that would not fit the library's
// 32-bit lengths, or a block that cannot be had, stops the process, unless
// the buffer was told to give up instead (SetGivesUpBeyondLimit).
#pragma once

#include <cstdint>

#include "automation/Automation.h"

class DataBuffer {
 public:
  DataBuffer();
  DataBuffer(const DataBuffer&) = delete;
  DataBuffer& operator=(const DataBuffer&) = delete;
  virtual ~DataBuffer();

  const uint8_t* Data() const;
  uint8_t* Data();
  uint32_t Size() const;
  uint32_t Capacity() const;
  bool IsBorrowed() const;
  // Size 0; the block is kept for reuse (a borrowed block is let go).
  void Clear();

  void Reserve(uint32_t capacity);
  // Moves the content to a new block of exactly `capacity` bytes (content
  // beyond it is dropped); the buffer owns the new block.
  void Reallocate(uint32_t capacity);
  void AppendByte(uint8_t byte);
  void Append(const void* bytes, uint32_t count);
  // Room for `count` more bytes behind the content, for a producer that
  // writes its output in place: Claim returns where to write (in an owned
  // block, which grows by at least half its capacity when short), and
  // Commit then adds the bytes written, at most those claimed, to the
  // content. The pointer is good until the next change of the buffer, and
  // ClaimedRoom bytes may be written there (at least `count`).
  uint8_t* Claim(uint32_t count);
  void Commit(uint32_t count);
  uint32_t ClaimedRoom() const;

  // A content that would pass the library's largest block (kQvMaxBlock),
  // or for which memory runs out, stops the process by default. A buffer
  // set to give up stops growing instead: it keeps the content it had, HasGivenUp becomes true, and from
  // then on appends are dropped and Claim gives room in a spare block whose
  // bytes are thrown away, so a producer writing through Claim runs to its
  // end unchanged. GiveUp makes it give up at once, for a producer that
  // learns its output will not fit. The conversion engine works in such
  // buffers, so that a conversion too large for the 32-bit lengths fails
  // instead of stopping the process. SetGivesUpBeyondLimit(false) restores
  // the default and forgets that the buffer gave up.
  void SetGivesUpBeyondLimit(bool givesUp = true);
  bool GivesUpBeyondLimit() const;
  void GiveUp();
  bool HasGivenUp() const;
  // The UTF-16 code units of a NUL-terminated text and its 2-byte terminator;
  // a null text appends two 0 bytes.
  void AppendWideText(const OLECHAR* text);
  // The BSTR's bytes as stored (UTF-16LE code units), without terminator;
  // all SysStringByteLen of them, so an odd-length byte string keeps its
  // last byte.
  void AppendBstrBytes(BSTR text);
  // The raw element bytes when element size and dimension count are
  // non-zero, whatever the element type, except for elements that hold
  // pointers (BSTRs, VARIANTs, interfaces, records): those contribute none.
  void AppendSafeArray(SAFEARRAY* array);
  // Adopts a block from QvAlloc as the content (size and capacity n).
  void TakeOwnership(void* block, uint32_t count);
  // Hands the owned block (the content in its first Size() bytes, of
  // Capacity() bytes, both read before) to the caller, who frees it with
  // QvFree, and leaves the buffer empty without a block: a content moves
  // on without a copy. Null, with nothing changed, when the buffer owns no
  // block (none yet, or a borrowed one).
  uint8_t* Detach();
  // Exchanges the contents (block, size, capacity, ownership) with
  // `other`; the limit settings stay with each buffer.
  void Swap(DataBuffer& other);
  // Shows a block owned by someone else; it is never freed by this buffer,
  // and the next growth copies it into an owned block. Data() then points
  // into the borrowed block: only read through it.
  void Borrow(const void* block, uint32_t count);
  // A VT_ARRAY|VT_UI1 copy of the content, or VT_NULL when empty; false,
  // with `out` left VT_EMPTY, when the array cannot be made.
  bool ToVariant(VARIANT* out) const;
  // The bytes from `from` on, at most `count` of them taken as unsigned.
  bool ChunkToVariant(VARIANT* out, int32_t from, int32_t count) const;

 private:
  void CheckTag() const;
  void FreeOwnedBlock();
  void Adopt(const void* block, uint32_t count, bool borrowed);
  // Makes room for `count` more bytes; false when the buffer has given up.
  bool GrowFor(uint32_t count);
  // The content would pass the limit, or its block cannot be had: give
  // up, or stop the process with `what`.
  void PassLimit(const char* what);
  // Moves the content to a new block of `capacity` bytes, as Reallocate;
  // false, with nothing changed, when the block cannot be had.
  bool MoveTo(uint32_t capacity);
  bool HoldsContent(const uint8_t* bytes) const;

  uint8_t tag_;
  bool borrowed_;
  uint8_t* data_;
  uint32_t size_;
  uint32_t capacity_;
  bool givesUp_;
  bool hasGivenUp_;
  // Where claims go once the buffer has given up.
  uint8_t* spare_;
  uint32_t spareSize_;
};
