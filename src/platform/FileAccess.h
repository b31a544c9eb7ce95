// FileAccess: opening, sizing and writing whole files, the one way the
// library reaches the platform's file calls (the loaders are FileLoader's,
// the temporary names TempFile's). Failures come back as results and, when
// the caller passes a log, as records in the caller's log.
//
// The 8-bit or wide path. The Windows 95 family (WindowsVersion::IsWin9x)
// has only the 8-bit file calls, which take the ANSI form of a name; every
// other system is given the exact name: its UTF-16 form on Windows, real
// UTF-8 on POSIX (SystemPath). The operations that the library's callers
// hand a name take the 8-bit path when that name is representable in the
// ANSI code page (or on the Windows 95 family) and the wide path otherwise,
// and that choice decides only which records are written. A name that
// lost or best-fitted characters on its way into the ANSI code page
// (U+00A5 becomes "\" in code page 932) is never what gets opened.
//
// Records of a failed open (OpenWithRetry), in this order:
//   "Failed to open file (2)" for the 8-bit path, "(3)" for the wide one;
//   "filename" with the ANSI form, or for a wide name that the ANSI code
//   page cannot represent "utf8Filename" with the UTF-8 form;
//   "osErrorInfo" with the system's text for the failure.
// A name holding U+0000 is refused with these records and ERROR_INVALID_NAME
// (it would otherwise open the name cut at the 0). Whether a name is empty
// is decided on its exact text (XString::GetLength), never on the lossy
// ANSI form: a name made only of characters the code page lacks is not
// empty, and takes the wide path.
//
// Sizes are taken in 64 bits. A file larger than the caller can hold in
// the library's 32-bit lengths fails like a failed size query, with
// ERROR_FILE_TOO_LARGE's text, rather than being read in part.
#pragma once

#include <cstdint>

#include "charset/XString.h"
#include "core/Memory.h"
#include "log/LogBase.h"
#include "os/Os.h"

class FileAccess {
 public:
  // The largest file GetFileSizeByName accepts unless told a smaller limit:
  // room remains for the slack the loaders add behind the content.
  static constexpr uint32_t kMaxFileSize = static_cast<uint32_t>(kQvMaxBlock - 256);

  // Read access, others may read too, the file must exist. An empty name
  // logs "Cannot open file, filename is empty.".
  static qv::os::FileHandle OpenForRead(XString& name, LogBase* log);
  // Write access, shared with nobody, created or truncated. An empty name
  // gives kInvalidFile without a record.
  static qv::os::FileHandle CreateForWrite(XString& name, LogBase* log);
  // The platform open, through its 8-bit calls under the name's ANSI form
  // when `eightBitCalls` is set, else under its wide form. While
  // it fails with a sharing violation it is tried again after a pause, up
  // to three times 50 ms (qv::os::Hooks); any other failure ends it at
  // once. `error` receives the last failure.
  static qv::os::FileHandle OpenWithRetry(XString& name, bool eightBitCalls, qv::os::Access access,
                                          qv::os::Sharing sharing, qv::os::Creation creation,
                                          LogBase* log, qv::os::FileError& error);
  static void CloseFile(qv::os::FileHandle file);

  // The size of the file; 0 with `success` false for an empty name, a file
  // that cannot be opened for reading (OpenForRead's records) or whose size
  // cannot be had or exceeds `limit`: then the system's text, "filename"
  // (the ANSI form on the 8-bit path, the UTF-8 form on the wide one) and
  // "Failed to get file size".
  static uint32_t GetFileSizeByName(XString& name, LogBase* log, bool& success,
                                    uint32_t limit = kMaxFileSize);
  // Whether the file can be opened for reading (one that exists but cannot
  // be read counts as absent); OpenForRead's records on failure.
  static bool FileExists(XString& name, LogBase* log);

  // Creates or truncates the file and writes the bytes in one call; no
  // bytes leave an empty file. False for an empty name. Records after the
  // open's: on the 8-bit path "filename" and "Failed to write complete file
  // (7)" when the file cannot be created, "filename", the system's text and
  // "(1)" when fewer bytes were written; on the wide path "utf8Filename"
  // and "(6)", or the system's text and "(3)". A partly written file stays.
  static bool WriteWholeFile(XString& name, const void* bytes, uint32_t count, LogBase* log);

  enum class NewFileResult { kWritten, kNameTaken, kFailed };
  // As WriteWholeFile, but the file must not exist yet: a name already
  // taken, by a symbolic link too, is never opened. A taken name answers
  // kNameTaken and is logged (as a failed creation) only when
  // `logNameTaken` is set, so that a caller can try other names first.
  static NewFileResult WriteNewFile(XString& name, const void* bytes, uint32_t count, LogBase* log,
                                    bool logNameTaken);

  // Whether the name takes the 8-bit path (see above), and whether the ANSI
  // code page can represent it; neither changes the name's forms.
  static bool TakesEightBitPath(XString& name);
  static bool IsAnsiRepresentable(XString& name);
  static bool IsWindows95Family();

  // The records of a failed open through the 8-bit or the wide calls,
  // listed above.
  static void LogOpenFailure(XString& name, bool eightBitCalls, const qv::os::FileError& error, LogBase* log);
  // LogError of the system's text for the failure, trimmed.
  static void LogSystemError(const qv::os::FileError& error, LogBase* log);
  // The size query of an open file, refusing sizes beyond `limit`.
  static bool QuerySize(qv::os::FileHandle file, uint32_t limit, uint32_t& size, qv::os::FileError& error);
  // The records of a failed size query: the system's text, "filename" with
  // `filename`, "Failed to get file size".
  static void LogSizeFailure(const char* filename, const qv::os::FileError& error, LogBase* log);

 private:
  static NewFileResult Write(XString& name, const void* bytes, uint32_t count, LogBase* log,
                             qv::os::Creation creation, bool logNameTaken);
  // `ansiNameRecords`: the records name the file by its ANSI form.
  static bool WriteBytes(qv::os::FileHandle file, XString& name, bool ansiNameRecords, const void* bytes,
                         uint32_t count, LogBase* log);
};
