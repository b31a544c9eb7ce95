#include "core/StringBuffer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "core/Check.h"
#include "core/ExtPtrArray.h"
#include "core/Memory.h"
#include "os/Os.h"

namespace {

constexpr uint8_t kTag = 0xAA;
constexpr int32_t kDefaultIncrement = 200;
constexpr int32_t kMaxIncrement = 500000;
constexpr int32_t kNullTextCapacity = 4;

// The pattern a destroyed buffer's fields are overwritten with, so that a
// later use fails visibly even where the tag check is bypassed.
constexpr uint32_t kDead32 = 0xDDDDDDDDu;
const uintptr_t kDeadPointer = static_cast<uintptr_t>(0xDDDDDDDDDDDDDDDDull);

// A store the compiler must keep: plain stores into an object whose
// lifetime is ending may legally be dropped as dead.
template <class T>
void KeepStore(T& field, T value) {
  *static_cast<volatile T*>(&field) = value;
}

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Changes A to Z alone, whatever the locale; other bytes compare as they are.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Where a growth that may not fail found no block of `capacity` bytes.
[[noreturn]] void NoBlock(uint64_t capacity) {
  QvFatal(capacity > kQvMaxBlock ? "size exceeds the 32-bit limit" : "out of memory");
}

}  // namespace

StringBuffer::StringBuffer() : tag_(kTag), growthIncrement_(kDefaultIncrement) {
  ResetBlock(kDefaultIncrement);
}

// The requested size serves twice, as the first capacity and as the growth increment, so a large
// initial size also makes the first enlargement large.
StringBuffer::StringBuffer(uint32_t initialSize)
    : tag_(kTag),
      growthIncrement_(initialSize == 0 ? kDefaultIncrement
                                        : static_cast<int32_t>(QvCheckedSize(initialSize))) {
  ResetBlock(growthIncrement_);
}

StringBuffer::StringBuffer(Block block) : tag_(kTag), growthIncrement_(kDefaultIncrement) {
  ResetBlock(static_cast<int32_t>(QvCheckedSize(block.bytes > 0 ? block.bytes : 1)));
}

StringBuffer::StringBuffer(const char* text) : tag_(kTag), growthIncrement_(kDefaultIncrement) {
  if (!text) {
    ResetBlock(kNullTextCapacity);
    return;
  }
  uint64_t length = std::strlen(text);
  ResetBlock(static_cast<int32_t>(QvCheckedSize(length + 1)));
  std::memcpy(text_, text, length + 1);
  length_ = static_cast<uint32_t>(length);
}

StringBuffer::~StringBuffer() {
  QV_CHECK_TAG(tag_, kTag);
  QvFree(text_);
  KeepStore(tag_, uint8_t{0});
  KeepStore(text_, reinterpret_cast<char*>(kDeadPointer));
  KeepStore(capacity_, static_cast<int32_t>(kDead32));
  KeepStore(length_, kDead32);
  KeepStore(growthIncrement_, static_cast<int32_t>(kDead32));
}

const char* StringBuffer::GetText() const {
  QV_CHECK_TAG(tag_, kTag);
  return text_;
}

// Writing through this pointer does not update length_. Passing the buffer to its own SetBuffer
// measures the text again.
char* StringBuffer::GetWritableText() {
  QV_CHECK_TAG(tag_, kTag);
  return text_;
}

uint32_t StringBuffer::Length() const {
  QV_CHECK_TAG(tag_, kTag);
  return length_;
}

int32_t StringBuffer::Capacity() const {
  QV_CHECK_TAG(tag_, kTag);
  return capacity_;
}

int32_t StringBuffer::GrowthIncrement() const {
  QV_CHECK_TAG(tag_, kTag);
  return growthIncrement_;
}

void StringBuffer::Clear() {
  QV_CHECK_TAG(tag_, kTag);
  length_ = 0;
  text_[0] = 0;
}

void StringBuffer::Append(const char* text) {
  QV_CHECK_TAG(tag_, kTag);
  if (!text || !*text) return;
  AppendRun(text, std::strlen(text), Growth::kText);
}

void StringBuffer::AppendBytes(const void* bytes, int32_t count) {
  QV_CHECK_TAG(tag_, kTag);
  if (!bytes || count <= 0) return;
  AppendRun(static_cast<const char*>(bytes), static_cast<uint64_t>(count), Growth::kBytes);
}

void StringBuffer::AppendChar(char c) { AppendBytes(&c, 1); }

// Copies by length, so 0 bytes inside the other content are kept. Appending a buffer to itself
// works because AppendRun finds the source again after a move.
void StringBuffer::AppendBuffer(const StringBuffer& other) {
  QV_CHECK_TAG(other.tag_, kTag);
  AppendBytes(other.text_, static_cast<int32_t>(other.length_));
}

void StringBuffer::AppendInt(int32_t value) { Append(FormatInt(value)); }

void StringBuffer::Prepend(const char* text) {
  QV_CHECK_TAG(tag_, kTag);
  if (!text || !*text) return;
  if (InBlock(text)) {
    // The content is about to move under the text: prepend a copy.
    StringBuffer copy(text);
    Prepend(copy.text_);
    return;
  }
  uint64_t count = std::strlen(text);
  if (!Grow(count, Growth::kFront)) return;
  std::memmove(text_ + count, text_, static_cast<size_t>(length_) + 1);
  std::memcpy(text_, text, count);
  length_ += static_cast<uint32_t>(count);
}

void StringBuffer::SetText(const char* text) {
  QV_CHECK_TAG(tag_, kTag);
  // The text may lie in this buffer's own block, which Clear is about to cut short, so it is
  // copied first. A null text leaves the buffer empty.
  StringBuffer copy(text);
  Clear();
  Append(copy.text_);
}

void StringBuffer::SetBuffer(const StringBuffer& other) {
  QV_CHECK_TAG(other.tag_, kTag);
  if (&other == this) {
    // Clearing first would lose the very text to be kept.
    length_ = static_cast<uint32_t>(std::strlen(text_));
    return;
  }
  Clear();
  Append(other.text_);
}

void StringBuffer::Trim() {
  QV_CHECK_TAG(tag_, kTag);
  if (length_ == 0) return;
  size_t skipped = 0;
  while (IsTrimmed(text_[skipped])) ++skipped;
  // The terminator moves too. In an all-whitespace text the scan stops at the terminator, so only
  // that byte moves and the length becomes 0.
  if (skipped > 0) std::memmove(text_, text_ + skipped, std::strlen(text_ + skipped) + 1);
  // The text now runs to its first 0 byte; trailing whitespace is cut there.
  size_t end = std::strlen(text_);
  while (end > 0 && IsTrimmed(text_[end - 1])) text_[--end] = 0;
  length_ = static_cast<uint32_t>(end);
}

void StringBuffer::Shrink() {
  QV_CHECK_TAG(tag_, kTag);
  if (static_cast<uint64_t>(capacity_) > static_cast<uint64_t>(length_) + 4) {
    // Keeping the larger block is harmless when a smaller one cannot be had.
    TryMoveToBlock(static_cast<uint64_t>(length_) + 1);
  }
}

void StringBuffer::Reserve(uint32_t count) {
  QV_CHECK_TAG(tag_, kTag);
  Grow(count, Growth::kFront);
}

bool StringBuffer::CanGrowBy(uint64_t count) const {
  QV_CHECK_TAG(tag_, kTag);
  // Grow makes a block of length + count + increment + 1.
  return uint64_t{length_} + count + static_cast<uint64_t>(growthIncrement_) + 1 <= kQvMaxBlock;
}

uint8_t* StringBuffer::Claim(uint32_t count) {
  QV_CHECK_TAG(tag_, kTag);
  if (ClaimedRoom() < count) {
    uint64_t room = std::max<uint64_t>(count, length_);
    if (!CanGrowBy(room)) room = count;
    if (!CanGrowBy(room)) return nullptr;
    // A block that cannot be had in full is asked for without the extra.
    if (!TryGrow(room, Growth::kFront) && !TryGrow(count, Growth::kFront)) return nullptr;
  }
  return reinterpret_cast<uint8_t*>(text_ + length_);
}

void StringBuffer::Commit(uint32_t count) {
  QV_CHECK_TAG(tag_, kTag);
  if (count > ClaimedRoom()) QvFatal("StringBuffer::Commit beyond the claimed room");
  length_ += count;
  text_[length_] = 0;
}

uint32_t StringBuffer::ClaimedRoom() const {
  QV_CHECK_TAG(tag_, kTag);
  return static_cast<uint32_t>(capacity_) - length_ - 1;
}

void StringBuffer::Reallocate(uint32_t capacity) {
  if (!hasGivenUp_ && !TryReallocate(capacity)) PassLimit(capacity);
}

bool StringBuffer::TryReallocate(uint64_t capacity) {
  QV_CHECK_TAG(tag_, kTag);
  const uint64_t least = static_cast<uint64_t>(length_) + 1;
  return TryMoveToBlock(capacity < least ? least : capacity);
}

void StringBuffer::SetGivesUpBeyondLimit(bool givesUp) {
  QV_CHECK_TAG(tag_, kTag);
  givesUp_ = givesUp;
  if (!givesUp) hasGivenUp_ = false;
}

void StringBuffer::Swap(StringBuffer& other) {
  QV_CHECK_TAG(tag_, kTag);
  QV_CHECK_TAG(other.tag_, kTag);
  std::swap(text_, other.text_);
  std::swap(capacity_, other.capacity_);
  std::swap(length_, other.length_);
  std::swap(growthIncrement_, other.growthIncrement_);
}

void StringBuffer::GiveUp() {
  QV_CHECK_TAG(tag_, kTag);
  PassLimit(kQvMaxBlock + 1);
}

bool StringBuffer::HasGivenUp() const {
  QV_CHECK_TAG(tag_, kTag);
  return hasGivenUp_;
}

StringBuffer* StringBuffer::NewGivingUp(uint64_t initialSize) {
  const uint64_t capacity = initialSize == 0 ? kDefaultIncrement : initialSize;
  char* block = static_cast<char*>(QvTryAlloc(capacity));
  if (block == nullptr) return nullptr;
  return new StringBuffer(block, static_cast<int32_t>(capacity), static_cast<int32_t>(capacity), true);
}

StringBuffer* StringBuffer::NewInBlock(uint64_t bytes) {
  const uint64_t capacity = bytes > 0 ? bytes : 1;
  char* block = static_cast<char*>(QvTryAlloc(capacity));
  return block != nullptr ? new StringBuffer(block, static_cast<int32_t>(capacity), kDefaultIncrement, false) : nullptr;
}

StringBuffer::StringBuffer(char* block, int32_t capacity, int32_t growthIncrement, bool givesUp)
    : tag_(kTag),
      text_(block),
      capacity_(capacity),
      length_(0),
      growthIncrement_(growthIncrement),
      givesUp_(givesUp) {
  text_[0] = 0;
}

char* StringBuffer::Detach(uint32_t* length) {
  QV_CHECK_TAG(tag_, kTag);
  char* block = text_;
  if (length) *length = length_;
  // The fresh block need not be as large as the increment when that much
  // cannot be had.
  if (!TryResetBlock(growthIncrement_)) ResetBlock(kNullTextCapacity);
  return block;
}

int32_t StringBuffer::ReplaceAll(const char* find, const char* replacement) {
  QV_CHECK_TAG(tag_, kTag);
  if (!find || !*find || hasGivenUp_) return 0;
  const char* hit = std::strstr(text_, find);
  if (!hit) return 0;
  if (!replacement) replacement = "";
  const size_t findLength = std::strlen(find);
  char* const old = text_;
  const int32_t oldCapacity = capacity_;
  const uint32_t oldLength = length_;
  const int32_t oldIncrement = growthIncrement_;
  // The old block stays intact while the new content is built from it, so
  // a replacement's text is never searched again, and a buffer that gives
  // up on the way gets it back unchanged.
  if (!TryResetBlock(growthIncrement_)) {
    PassLimit(static_cast<uint64_t>(growthIncrement_));
    return 0;
  }
  const char* from = old;
  int32_t count = 0;
  for (; hit && !hasGivenUp_; hit = std::strstr(from, find)) {
    AppendRun(from, static_cast<uint64_t>(hit - from), Growth::kText);
    Append(replacement);
    ++count;
    from = hit + findLength;
  }
  Append(from);
  if (hasGivenUp_) {
    QvFree(text_);
    text_ = old;
    capacity_ = oldCapacity;
    length_ = oldLength;
    growthIncrement_ = oldIncrement;
    return 0;
  }
  QvFree(old);
  return count;
}

void StringBuffer::Split(ExtPtrArray& out, char separator) const {
  SplitAt(out, &separator, 1, true);
}

void StringBuffer::SplitAny(ExtPtrArray& out, const char* separators) const {
  if (!separators) separators = "";
  SplitAt(out, separators, std::strlen(separators), false);
}

void StringBuffer::EscapeHtml() {
  EscapeXmlText();
  // Quotes come after the ampersand pass, which would otherwise escape the ampersand of their own
  // replacement.
  ReplaceAll("\"", "&quot;");
}

void StringBuffer::EscapeXmlText() {
  // "&" first, so the ampersands the later replacements bring in stay.
  ReplaceAll("&", "&amp;");
  ReplaceAll("<", "&lt;");
  ReplaceAll(">", "&gt;");
}

void StringBuffer::ToCrlf() {
  // Dropping every CR first keeps an existing CR LF from becoming CR CR LF; a lone CR disappears
  // as well.
  ReplaceAll("\r", "");
  ReplaceAll("\n", "\r\n");
}

void StringBuffer::ToLf() { ReplaceAll("\r\n", "\n"); }

void StringBuffer::ToBareLf() {
  QV_CHECK_TAG(tag_, kTag);
  const size_t end = std::strlen(text_);
  size_t kept = 0;
  bool removed = false;
  for (size_t i = 0; i < end;) {
    if (text_[i] != '\r') {
      text_[kept++] = text_[i++];
      continue;
    }
    size_t runEnd = i;
    while (runEnd < end && text_[runEnd] == '\r') ++runEnd;
    if (runEnd < end && text_[runEnd] == '\n') {
      removed = true;
      i = runEnd;
    } else {
      while (i < runEnd) text_[kept++] = text_[i++];
    }
  }
  if (!removed) return;
  length_ = static_cast<uint32_t>(kept);
  text_[kept] = 0;
}

char StringBuffer::LastChar() const {
  QV_CHECK_TAG(tag_, kTag);
  return length_ == 0 ? 0 : text_[length_ - 1];
}

void StringBuffer::RemoveChar(char c) {
  QV_CHECK_TAG(tag_, kTag);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < length_; ++i) {
    // kept never runs ahead of i, so compacting in place overwrites only bytes already read.
    if (text_[i] != c) text_[kept++] = text_[i];
  }
  length_ = kept;
  text_[kept] = 0;
}

void StringBuffer::Shorten(uint32_t count) {
  QV_CHECK_TAG(tag_, kTag);
  uint32_t removed = count < length_ ? count : length_;
  length_ -= removed;
  // Zeroing the removed bytes also sets the new terminator; when nothing is removed, the old one
  // still stands.
  std::memset(text_ + length_, 0, removed);
}

void StringBuffer::AppendLastError() {
  QV_CHECK_TAG(tag_, kTag);
  AppendErrorText(qv::os::LastError());
}

void StringBuffer::AppendErrorText(uint32_t code) {
  QV_CHECK_TAG(tag_, kTag);
  std::string text;
  if (!qv::os::SystemMessageText(code, text)) return;
  Append(text.c_str());
  // Trims the whole content, so leading whitespace that was there before the message goes too.
  Trim();
}

bool StringBuffer::Equals(const StringBuffer& other) const {
  QV_CHECK_TAG(tag_, kTag);
  QV_CHECK_TAG(other.tag_, kTag);
  return length_ == other.length_ && std::strcmp(text_, other.text_) == 0;
}

bool StringBuffer::EqualsIgnoreCase(const char* text) const {
  QV_CHECK_TAG(tag_, kTag);
  if (!text) return length_ == 0;
  const char* mine = text_;
  // If the argument ends first, its 0 differs from the current character and stops the loop, so
  // neither text is read past its end.
  while (*mine && AsciiLower(*mine) == AsciiLower(*text)) {
    ++mine;
    ++text;
  }
  return *mine == 0 && *text == 0;
}

bool StringBuffer::Grow(uint64_t needed, Growth rule) {
  if (hasGivenUp_) return false;
  if (TryGrow(needed, rule)) return true;
  PassLimit(uint64_t{length_} + needed);
  return false;
}

bool StringBuffer::TryGrow(uint64_t needed, Growth rule) {
  const uint64_t wanted = static_cast<uint64_t>(length_) + needed;
  if (wanted < static_cast<uint64_t>(capacity_)) return true;
  const uint64_t terminator = rule == Growth::kBytes ? 0 : 1;
  if (!TryMoveToBlock(static_cast<uint64_t>(growthIncrement_) + wanted + terminator)) return false;
  if (rule != Growth::kFront && growthIncrement_ < kMaxIncrement) {
    growthIncrement_ = capacity_ / 2 < kMaxIncrement ? capacity_ / 2 : kMaxIncrement;
  }
  return true;
}

void StringBuffer::PassLimit(uint64_t capacity) {
  if (!givesUp_) NoBlock(capacity);
  hasGivenUp_ = true;
}

bool StringBuffer::TryMoveToBlock(uint64_t capacity) {
  // A capacity beyond the 32-bit lengths is refused by the allocator,
  // before anything could be copied into a wrapped size.
  char* block = static_cast<char*>(QvTryAlloc(capacity));
  if (block == nullptr) return false;
  std::memcpy(block, text_, static_cast<size_t>(length_) + 1);
  QvFree(text_);
  text_ = block;
  capacity_ = static_cast<int32_t>(capacity);
  return true;
}

void StringBuffer::ResetBlock(int32_t capacity) {
  if (!TryResetBlock(capacity)) NoBlock(static_cast<uint64_t>(capacity));
}

void StringBuffer::TakeOwnership(char* block, uint32_t length, uint32_t capacity) {
  QV_CHECK_TAG(tag_, kTag);
  if (block == nullptr || length >= capacity || capacity > kQvMaxBlock) QvFatal("adopted block too small");
  QvFree(text_);
  text_ = block;
  text_[length] = 0;
  length_ = length;
  capacity_ = static_cast<int32_t>(capacity);
}

bool StringBuffer::TryResetBlock(int32_t capacity) {
  char* block = static_cast<char*>(QvTryAlloc(static_cast<uint64_t>(capacity)));
  if (block == nullptr) return false;
  text_ = block;
  text_[0] = 0;
  capacity_ = capacity;
  length_ = 0;
  return true;
}

void StringBuffer::AppendRun(const char* bytes, uint64_t count, Growth rule) {
  const bool own = InBlock(bytes);
  const size_t offset = own ? static_cast<size_t>(bytes - text_) : 0;
  if (!Grow(count, rule)) return;
  if (own) bytes = text_ + offset;
  std::memmove(text_ + length_, bytes, static_cast<size_t>(count));
  length_ += static_cast<uint32_t>(count);
  text_[length_] = 0;
}

bool StringBuffer::InBlock(const char* p) const {
  // The std function objects order unrelated pointers consistently, which the built-in operators
  // do not promise.
  return std::greater_equal<const char*>()(p, text_) &&
         std::less<const char*>()(p, text_ + capacity_);
}

// Each separator ends a piece, even an empty one: "a,,b" gives "a", "" and "b", and "a," gives "a"
// and "". An empty buffer adds nothing, and without separators the text becomes one piece. The
// array does not own the pieces, so the caller must see to their deletion.
void StringBuffer::SplitAt(ExtPtrArray& out, const char* separators, size_t separatorCount,
                           bool shrinkLast) const {
  QV_CHECK_TAG(tag_, kTag);
  if (length_ == 0) return;
  StringBuffer* piece = new StringBuffer();
  for (const char* p = text_; *p; ++p) {
    if (std::memchr(separators, *p, separatorCount)) {
      piece->Shrink();
      out.Append(piece);
      piece = new StringBuffer();
    } else {
      piece->AppendChar(*p);
    }
  }
  if (shrinkLast) piece->Shrink();
  out.Append(piece);
}
