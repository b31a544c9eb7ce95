// Replays inputs through a fuzz target's entry point, for builds without
// libFuzzer: every argument is a file or a directory of files, each file is
// one input. Exits 0 after the last input. A path that does not exist, a
// file that cannot be read, or a run that finds no input at all exits 2: a
// misspelt or empty corpus must not pass as a replay that found no fault.
// A fault in the target stops it earlier, as it would stop the fuzzer.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "FuzzTarget.h"

namespace {

namespace fs = std::filesystem;

bool Replay(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", file.string().c_str());
    return false;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return true;
}

// Replays one argument: the file it names, or the regular files in the
// directory it names. Adds what it replayed to `replayed`.
bool ReplayPath(const fs::path& path, int& replayed) {
  std::error_code error;
  if (fs::is_directory(path, error)) {
    fs::directory_iterator entries(path, error);
    if (error) {
      std::fprintf(stderr, "cannot list %s: %s\n", path.string().c_str(), error.message().c_str());
      return false;
    }
    for (const fs::directory_entry& entry : entries) {
      if (!entry.is_regular_file()) continue;
      if (!Replay(entry.path())) return false;
      ++replayed;
    }
    return true;
  }
  if (!fs::exists(path, error)) {
    std::fprintf(stderr, "no such file or directory: %s\n", path.string().c_str());
    return false;
  }
  if (!Replay(path)) return false;
  ++replayed;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int replayed = 0;
  for (int i = 1; i < argc; ++i) {
    if (!ReplayPath(fs::path(argv[i]), replayed)) return 2;
  }
  if (replayed == 0) {
    std::fputs("no input to replay\n", stderr);
    return 2;
  }
  std::printf("%d inputs replayed\n", replayed);
  return 0;
}
