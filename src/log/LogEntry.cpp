#include "log/LogEntry.h"

#include <cstring>
#include <new>

#include "core/Check.h"
#include "core/Memory.h"

namespace {

constexpr uint8_t kTag = 220;

// A copy of exactly the text and its terminator; null stays null (absent).
// Texts come from clients (names, values), so the copy may not be had:
// the record then keeps LogEntry::kTooLargeText instead.
char* CopyText(const char* text) {
  if (!text) return nullptr;
  const uint64_t size = static_cast<uint64_t>(std::strlen(text)) + 1;
  auto* copy = static_cast<char*>(QvTryAlloc(size));
  if (copy == nullptr) return CopyText(LogEntry::kTooLargeText);
  std::memcpy(copy, text, static_cast<size_t>(size));
  return copy;
}

const char* PresentText(const char* text) { return text ? text : ""; }

}  // namespace

LogEntry::LogEntry(char kind, char level, const char* text, const char* keyword, bool continuation,
                   bool capture)
    : tag_(kTag),
      time_(qv::os::LocalTimeNow()),
      kind_(kind),
      level_(level),
      text_(CopyText(text)),
      keyword_(CopyText(keyword)),
      continuation_(continuation),
      capture_(capture) {}

LogEntry* LogEntry::Message(char level, const char* text, bool continuation) {
  return new (std::nothrow) LogEntry(kMessage, level, PresentText(text), nullptr, continuation, false);
}

LogEntry* LogEntry::ContextStart(const char* name, bool capture) {
  return new (std::nothrow) LogEntry(kContextStart, kNoLevel, PresentText(name), nullptr, false, capture);
}

LogEntry* LogEntry::ContextEnd() {
  return new (std::nothrow) LogEntry(kContextEnd, kNoLevel, nullptr, nullptr, false, false);
}

LogEntry* LogEntry::Data(const char* keyword, const char* value) {
  return new (std::nothrow) LogEntry(kData, kNoLevel, PresentText(value), PresentText(keyword), false, false);
}

LogEntry::~LogEntry() {
  // Checked before the frees, so that a tag already zeroed by an earlier destruction stops the
  // process before the texts are freed twice.
  QV_CHECK_TAG(tag_, kTag);
  QvFree(text_);
  QvFree(keyword_);
  // A volatile store: a plain store into an object whose lifetime ends here
  // could be dropped as dead, and the tag would survive its destruction.
  *static_cast<volatile uint8_t*>(&tag_) = 0;
}

char LogEntry::Kind() const {
  QV_CHECK_TAG(tag_, kTag);
  return kind_;
}

char LogEntry::Level() const {
  QV_CHECK_TAG(tag_, kTag);
  return level_;
}

const char* LogEntry::Text() const {
  QV_CHECK_TAG(tag_, kTag);
  return text_;
}

const char* LogEntry::Keyword() const {
  QV_CHECK_TAG(tag_, kTag);
  return keyword_;
}

bool LogEntry::IsContinuation() const {
  QV_CHECK_TAG(tag_, kTag);
  return continuation_;
}

bool LogEntry::Capture() const {
  QV_CHECK_TAG(tag_, kTag);
  return capture_;
}

const qv::os::LocalTime& LogEntry::Time() const {
  QV_CHECK_TAG(tag_, kTag);
  return time_;
}
