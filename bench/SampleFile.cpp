// sample_file SCRIPT MIB: writes MIB MiB of the benchmarks' sample text in
// SCRIPT (english, european or japanese; CharsetSamples.h) to standard
// output as UTF-16LE, the input of the whole-process benchmarks
// (qvconv_processes).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CharsetSamples.h"

int main(int argc, char** argv) {
  using qvsample::Script;
  const char* usage = "usage: sample_file english|european|japanese MIB\n";
  if (argc != 3) return std::fputs(usage, stderr), 2;
  Script script;
  if (std::strcmp(argv[1], "english") == 0) {
    script = Script::kEnglish;
  } else if (std::strcmp(argv[1], "european") == 0) {
    script = Script::kEuropean;
  } else if (std::strcmp(argv[1], "japanese") == 0) {
    script = Script::kJapanese;
  } else {
    return std::fputs(usage, stderr), 2;
  }
  const size_t mib = std::strtoul(argv[2], nullptr, 10);
  if (mib == 0) return std::fputs(usage, stderr), 2;
  const std::u16string text = qvsample::SampleUtf16(script, 3, mib * 1024 * 1024 / 2);
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}
