// The options every command-line tool answers alike, as GNU tools do:
// --help and -h print the tool's usage to standard output, --version its
// name and the release, and the run ends with status 0.
#pragma once

#include <cstdio>
#include <cstring>

#include "QuorvelVersion.h"

inline constexpr int kNoToolOption = -1;

// When the first argument is one of those options, answers it and returns
// the exit status: 0, or `writeFailed` when standard output cannot take the
// answer. kNoToolOption otherwise.
inline int AnswerToolOption(int argc, char** argv, const char* tool, const char* usage, int writeFailed) {
  if (argc < 2) return kNoToolOption;
  const char* option = argv[1];
  if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
    std::fputs(usage, stdout);
  } else if (std::strcmp(option, "--version") == 0) {
    std::printf("%s (QuorvelUtil) %s\n", tool, QV_VERSION_TEXT);
  } else {
    return kNoToolOption;
  }
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "%s: cannot write to stdout\n", tool);
  return writeFailed;
}
