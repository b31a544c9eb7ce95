#include "platform/FileAccess.h"

#include "core/StringBuffer.h"
#include "os/ScopedFile.h"
#include "platform/SystemPath.h"
#include "platform/WindowsVersion.h"

namespace {

using qv::os::Access;
using qv::os::Creation;
using qv::os::FileError;
using qv::os::FileHandle;
using qv::os::Sharing;

// The platform's text for the failure, trimmed (empty when it has none).
void AppendSystemText(const FileError& error, StringBuffer& text) { text.AppendErrorText(error.systemCode); }

}  // namespace

bool FileAccess::IsWindows95Family() { return WindowsVersion().IsWin9x(); }

bool FileAccess::IsAnsiRepresentable(XString& name) {
  return name.IsAnsiRepresentable();
}

// Selects the name form for records, not the call used to open: OpenForRead and CreateForWrite
// pass IsWindows95Family alone, so elsewhere a representable name is still opened by its exact
// form.
bool FileAccess::TakesEightBitPath(XString& name) { return IsWindows95Family() || IsAnsiRepresentable(name); }

void FileAccess::LogSystemError(const FileError& error, LogBase* log) {
  if (log == nullptr) return;
  StringBuffer text;
  AppendSystemText(error, text);
  log->LogError(text.GetText());
}

void FileAccess::LogOpenFailure(XString& name, bool eightBitCalls, const FileError& error, LogBase* log) {
  if (log == nullptr) return;
  log->LogError(eightBitCalls ? "Failed to open file (2)" : "Failed to open file (3)");
  // The message number follows the calls used, the key follows the name, so "(3)" can come with
  // "filename": a plain ASCII name outside the Windows 95 family gives that pair.
  if (eightBitCalls || IsAnsiRepresentable(name)) {
    log->LogData("filename", name.GetAnsi());
  } else {
    log->LogData("utf8Filename", name.GetUtf8());
  }
  StringBuffer text;
  AppendSystemText(error, text);
  log->LogData("osErrorInfo", text.GetText());
}

void FileAccess::LogSizeFailure(const char* filename, const FileError& error, LogBase* log) {
  if (log == nullptr) return;
  LogSystemError(error, log);
  log->LogData("filename", filename);
  log->LogError("Failed to get file size");
}

FileHandle FileAccess::OpenWithRetry(XString& name, bool eightBitCalls, Access access, Sharing sharing,
                                     Creation creation, LogBase* log, FileError& error) {
  FileHandle file = qv::os::kInvalidFile;
  // Checked before the native name is built. The refusal only sets `error` and leaves `file`
  // invalid, so it reaches the same logging as a failed platform open.
  if (SystemPath::HoldsNul(name)) {
    error = qv::os::FileErrorFor(qv::os::kErrorInvalidName);
  } else {
    qv::os::NativeName native;
    SystemPath::ForSystem(name, eightBitCalls, native);
    const qv::os::Hooks& hooks = qv::os::TestHooks();
    // `openRetries` counts the repeats, not the attempts: with 3 there are up to four opens and
    // three pauses, 150 ms in all at 50 ms each. The limit is tested before the sleep, so the last
    // failure returns without a further wait.
    for (uint32_t retry = 0;; ++retry) {
      file = qv::os::OpenFile(native, access, sharing, creation, error);
      if (file != qv::os::kInvalidFile || !qv::os::IsRetryableOpenError(error) || retry >= hooks.openRetries) break;
      qv::os::SleepMs(hooks.openRetryDelayMs);
    }
  }
  // Logged after the loop, so a conflict that clears on a retry leaves no record.
  if (file == qv::os::kInvalidFile) LogOpenFailure(name, eightBitCalls, error, log);
  return file;
}

FileHandle FileAccess::OpenForRead(XString& name, LogBase* log) {
  if (name.GetLength() == 0) {
    if (log != nullptr) log->LogError("Cannot open file, filename is empty.");
    return qv::os::kInvalidFile;
  }
  FileError error;
  return OpenWithRetry(name, IsWindows95Family(), Access::kRead, Sharing::kRead, Creation::kOpenExisting, log,
                       error);
}

FileHandle FileAccess::CreateForWrite(XString& name, LogBase* log) {
  if (name.GetLength() == 0) return qv::os::kInvalidFile;
  FileError error;
  return OpenWithRetry(name, IsWindows95Family(), Access::kWrite, Sharing::kNone, Creation::kCreateAlways, log,
                       error);
}

void FileAccess::CloseFile(FileHandle file) { qv::os::CloseFile(file); }

bool FileAccess::QuerySize(FileHandle file, uint32_t limit, uint32_t& size, FileError& error) {
  uint64_t size64 = 0;
  if (!qv::os::FileSize(file, size64, error)) return false;
  // Compared in 64 bits before narrowing: a file of 4 GiB plus 10 bytes would otherwise pass as 10
  // bytes. A size equal to `limit` is accepted, and `size` is left untouched on failure.
  if (size64 > limit) {
    error = qv::os::FileErrorFor(qv::os::kErrorFileTooLarge);
    return false;
  }
  size = static_cast<uint32_t>(size64);
  return true;
}

uint32_t FileAccess::GetFileSizeByName(XString& name, LogBase* log, bool& success, uint32_t limit) {
  success = false;
  if (name.GetLength() == 0) return 0;
  const ScopedFile file(OpenForRead(name, log));
  if (!file.IsValid()) return 0;
  uint32_t size = 0;
  FileError error;
  if (!QuerySize(file.Get(), limit, size, error)) {
    LogSizeFailure(TakesEightBitPath(name) ? name.GetAnsi() : name.GetUtf8(), error, log);
    return 0;
  }
  success = true;
  return size;
}

bool FileAccess::FileExists(XString& name, LogBase* log) {
  if (name.GetLength() == 0) return false;
  const ScopedFile file(OpenForRead(name, log));
  return file.IsValid();
}

bool FileAccess::WriteBytes(FileHandle file, XString& name, bool ansiNameRecords, const void* bytes,
                            uint32_t count, LogBase* log) {
  // The open has already created or truncated the file, so having nothing to write counts as
  // success and leaves it empty.
  if (bytes == nullptr || count == 0) return true;
  uint32_t written = 0;
  FileError error;
  // A call that succeeds but writes fewer than `count` bytes is a failure too; the remainder is
  // not retried.
  if (qv::os::WriteFile(file, bytes, count, written, error) && written == count) return true;
  if (log != nullptr) {
    if (ansiNameRecords) log->LogData("filename", name.GetAnsi());
    LogSystemError(error, log);
    log->LogError(ansiNameRecords ? "Failed to write complete file (1)" : "Failed to write complete file (3)");
  }
  return false;
}

FileAccess::NewFileResult FileAccess::Write(XString& name, const void* bytes, uint32_t count, LogBase* log,
                                            Creation creation, bool logNameTaken) {
  if (name.GetLength() == 0) return NewFileResult::kFailed;
  // The one write, on the path the name takes. There is no second try under
  // the ANSI form after a failed wide write: that form names another file.
  // The Windows 95 family takes the 8-bit calls; the records name the file
  // by its ANSI form there and wherever the ANSI code page represents it.
  const bool eightBitCalls = IsWindows95Family();
  const bool ansiNameRecords = eightBitCalls || IsAnsiRepresentable(name);
  FileError error;
  const ScopedFile file(OpenWithRetry(name, eightBitCalls, Access::kWrite, Sharing::kNone, creation, nullptr, error));
  if (!file.IsValid()) {
    if (!logNameTaken && qv::os::IsNameTaken(error)) return NewFileResult::kNameTaken;
    if (log != nullptr) {
      LogOpenFailure(name, eightBitCalls, error, log);
      log->LogData(ansiNameRecords ? "filename" : "utf8Filename", ansiNameRecords ? name.GetAnsi() : name.GetUtf8());
      log->LogError(ansiNameRecords ? "Failed to write complete file (7)" : "Failed to write complete file (6)");
    }
    return qv::os::IsNameTaken(error) ? NewFileResult::kNameTaken : NewFileResult::kFailed;
  }
  return WriteBytes(file.Get(), name, ansiNameRecords, bytes, count, log) ? NewFileResult::kWritten
                                                                    : NewFileResult::kFailed;
}

bool FileAccess::WriteWholeFile(XString& name, const void* bytes, uint32_t count, LogBase* log) {
  // Passes `logNameTaken` as true so that no failed open goes unrecorded; kNameTaken and kFailed
  // both become false here.
  return Write(name, bytes, count, log, Creation::kCreateAlways, true) == NewFileResult::kWritten;
}

FileAccess::NewFileResult FileAccess::WriteNewFile(XString& name, const void* bytes, uint32_t count, LogBase* log,
                                                   bool logNameTaken) {
  return Write(name, bytes, count, log, Creation::kCreateNew, logNameTaken);
}
