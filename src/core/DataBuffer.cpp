#include "core/DataBuffer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "core/Check.h"
#include "core/Memory.h"

namespace {

constexpr uint8_t kValidTag = 0xDB;
// Room left behind the content when a short run makes the block grow, so
// byte-at-a-time producers move their content once every 20,000 bytes.
constexpr uint32_t kGrowthSlack = 20000;

// Elements that hold pointers (strings, VARIANTs, interfaces, records):
// their raw bytes would be addresses, not data.
bool HoldsPointers(const SAFEARRAY* array) {
  return (array->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT | FADF_RECORD)) != 0;
}

// Element bytes of the whole array: the element size times every
// dimension's count, so any empty dimension makes 0, in whichever order the
// bounds come (a partial product may pass the limit before the 0 is met).
// A product beyond the library's block size gives no bytes either: in a
// 32-bit process it is an inconsistent descriptor (there is no room for such
// an array), and no content may be that long in any build, so a 64-bit
// client's real array of 2 GiB or more is not taken in part.
uint32_t ArrayBytes(const SAFEARRAY* array) {
  for (USHORT i = 0; i < array->cDims; ++i) {
    if (array->rgsabound[i].cElements == 0) return 0;
  }
  // Each factor is below 2^32 and the product so far at most the limit,
  // so the 64-bit product cannot wrap.
  uint64_t bytes = array->cbElements;
  for (USHORT i = 0; i < array->cDims; ++i) {
    bytes *= array->rgsabound[i].cElements;
    if (bytes > kQvMaxBlock) return 0;
  }
  return static_cast<uint32_t>(bytes);
}

bool BytesToVariant(VARIANT* out, const uint8_t* bytes, uint32_t count) {
  if (!bytes || count == 0) {
    out->vt = VT_NULL;
    return true;
  }
  SAFEARRAY* array = QvMayAllocate(count) ? SafeArrayCreateVector(VT_UI1, 0, count) : nullptr;
  void* data = nullptr;
  if (!array || FAILED(SafeArrayAccessData(array, &data))) {
    if (array) SafeArrayDestroy(array);
    return false;
  }
  std::memcpy(data, bytes, count);
  SafeArrayUnaccessData(array);
  out->vt = VT_ARRAY | VT_UI1;
  out->parray = array;
  return true;
}

}  // namespace

DataBuffer::DataBuffer()
    : tag_(kValidTag),
      borrowed_(false),
      data_(nullptr),
      size_(0),
      capacity_(0),
      givesUp_(false),
      hasGivenUp_(false),
      spare_(nullptr),
      spareSize_(0) {}

DataBuffer::~DataBuffer() {
  CheckTag();
  FreeOwnedBlock();
  QvFree(spare_);
  // NOTE: written as volatile because the object's lifetime ends here and an
  // optimiser may drop a plain store as dead; the cleared tag is what makes a
  // later use of this memory stop the process.
  *static_cast<volatile uint8_t*>(&tag_) = 0;
}

void DataBuffer::CheckTag() const { QV_CHECK_TAG(tag_, kValidTag); }

void DataBuffer::FreeOwnedBlock() {
  if (!borrowed_) QvFree(data_);
}

const uint8_t* DataBuffer::Data() const {
  CheckTag();
  return data_;
}

uint8_t* DataBuffer::Data() {
  CheckTag();
  return data_;
}

uint32_t DataBuffer::Size() const {
  CheckTag();
  return size_;
}

uint32_t DataBuffer::Capacity() const {
  CheckTag();
  return capacity_;
}

bool DataBuffer::IsBorrowed() const {
  CheckTag();
  return borrowed_;
}

void DataBuffer::Clear() {
  CheckTag();
  if (borrowed_) Adopt(nullptr, 0, false);
  size_ = 0;
}

void DataBuffer::Reserve(uint32_t capacity) {
  CheckTag();
  // Only a hint: a block that cannot be had now is left to the appends,
  // which decide what running out means for this buffer.
  if (capacity_ < capacity && !hasGivenUp_) MoveTo(capacity);
}

void DataBuffer::Reallocate(uint32_t capacity) {
  CheckTag();
  if (!MoveTo(capacity)) QvFatal("out of memory");
}

bool DataBuffer::MoveTo(uint32_t capacity) {
  auto* block = static_cast<uint8_t*>(QvTryAlloc(capacity));
  if (block == nullptr) return false;
  const uint32_t kept = std::min(size_, capacity);
  if (kept != 0) std::memcpy(block, data_, kept);
  FreeOwnedBlock();
  data_ = block;
  size_ = kept;
  capacity_ = capacity;
  borrowed_ = false;
  return true;
}

void DataBuffer::SetGivesUpBeyondLimit(bool givesUp) {
  CheckTag();
  givesUp_ = givesUp;
  if (!givesUp) hasGivenUp_ = false;
}

bool DataBuffer::GivesUpBeyondLimit() const {
  CheckTag();
  return givesUp_;
}

void DataBuffer::GiveUp() {
  CheckTag();
  PassLimit("size exceeds the 32-bit limit");
}

bool DataBuffer::HasGivenUp() const {
  CheckTag();
  return hasGivenUp_;
}

void DataBuffer::PassLimit(const char* what) {
  if (!givesUp_) QvFatal(what);
  hasGivenUp_ = true;
}

bool DataBuffer::GrowFor(uint32_t count) {
  if (hasGivenUp_) return false;
  const uint64_t needed = uint64_t{size_} + count;
  if (needed <= capacity_) return true;
  if (needed > kQvMaxBlock) {
    PassLimit("size exceeds the 32-bit limit");
    return false;
  }
  // The slack is cut short at the largest block rather than refusing a size
  // that itself fits, and dropped when only the size itself can be had.
  const uint64_t wanted = uint64_t{size_} + std::max(count, kGrowthSlack);
  if (MoveTo(static_cast<uint32_t>(std::min(wanted, kQvMaxBlock)))) return true;
  if (MoveTo(static_cast<uint32_t>(needed))) return true;
  PassLimit("out of memory");
  return false;
}

bool DataBuffer::HoldsContent(const uint8_t* bytes) const {
  const std::less<const uint8_t*> before;
  return data_ && !before(bytes, data_) && before(bytes, data_ + size_);
}

void DataBuffer::AppendByte(uint8_t byte) {
  CheckTag();
  if (GrowFor(1)) data_[size_++] = byte;
}

void DataBuffer::Append(const void* bytes, uint32_t count) {
  CheckTag();
  if (!bytes || count == 0) return;
  const auto* source = static_cast<const uint8_t*>(bytes);
  // Appending a part of the content itself: growing moves the block, so the
  // source is found again by its offset.
  if (HoldsContent(source)) {
    const uint32_t offset = static_cast<uint32_t>(source - data_);
    if (!GrowFor(count)) return;
    source = data_ + offset;
  } else if (!GrowFor(count)) {
    return;
  }
  std::memcpy(data_ + size_, source, count);
  size_ += count;
}

uint8_t* DataBuffer::Claim(uint32_t count) {
  CheckTag();
  const uint64_t needed = uint64_t{size_} + count;
  if (!hasGivenUp_ && (borrowed_ || needed > capacity_)) {
    if (needed > kQvMaxBlock) {
      PassLimit("size exceeds the 32-bit limit");
    } else {
      // Claims come in pieces; growing by half keeps a long output from
      // being copied again for every piece (when that much can be had).
      const uint64_t grown = std::min(uint64_t{capacity_} + capacity_ / 2, kQvMaxBlock);
      if (!MoveTo(static_cast<uint32_t>(std::max(needed, grown))) && !MoveTo(static_cast<uint32_t>(needed))) {
        PassLimit("out of memory");
      }
    }
  }
  if (!hasGivenUp_) return data_ + size_;
  if (spareSize_ < count) {
    QvFree(spare_);
    spareSize_ = std::max(count, kGrowthSlack);
    spare_ = static_cast<uint8_t*>(QvAlloc(spareSize_));
  }
  return spare_;
}

void DataBuffer::Commit(uint32_t count) {
  CheckTag();
  if (count > ClaimedRoom()) QvFatal("DataBuffer::Commit beyond the claimed room");
  if (!hasGivenUp_) size_ += count;
}

uint32_t DataBuffer::ClaimedRoom() const {
  CheckTag();
  return hasGivenUp_ ? spareSize_ : capacity_ - size_;
}

void DataBuffer::AppendWideText(const OLECHAR* text) {
  CheckTag();
  static const OLECHAR kTerminator = 0;
  if (!text) text = &kTerminator;
  uint64_t units = 0;
  while (text[units] != 0) ++units;
  Append(text, QvCheckedSize((units + 1) * sizeof(OLECHAR)));
}

void DataBuffer::AppendBstrBytes(BSTR text) {
  CheckTag();
  Append(text, SysStringByteLen(text));
}

void DataBuffer::AppendSafeArray(SAFEARRAY* array) {
  CheckTag();
  if (!array || SafeArrayGetElemsize(array) == 0 || SafeArrayGetDim(array) == 0) return;
  if (HoldsPointers(array)) return;
  const uint32_t bytes = ArrayBytes(array);
  if (bytes == 0) return;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) return;
  Append(data, bytes);
  SafeArrayUnaccessData(array);
}

void DataBuffer::Adopt(const void* block, uint32_t count, bool borrowed) {
  FreeOwnedBlock();
  data_ = static_cast<uint8_t*>(const_cast<void*>(block));
  size_ = block ? count : 0;
  capacity_ = size_;
  borrowed_ = borrowed;
}

void DataBuffer::TakeOwnership(void* block, uint32_t count) {
  CheckTag();
  Adopt(block, count, false);
}

uint8_t* DataBuffer::Detach() {
  CheckTag();
  if (borrowed_ || data_ == nullptr) return nullptr;
  uint8_t* const block = data_;
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  return block;
}

void DataBuffer::Swap(DataBuffer& other) {
  CheckTag();
  other.CheckTag();
  std::swap(borrowed_, other.borrowed_);
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
}

void DataBuffer::Borrow(const void* block, uint32_t count) {
  CheckTag();
  Adopt(block, count, true);
}

bool DataBuffer::ToVariant(VARIANT* out) const {
  CheckTag();
  VariantInit(out);
  return BytesToVariant(out, data_, size_);
}

bool DataBuffer::ChunkToVariant(VARIANT* out, int32_t from, int32_t count) const {
  CheckTag();
  VariantInit(out);
  if (from < 0 || static_cast<uint32_t>(from) >= size_) {
    out->vt = VT_NULL;
    return true;
  }
  const uint32_t available = size_ - static_cast<uint32_t>(from);
  return BytesToVariant(out, data_ + from, std::min(static_cast<uint32_t>(count), available));
}
