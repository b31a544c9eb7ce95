// HooksScope: changes the platform seam's test hooks for the life of the
// scope and puts every hook back as it was afterwards.
#pragma once

#include "os/Os.h"

namespace qvtest {

class HooksScope {
 public:
  HooksScope() : saved_(qv::os::TestHooks()) {}
  ~HooksScope() { qv::os::TestHooks() = saved_; }
  HooksScope(const HooksScope&) = delete;
  HooksScope& operator=(const HooksScope&) = delete;

  qv::os::Hooks* operator->() { return &qv::os::TestHooks(); }

  // The platform reports itself as Windows 98, so the 8-bit paths are taken.
  void PretendWindows98() {
    qv::os::Hooks& hooks = qv::os::TestHooks();
    hooks.version = {};
    hooks.version.structSize = sizeof hooks.version;
    hooks.version.platformId = 1;
    hooks.version.majorVersion = 4;
    hooks.version.minorVersion = 10;
    hooks.overrideVersion = true;
  }
  void SetAnsiCodePage(uint32_t codePage) {
    qv::os::TestHooks().overrideAnsiCodePage = true;
    qv::os::TestHooks().ansiCodePage = codePage;
  }

 private:
  qv::os::Hooks saved_;
};

}  // namespace qvtest
