// FileBackend: what each backend (posix/Files.cpp, win32/Files.cpp) gives
// the portable front of the file calls (os/Files.cpp). The front answers the
// failures the test hooks force and loops until a count is done; a backend
// only calls the system, once per call.
#pragma once

#include <cstdint>

#include "os/Os.h"

namespace qv::os::backend {

// OpenFile's system part, with the same contract.
FileHandle OpenFile(const NativeName& name, Access access, Sharing sharing, Creation creation,
                    FileError& error);
// One read of at most `count` (> 0) bytes, interruptions retried; `got` is
// 0 at the end of the file.
bool ReadOnce(FileHandle file, void* into, uint32_t count, uint32_t& got, FileError& error);
// One write of at most `count` (> 0) bytes, interruptions retried; `put`
// may be short, and 0 when the system takes nothing.
bool WriteOnce(FileHandle file, const void* bytes, uint32_t count, uint32_t& put, FileError& error);

}  // namespace qv::os::backend
