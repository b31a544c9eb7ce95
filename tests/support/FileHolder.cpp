// file_holder NAME: a second process for the file tests. It opens the
// existing file NAME for writing and shares it with nobody, through the
// library's own platform seam (an exclusive flock natively, share mode 0 on
// Windows), creates NAME.ready, and keeps the file open until NAME.release
// appears (20 s at most). Exit codes: 0 after holding, 2 for wrong
// arguments, 3 when the file could not be opened.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "charset/XString.h"
#include "os/Os.h"
#include "platform/SystemPath.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string path = argv[1];
  XString name;
  name.SetUtf8(path.c_str());
  qv::os::NativeName native;
  SystemPath::ForSystem(name, false, native);
  qv::os::FileError error;
  const qv::os::FileHandle file = qv::os::OpenFile(native, qv::os::Access::kWrite, qv::os::Sharing::kNone,
                                                   qv::os::Creation::kOpenExisting, error);
  if (file == qv::os::kInvalidFile) return 3;
  std::ofstream(path + ".ready").put('1');
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(path + ".release") && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  qv::os::CloseFile(file);
  return 0;
}
