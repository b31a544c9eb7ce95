/*
 * Writes the byte count as decimal data, then the fixed error.
 */
#include "log/LogBase.h"

#include <cinttypes>
#include <cstdio>

void LogBase::LogNoMemory(uint64_t bytes) {
  char text[24];
  std::snprintf(text, sizeof text, "%" PRIu64, bytes);
  LogData("bytes", text);
  LogError("Not enough memory");
}
