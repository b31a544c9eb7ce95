// AnsiCodePageScope: makes the platform report `codePage` as the ANSI code
// page for the life of the scope, then puts back what was there.
#pragma once

#include <cstdint>

#include "os/Os.h"

namespace qvtest {

class AnsiCodePageScope {
 public:
  explicit AnsiCodePageScope(uint32_t codePage) : saved_(qv::os::TestHooks()) {
    qv::os::TestHooks().overrideAnsiCodePage = true;
    qv::os::TestHooks().ansiCodePage = codePage;
  }
  ~AnsiCodePageScope() { qv::os::TestHooks() = saved_; }
  AnsiCodePageScope(const AnsiCodePageScope&) = delete;
  AnsiCodePageScope& operator=(const AnsiCodePageScope&) = delete;

 private:
  qv::os::Hooks saved_;
};

}  // namespace qvtest
