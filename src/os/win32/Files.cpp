// Win32 backend of the seam's file operations: CreateFileA/W and friends.
//
// The error number and the code for its message text are both
// GetLastError's answer, read at once after the failing call. Names arrive
// in the form FileNameForm chose: ANSI bytes for the 8-bit calls, UTF-16
// for the wide ones (wchar_t is a UTF-16 unit here, as char16_t is).
#include <windows.h>

#include "os/FileBackend.h"

namespace qv::os {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

FileError LastFileError() {
  const DWORD code = ::GetLastError();
  return {code, code};
}

const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

DWORD CreationDisposition(Creation creation) {
  switch (creation) {
    case Creation::kCreateAlways:
      return CREATE_ALWAYS;
    case Creation::kCreateNew:
      return CREATE_NEW;
    case Creation::kOpenExisting:
      break;
  }
  return OPEN_EXISTING;
}

// Calls `query(room, buffer)`, a Get...Directory/GetTempPath call that
// answers the length without the terminator when the name fits and the
// room it needs (terminator included) when it does not, and keeps asking
// with the room it asks for: the directory may change between two calls.
template <class Text, class Query>
bool ReadSystemName(Text& out, Query query) {
  DWORD room = MAX_PATH;
  for (;;) {
    out.assign(room, 0);
    const DWORD length = query(room, out.data());
    if (length == 0) {
      out.clear();
      return false;
    }
    if (length < room) {
      out.resize(length);
      return true;
    }
    room = length + 1;
  }
}

bool DirectoryName(bool eightBit, NativeName& out, DWORD(WINAPI* ansiQuery)(DWORD, LPSTR),
                   DWORD(WINAPI* wideQuery)(DWORD, LPWSTR)) {
  out.form = eightBit ? NameForm::kAnsi : NameForm::kWide;
  out.narrow.clear();
  out.wide.clear();
  if (eightBit) {
    return ReadSystemName(out.narrow, [ansiQuery](DWORD room, char* buffer) { return ansiQuery(room, buffer); });
  }
  return ReadSystemName(out.wide, [wideQuery](DWORD room, char16_t* buffer) {
    return wideQuery(room, reinterpret_cast<wchar_t*>(buffer));
  });
}

// GetTempPath has its arguments in the order of GetCurrentDirectory.
DWORD WINAPI TempPathA(DWORD room, LPSTR buffer) { return ::GetTempPathA(room, buffer); }
DWORD WINAPI TempPathW(DWORD room, LPWSTR buffer) { return ::GetTempPathW(room, buffer); }

// Calls `transfer` (one ReadFile or WriteFile, told where to put its
// count); `done` is the count it moved.
template <class Transfer>
bool TransferOnce(Transfer transfer, uint32_t& done, FileError& error) {
  DWORD moved = 0;
  if (!transfer(&moved)) {
    error = LastFileError();
    return false;
  }
  done = moved;
  return true;
}

}  // namespace

FileError FileErrorFor(uint32_t code) { return {code, code}; }

NameForm FileNameForm(bool eightBit) { return eightBit ? NameForm::kAnsi : NameForm::kWide; }

bool PathsHaveDriveLetters() { return true; }

FileHandle backend::OpenFile(const NativeName& name, Access access, Sharing sharing, Creation creation,
                             FileError& error) {
  const DWORD desired = access == Access::kRead ? GENERIC_READ : GENERIC_WRITE;
  const DWORD share = sharing == Sharing::kRead ? FILE_SHARE_READ : 0;
  const DWORD disposition = CreationDisposition(creation);
  const HANDLE file =
      name.form == NameForm::kAnsi
          ? ::CreateFileA(name.narrow.c_str(), desired, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr)
          : ::CreateFileW(Wide(name.wide), desired, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = LastFileError();
    return kInvalidFile;
  }
  return reinterpret_cast<FileHandle>(file);
}

void CloseFile(FileHandle file) {
  if (file == kInvalidFile) return;
  const DWORD saved = ::GetLastError();
  ::CloseHandle(reinterpret_cast<HANDLE>(file));
  ::SetLastError(saved);
}

bool FileSize(FileHandle file, uint64_t& size, FileError& error) {
  LARGE_INTEGER value{};
  if (!::GetFileSizeEx(reinterpret_cast<HANDLE>(file), &value)) {
    error = LastFileError();
    return false;
  }
  size = static_cast<uint64_t>(value.QuadPart);
  return true;
}

bool backend::ReadOnce(FileHandle file, void* into, uint32_t count, uint32_t& got, FileError& error) {
  return TransferOnce(
      [&](DWORD* done) { return ::ReadFile(reinterpret_cast<HANDLE>(file), into, count, done, nullptr); }, got,
      error);
}

bool backend::WriteOnce(FileHandle file, const void* bytes, uint32_t count, uint32_t& put, FileError& error) {
  return TransferOnce(
      [&](DWORD* done) { return ::WriteFile(reinterpret_cast<HANDLE>(file), bytes, count, done, nullptr); }, put,
      error);
}

void SleepMs(uint32_t milliseconds) { ::Sleep(milliseconds); }

bool CurrentDirectory(bool eightBit, NativeName& out) {
  return DirectoryName(eightBit, out, ::GetCurrentDirectoryA, ::GetCurrentDirectoryW);
}

bool TempDirectory(bool eightBit, NativeName& out) { return DirectoryName(eightBit, out, TempPathA, TempPathW); }

}  // namespace qv::os
