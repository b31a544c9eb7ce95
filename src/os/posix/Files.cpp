// POSIX backend of the seam's file operations.
//
// Failures are reported in Win32 numbering (the table below) together with
// the errno, whose strerror_r text is what the log shows. Windows' sharing
// modes are emulated with flock, never waiting: a reader that lets others
// read takes a shared lock, anything that shares nothing an exclusive one,
// so a reader and a writer, or two writers, conflict across processes and
// the conflict is the sharing violation (32) that the file layer retries.
// NOTE: flock locks belong to the open file description, so two opens in
// one process conflict too, as two CreateFile calls with share 0 do.
//
// A writer that creates or truncates opens without O_TRUNC, takes its lock
// and only then truncates: an attempt that fails on another process's lock
// leaves that process's file untouched. Opens use O_NONBLOCK so that a FIFO
// cannot hang the caller; the flag is dropped again once the file is open.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "os/FileBackend.h"

namespace qv::os {

namespace {

struct ErrnoMapping {
  int errnoValue;
  uint32_t code;
};

// errno values in both directions: the first row with a value wins.
constexpr ErrnoMapping kMappings[] = {
    {ENOENT, kErrorFileNotFound},
    {ENOTDIR, kErrorPathNotFound},
    {EACCES, kErrorAccessDenied},
    {EPERM, kErrorAccessDenied},
    {EISDIR, kErrorAccessDenied},
    {EIO, kErrorReadFault},
    {EWOULDBLOCK, kErrorSharingViolation},
    {ETXTBSY, kErrorSharingViolation},
    {EEXIST, kErrorFileExists},
    {ENOSPC, kErrorDiskFull},
    {EINVAL, kErrorInvalidName},
    {ENAMETOOLONG, kErrorFilenameTooLong},
    {EFBIG, kErrorFileTooLarge},
    {EMFILE, 4},   // ERROR_TOO_MANY_OPEN_FILES
    {ENFILE, 4},
    {EROFS, 19},   // ERROR_WRITE_PROTECT
    {ELOOP, 1921}, // ERROR_CANT_RESOLVE_FILENAME
};
constexpr uint32_t kGeneralFailure = 31;  // ERROR_GEN_FAILURE

FileError FromErrno(int errnoValue) {
  for (const ErrnoMapping& mapping : kMappings) {
    if (mapping.errnoValue == errnoValue) return {mapping.code, static_cast<uint32_t>(errnoValue)};
  }
  return {kGeneralFailure, static_cast<uint32_t>(errnoValue)};
}

// Records errno as the failure and answers kInvalidFile, for the opens.
FileHandle Failed(FileError& error) {
  error = FromErrno(errno);
  return kInvalidFile;
}

// Closes `fd` after a failure, keeping the failure's errno.
FileHandle FailedAfterOpen(int fd, FileError& error) {
  error = FromErrno(errno);
  CloseFile(fd);
  errno = static_cast<int>(error.systemCode);
  return kInvalidFile;
}

int OpenFlags(Access access, Creation creation) {
  int flags = O_CLOEXEC | O_NONBLOCK | (access == Access::kRead ? O_RDONLY : O_WRONLY);
  if (creation == Creation::kCreateAlways) flags |= O_CREAT;
  if (creation == Creation::kCreateNew) flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
  return flags;
}

int OpenRetryingInterrupts(const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Takes the lock that stands for the sharing mode, without waiting.
bool Lock(int fd, Sharing sharing) {
  const int operation = (sharing == Sharing::kRead ? LOCK_SH : LOCK_EX) | LOCK_NB;
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// Calls `transfer` (one read or write), again while a signal interrupts it;
// `done` is the count it moved.
template <class Transfer>
bool TransferOnce(Transfer transfer, uint32_t& done, FileError& error) {
  ssize_t result;
  do {
    result = transfer();
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    error = FromErrno(errno);
    return false;
  }
  done = static_cast<uint32_t>(result);
  return true;
}

}  // namespace

FileError FileErrorFor(uint32_t code) {
  for (const ErrnoMapping& mapping : kMappings) {
    if (mapping.code == code) return {code, static_cast<uint32_t>(mapping.errnoValue)};
  }
  return {code, static_cast<uint32_t>(EIO)};
}

NameForm FileNameForm(bool) { return NameForm::kUtf8; }

bool PathsHaveDriveLetters() { return false; }

FileHandle backend::OpenFile(const NativeName& name, Access access, Sharing sharing, Creation creation,
                             FileError& error) {
  // A file made to be private (the temporary files) starts with owner-only
  // permissions; others get the umask's say.
  const mode_t mode = creation == Creation::kCreateNew ? 0600 : 0666;
  const int fd = OpenRetryingInterrupts(name.narrow.c_str(), OpenFlags(access, creation), mode);
  if (fd < 0) return Failed(error);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return FailedAfterOpen(fd, error);
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return FailedAfterOpen(fd, error);
  }
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return FailedAfterOpen(fd, error);
  if (!Lock(fd, sharing)) return FailedAfterOpen(fd, error);
  if (creation == Creation::kCreateAlways && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
    return FailedAfterOpen(fd, error);
  }
  return fd;
}

void CloseFile(FileHandle file) {
  if (file == kInvalidFile) return;
  const int saved = errno;
  ::close(static_cast<int>(file));
  errno = saved;
}

bool FileSize(FileHandle file, uint64_t& size, FileError& error) {
  struct stat info {};
  if (::fstat(static_cast<int>(file), &info) != 0) {
    error = FromErrno(errno);
    return false;
  }
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool backend::ReadOnce(FileHandle file, void* into, uint32_t count, uint32_t& got, FileError& error) {
  return TransferOnce([&] { return ::read(static_cast<int>(file), into, count); }, got, error);
}

bool backend::WriteOnce(FileHandle file, const void* bytes, uint32_t count, uint32_t& put, FileError& error) {
  return TransferOnce([&] { return ::write(static_cast<int>(file), bytes, count); }, put, error);
}

void SleepMs(uint32_t milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

bool CurrentDirectory(bool, NativeName& out) {
  out.form = NameForm::kUtf8;
  out.wide.clear();
  // Start where Windows does and double until the name fits.
  for (size_t room = 260;; room *= 2) {
    out.narrow.assign(room, '\0');
    if (::getcwd(out.narrow.data(), room) != nullptr) {
      out.narrow.resize(out.narrow.find('\0'));
      return true;
    }
    if (errno != ERANGE) {
      out.narrow.clear();
      return false;
    }
  }
}

bool TempDirectory(bool, NativeName& out) {
  out.form = NameForm::kUtf8;
  out.wide.clear();
  const char* configured = std::getenv("TMPDIR");
  out.narrow = configured != nullptr && *configured != 0 ? configured : "/tmp";
  if (out.narrow.back() != '/') out.narrow += '/';
  return true;
}

}  // namespace qv::os
