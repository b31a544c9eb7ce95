// RecordingLog: a log that keeps what it is told as lines ("error: text",
// "data: keyword=value"), for tests of the exact records an operation makes;
// the other records go to the Logger below as usual.
#pragma once

#include <string>
#include <vector>

#include "log/Logger.h"

namespace qvtest {

class RecordingLog : public Logger {
 public:
  bool LogError(const char* text) override {
    lines_.push_back(std::string("error: ") + text);
    return true;
  }
  bool LogData(const char* keyword, const char* value) override {
    lines_.push_back(std::string("data: ") + keyword + "=" + value);
    return true;
  }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

}  // namespace qvtest
