// The portable front of the seam's file calls: the failures the test hooks
// force (Hooks in Os.h) are decided here, once for both backends, and the
// reads and writes loop here over the backend's single system calls
// (os/FileBackend.h), so that the backends hold no test code.
#include "os/FileBackend.h"

namespace qv::os {

namespace {

enum class FileCall { kOpen, kRead, kWrite };

// A file call asks before it calls the system; when a failure of its kind is
// due, one is used up, `error` holds it, the thread's last error is its
// system code as after a real failure, and the call fails at once.
bool ForcedFailure(FileCall call, FileError& error) {
  Hooks& hooks = TestHooks();
  uint32_t& due = call == FileCall::kOpen   ? hooks.forcedSharingViolations
                  : call == FileCall::kRead ? hooks.forcedReadFaults
                                            : hooks.forcedWriteFaults;
  if (due == 0) return false;
  --due;
  const uint32_t code = call == FileCall::kOpen   ? kErrorSharingViolation
                        : call == FileCall::kRead ? kErrorReadFault
                                                  : kErrorDiskFull;
  error = FileErrorFor(code);
  SetLastError(error.systemCode);
  return true;
}

// How many of `count` bytes a read may deliver.
uint32_t ReadableCount(uint32_t count) {
  const Hooks& hooks = TestHooks();
  return hooks.limitReads && count > hooks.readLimit ? hooks.readLimit : count;
}

}  // namespace

FileHandle OpenFile(const NativeName& name, Access access, Sharing sharing, Creation creation,
                    FileError& error) {
  if (ForcedFailure(FileCall::kOpen, error)) return kInvalidFile;
  return backend::OpenFile(name, access, sharing, creation, error);
}

bool ReadFile(FileHandle file, void* into, uint32_t count, uint32_t& received, FileError& error) {
  received = 0;
  if (ForcedFailure(FileCall::kRead, error)) return false;
  count = ReadableCount(count);
  auto* bytes = static_cast<char*>(into);
  // A system read may deliver less than asked (signals, pipes, and at most
  // about 2 GiB per call on Linux), so it is called until the count or the
  // end.
  while (received < count) {
    uint32_t got = 0;
    if (!backend::ReadOnce(file, bytes + received, count - received, got, error)) return false;
    if (got == 0) break;
    received += got;
  }
  return true;
}

bool WriteFile(FileHandle file, const void* bytes, uint32_t count, uint32_t& written,
               FileError& error) {
  written = 0;
  if (ForcedFailure(FileCall::kWrite, error)) return false;
  const auto* from = static_cast<const char*>(bytes);
  while (written < count) {
    uint32_t put = 0;
    if (!backend::WriteOnce(file, from + written, count - written, put, error)) return false;
    if (put == 0) break;  // nothing taken: the caller sees the short count
    written += put;
  }
  return true;
}

}  // namespace qv::os
