#include "objects/ClsQvData.h"

#include "objects/VariantBytes.h"

int32_t ClsQvData::NumBytes() const { return static_cast<int32_t>(content_.Size()); }

int32_t ClsQvData::Crlf() const { return crlf_ ? 1 : 0; }

void ClsQvData::SetCrlf(int32_t value) { crlf_ = value != 0; }

int32_t ClsQvData::Base64LineLength() const { return base64LineLength_; }

void ClsQvData::SetBase64LineLength(int32_t value) {
  base64LineLength_ = value < kMinBase64LineLength ? kMinBase64LineLength : value;
}

void ClsQvData::LoadBinary(const VARIANT& value) { VariantBytes::Load(value, content_); }

void ClsQvData::GetBinary(VARIANT* out) const { content_.ToVariant(out); }

void ClsQvData::GetChunk(int32_t fromIndex, int32_t count, VARIANT* out) const {
  content_.ChunkToVariant(out, fromIndex, count);
}

const uint8_t* ClsQvData::BytesAt(int32_t index, uint32_t width) const {
  if (index < 0) return nullptr;
  const uint32_t start = static_cast<uint32_t>(index);
  const uint32_t size = content_.Size();
  if (start >= size || size - start < width) return nullptr;
  return content_.Data() + start;
}

uint32_t ClsQvData::LittleEndianAt(int32_t index, uint32_t width) const {
  const uint8_t* bytes = BytesAt(index, width);
  uint32_t value = 0;
  for (uint32_t i = 0; bytes != nullptr && i < width; ++i) value |= uint32_t{bytes[i]} << (8 * i);
  return value;
}

uint32_t ClsQvData::BigEndianAt(int32_t index, uint32_t width) const {
  const uint8_t* bytes = BytesAt(index, width);
  uint32_t value = 0;
  for (uint32_t i = 0; bytes != nullptr && i < width; ++i) value = (value << 8) | bytes[i];
  return value;
}

int32_t ClsQvData::GetByte(int32_t index) const { return static_cast<int8_t>(LittleEndianAt(index, 1)); }

int32_t ClsQvData::GetUnsignedByte(int32_t index) const {
  return static_cast<int32_t>(LittleEndianAt(index, 1));
}

int32_t ClsQvData::GetWord(int32_t index) const { return static_cast<int16_t>(LittleEndianAt(index, 2)); }

int32_t ClsQvData::GetUnsignedWord(int32_t index) const {
  return static_cast<int32_t>(LittleEndianAt(index, 2));
}

int32_t ClsQvData::GetWordBigEndian(int32_t index) const {
  return static_cast<int16_t>(BigEndianAt(index, 2));
}

int32_t ClsQvData::GetUWordBigEndian(int32_t index) const {
  return static_cast<int32_t>(BigEndianAt(index, 2));
}

int32_t ClsQvData::GetLong(int32_t index) const { return static_cast<int32_t>(LittleEndianAt(index, 4)); }

int32_t ClsQvData::GetLongBigEndian(int32_t index) const {
  return static_cast<int32_t>(BigEndianAt(index, 4));
}
