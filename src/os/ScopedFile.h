// ScopedFile: owns an open file of the platform seam and closes it when the
// scope ends, so that every return path of the file layer closes what it
// opened. Closing keeps the thread's last error (qv::os::CloseFile).
#pragma once

#include "os/Os.h"

class ScopedFile {
 public:
  explicit ScopedFile(qv::os::FileHandle file) : file_(file) {}
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  ~ScopedFile() { qv::os::CloseFile(file_); }

  qv::os::FileHandle Get() const { return file_; }
  bool IsOpen() const { return file_ != qv::os::kInvalidFile; }

 private:
  qv::os::FileHandle file_;
};
