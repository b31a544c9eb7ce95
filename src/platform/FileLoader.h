// FileLoader: whole files into a StringBuffer (text, with byte-order marks
// handled) or a DataBuffer (bytes as they are), each with one read call into
// room sized from the file, so that loading never reallocates.
//
// Records, after those of the open (FileAccess), in this order:
//   text:  size query failed or file too large: the system's text,
//          "filename", "Failed to get file size"; read call failed: the
//          system's text, "filename", "Failed to read data from file"; too
//          few bytes: "filesize", "bytes_received" (decimal), "filename",
//          "Failed to read the entire file". "filename" is the ANSI form.
//   bytes: size query failed or file too large: the system's text; read
//          call failed: the system's text, and on the 8-bit path
//          "filename" and "current_dir" (both ANSI forms); too few bytes:
//          "Failed to read the entire file".
#pragma once

#include <cstdint>

#include "charset/XString.h"
#include "core/DataBuffer.h"
#include "core/StringBuffer.h"
#include "log/LogBase.h"

class FileLoader {
 public:
  // The longest name the text reader takes, in UTF-8 bytes; a longer one
  // fails as an open does, with ERROR_FILENAME_EXCED_RANGE, and is never
  // cut down to another name.
  static constexpr uint32_t kMaxTextFileName = 999;

  // A new buffer (the caller owns it) holding the file's text, or null. The
  // name may be a file URL: on Windows a leading "file:///" (any letter
  // case) is removed and every "|" becomes ":" ("file:///C|/dir/f" opens
  // "C:/dir/f"); on POSIX "file://" is removed, so the path keeps its
  // leading "/", and "|" is an ordinary character. The buffer starts with
  // room for the file and 200 bytes more; null, with "Not enough memory"
  // in the log, when that room or the text's UTF-8 form cannot be had. `unicodeMark`, when given, tells
  // whether a byte-order mark made the text UTF-8 (LoadFile below).
  static StringBuffer* ReadTextFile(XString& name, LogBase* log, bool* unicodeMark = nullptr);

  // Appends the file's bytes to the target. An empty file leaves it as it
  // was. Then, looking at the start of the target: FF FE or FE FF make the
  // whole content UTF-16LE or UTF-16BE text, which is replaced by its UTF-8
  // form (without the mark); otherwise a content longer than 3 bytes loses
  // a leading EF BB BF. On a failed read the old content is kept. Files
  // are limited so that the content, and its UTF-8 form when it turns out
  // to be UTF-16, fit the library's block size. `unicodeMark`, when given,
  // is set when one of these marks was found and the content is therefore
  // UTF-8, and cleared otherwise. A target that gives up
  // (StringBuffer::SetGivesUpBeyondLimit) fails the load, with the log's
  // "Not enough memory", when the content or its UTF-8 form cannot be had;
  // any other target stops the process then.
  static bool LoadFile(StringBuffer& target, XString& name, LogBase* log, bool* unicodeMark = nullptr);

  // Replaces the target's content with the file's bytes (the target is
  // emptied, its block freed, first). After a failed read the content keeps
  // the file's size, with what was read and zeros behind it.
  static bool LoadFile(DataBuffer& target, XString& name, LogBase* log);

 private:
  // The name of a text file with a file URL's prefix taken off (above).
  static void CleanTextFileName(XString& name, XString& cleaned);
  // The largest file that LoadFile can append to the target.
  static uint32_t TextRoom(const StringBuffer& target);
  // Whether a mark was found (and the content converted or cut).
  static bool HandleByteOrderMark(StringBuffer& target);
};
