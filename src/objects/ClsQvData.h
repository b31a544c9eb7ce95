// ClsQvData: the behaviour behind the QvData automation class, a byte
// buffer for scripts. It holds the content and two settings: the line-end
// flag (Crlf) and the Base64 line length, which is never below 10.
//
// No member fails or logs: an index outside the content gives 0 or VT_NULL,
// and a VARIANT that carries no bytes empties the content.
#pragma once

#include <cstdint>

#include "core/DataBuffer.h"

class ClsQvData {
 public:
  static constexpr int32_t kDefaultBase64LineLength = 72;
  static constexpr int32_t kMinBase64LineLength = 10;

  ClsQvData() = default;
  ClsQvData(const ClsQvData&) = delete;
  ClsQvData& operator=(const ClsQvData&) = delete;

  int32_t NumBytes() const;
  // 1 when the line-end flag is set, else 0; any non-zero value sets it.
  int32_t Crlf() const;
  void SetCrlf(int32_t value);
  int32_t Base64LineLength() const;
  // Values below 10 store 10.
  void SetBase64LineLength(int32_t value);

  // Replaces the content with the bytes the value carries (VariantBytes).
  void LoadBinary(const VARIANT& value);
  // The whole content as a VT_ARRAY|VT_UI1 array, VT_NULL when empty.
  void GetBinary(VARIANT* out) const;
  // The bytes from `fromIndex` on, at most `count` taken as unsigned (so a
  // negative count means "to the end"); VT_NULL when that is nothing.
  void GetChunk(int32_t fromIndex, int32_t count, VARIANT* out) const;

  // Typed readers at any byte offset, unaligned; 0 when fewer bytes than
  // the reader's width remain at `index` (or the index is negative).
  int32_t GetByte(int32_t index) const;
  int32_t GetUnsignedByte(int32_t index) const;
  int32_t GetWord(int32_t index) const;
  int32_t GetUnsignedWord(int32_t index) const;
  int32_t GetWordBigEndian(int32_t index) const;
  int32_t GetUWordBigEndian(int32_t index) const;
  int32_t GetLong(int32_t index) const;
  int32_t GetLongBigEndian(int32_t index) const;

 private:
  // The `width` bytes at `index`, or null when they are not all inside the
  // content. Compared without arithmetic that could overflow.
  const uint8_t* BytesAt(int32_t index, uint32_t width) const;
  // The unsigned value of `width` bytes at `index` in either order; 0 when
  // out of range.
  uint32_t LittleEndianAt(int32_t index, uint32_t width) const;
  uint32_t BigEndianAt(int32_t index, uint32_t width) const;

  bool crlf_ = true;
  DataBuffer content_;
  int32_t base64LineLength_ = kDefaultBase64LineLength;
};
