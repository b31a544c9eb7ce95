#include "platform/FileLoader.h"

#include <algorithm>
#include <cstring>

#include "charset/CodePages.h"
#include "charset/EncodingConvert.h"
#include "core/IntText.h"
#include "core/Memory.h"
#include "os/ScopedFile.h"
#include "platform/FileAccess.h"
#include "platform/SystemDirectories.h"
#include "platform/SystemPath.h"

namespace {

using qv::os::FileError;

using namespace qv::codepage;

// Room kept behind a loaded content, and the further room the text reader
// starts its buffer with.
constexpr uint32_t kSlack = 4;
constexpr uint32_t kTextGrowthRoom = 200;
// The largest text content: UTF-16 text becomes UTF-8 of up to 3 bytes for
// every 2, and that form must fit a block too.
constexpr uint64_t kMaxTextContent = (kQvMaxBlock - 1) / 3 * 2;

bool StartsWithIgnoringCase(const char* text, const char* prefix) {
  for (; *prefix != 0; ++text, ++prefix) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    if (lower(*text) != *prefix) return false;
  }
  return true;
}

bool StartsWith(const StringBuffer& text, uint8_t first, uint8_t second) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.GetText());
  return text.Length() >= 2 && bytes[0] == first && bytes[1] == second;
}

}  // namespace

void FileLoader::CleanTextFileName(XString& name, XString& cleaned) {
  const char* text = name.GetUtf8();
  const bool url = StartsWithIgnoringCase(text, "file:///");
  StringBuffer path;
  if (qv::os::PathsHaveDriveLetters()) {
    path.Append(url ? text + 8 : text);
    path.ReplaceAll("|", ":");
  } else {
    path.Append(url ? text + 7 : text);  // "file://" only: "/etc/f" stays absolute
  }
  cleaned.SetUtf8(path.GetText());
}

StringBuffer* FileLoader::ReadTextFile(XString& name, LogBase* log, bool* unicodeMark) {
  // Refused here, before the UTF-8 form that the cleaning works on would
  // cut the name at its U+0000 or a length limit would cut it short.
  const bool holdsNul = SystemPath::HoldsNul(name);
  if (holdsNul || std::strlen(name.GetUtf8()) > kMaxTextFileName) {
    const uint32_t code = holdsNul ? qv::os::kErrorInvalidName : qv::os::kErrorFilenameTooLong;
    FileAccess::LogOpenFailure(name, FileAccess::IsWindows95Family(), qv::os::FileErrorFor(code), log);
    return nullptr;
  }
  XString cleaned;
  CleanTextFileName(name, cleaned);
  bool sized = false;
  const uint32_t limit = static_cast<uint32_t>(kMaxTextContent - kTextGrowthRoom);
  const uint32_t size = FileAccess::GetFileSizeByName(cleaned, log, sized, limit);
  if (!sized) return nullptr;
  // The text's block is had here, while the load can still fail cleanly:
  // in a 32-bit process a file within the limit may still not fit.
  StringBuffer* text = StringBuffer::NewGivingUp(uint64_t{size} + kTextGrowthRoom);
  if (text == nullptr) {
    if (log != nullptr) log->LogNoMemory(uint64_t{size} + kTextGrowthRoom);
    return nullptr;
  }
  if (!LoadFile(*text, cleaned, log, unicodeMark)) {
    delete text;
    return nullptr;
  }
  text->SetGivesUpBeyondLimit(false);
  return text;
}

uint32_t FileLoader::TextRoom(const StringBuffer& target) {
  // Reserve (size + 4) keeps the block while length + size + 4 stays below
  // the capacity and otherwise moves to increment + length + size + 5 bytes
  // (StringBuffer's rule C); either must be possible, and the UTF-8 form of
  // the whole content must fit as well.
  const uint64_t length = target.Length();
  const uint64_t capacity = static_cast<uint64_t>(target.Capacity());
  const uint64_t withinBlock = capacity > length + kSlack + 1 ? capacity - length - kSlack - 1 : 0;
  const uint64_t grown = static_cast<uint64_t>(target.GrowthIncrement()) + length + kSlack + 1;
  const uint64_t afterGrowth = grown < kQvMaxBlock ? kQvMaxBlock - grown : 0;
  const uint64_t converted = kMaxTextContent > length ? kMaxTextContent - length : 0;
  return static_cast<uint32_t>(std::min(std::max(withinBlock, afterGrowth), converted));
}

bool FileLoader::HandleByteOrderMark(StringBuffer& target) {
  const uint32_t from = StartsWith(target, 0xFF, 0xFE)   ? kUtf16
                        : StartsWith(target, 0xFE, 0xFF) ? kUtf16BigEndian
                                                         : 0;
  if (from != 0) {
    DataBuffer utf8;
    utf8.SetGivesUpBeyondLimit();
    EncodingConvert().Convert(from, kUtf8, reinterpret_cast<const uint8_t*>(target.GetText()), target.Length(),
                              utf8);
    if (utf8.HasGivenUp()) {
      target.GiveUp();
      return true;
    }
    target.Clear();
    target.Reallocate(utf8.Size() + 1);  // the big UTF-16 block goes
    target.AppendBytes(utf8.Data(), static_cast<int32_t>(utf8.Size()));
    return true;
  }
  if (target.Length() > 3 && StartsWith(target, 0xEF, 0xBB) && static_cast<uint8_t>(target.GetText()[2]) == 0xBF) {
    char* text = target.GetWritableText();
    std::memmove(text, text + 3, target.Length() - 3);
    target.Shorten(3);
    return true;
  }
  return false;
}

bool FileLoader::LoadFile(StringBuffer& target, XString& name, LogBase* log, bool* unicodeMark) {
  if (unicodeMark != nullptr) *unicodeMark = false;
  const ScopedFile file(FileAccess::OpenForRead(name, log));
  if (!file.IsValid()) return false;
  uint32_t size = 0;
  FileError error;
  if (!FileAccess::QuerySize(file.Get(), TextRoom(target), size, error)) {
    FileAccess::LogSizeFailure(name.GetAnsi(), error, log);
    return false;
  }
  if (size == 0) return true;
  const uint32_t length = target.Length();
  target.Reserve(size + kSlack);
  if (target.ClaimedRoom() < size) {
    if (log != nullptr) log->LogNoMemory(uint64_t{length} + size + kSlack);
    return false;
  }
  char* area = target.GetWritableText() + length;
  uint32_t received = 0;
  const bool called = qv::os::ReadFile(file.Get(), area, size, received, error);
  if (!called || received < size) {
    area[0] = 0;  // the old content ends where it did
    if (log == nullptr) return false;
    if (called) {
      log->LogData("filesize", FormatInt(static_cast<int32_t>(size)));
      log->LogData("bytes_received", FormatInt(static_cast<int32_t>(received)));
    } else {
      FileAccess::LogSystemError(error, log);
    }
    log->LogData("filename", name.GetAnsi());
    log->LogError(called ? "Failed to read the entire file" : "Failed to read data from file");
    return false;
  }
  // NOTE: the bytes are in place behind the content already. Appending them
  // from there (AppendBytes takes bytes from the buffer's own block, and the
  // room is reserved) only moves the length and writes the terminator.
  target.AppendBytes(area, static_cast<int32_t>(size));
  const bool marked = HandleByteOrderMark(target);
  if (target.HasGivenUp()) {
    if (log != nullptr) log->LogNoMemory(target.Length());
    return false;
  }
  if (unicodeMark != nullptr) *unicodeMark = marked;
  return true;
}

bool FileLoader::LoadFile(DataBuffer& target, XString& name, LogBase* log) {
  target.TakeOwnership(nullptr, 0);
  const bool eightBit = FileAccess::IsAnsiRepresentable(name);
  const ScopedFile file(FileAccess::OpenForRead(name, log));
  if (!file.IsValid()) return false;
  uint32_t size = 0;
  FileError error;
  if (!FileAccess::QuerySize(file.Get(), static_cast<uint32_t>(kQvMaxBlock - kSlack), size, error)) {
    FileAccess::LogSystemError(error, log);
    return false;
  }
  if (size == 0) return true;
  void* block = QvTryAllocZeroed(uint64_t{size} + kSlack);
  if (block == nullptr) {
    if (log != nullptr) log->LogNoMemory(uint64_t{size} + kSlack);
    return false;
  }
  target.TakeOwnership(block, size);
  uint32_t received = 0;
  if (!qv::os::ReadFile(file.Get(), target.Data(), size, received, error)) {
    FileAccess::LogSystemError(error, log);
    if (eightBit && log != nullptr) {
      XString current;
      SystemDirectories::GetCurrentDir(current);
      log->LogData("filename", name.GetAnsi());
      log->LogData("current_dir", current.GetAnsi());
    }
    return false;
  }
  if (received < size) {
    if (log != nullptr) log->LogError("Failed to read the entire file");
    return false;
  }
  return true;
}
