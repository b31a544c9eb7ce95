// ScopedFile: owns an open file of the platform seam and closes it when the
// scope ends, so that every return path of the file layer closes what it
// opened (a ScopedHandle whose handle is the seam's FileHandle).
#pragma once

#include "os/Os.h"
#include "os/ScopedHandle.h"

struct FileTraits {
  using Handle = qv::os::FileHandle;
  static qv::os::FileHandle Invalid() { return qv::os::kInvalidFile; }
  static void Close(qv::os::FileHandle file) { qv::os::CloseFile(file); }
};
using ScopedFile = ScopedHandle<FileTraits>;
