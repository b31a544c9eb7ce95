// HooksScope: changes the test hooks for the life of the scope and puts
// every hook back as it was afterwards: the platform seam's table
// (qv::os::Hooks: the Windows version, the ANSI code page, the retry delays,
// forced file faults, the registry store, the provider definitions, ...)
// and core's vector level and memory at hand. The one way tests change
// what the platform answers.
#pragma once

#include <cstdint>

#include "core/Memory.h"
#include "core/VectorLevel.h"
#include "os/Os.h"

namespace qvtest {

// The ANSI code page a scope starts with: HooksScope western(AnsiCodePage{1252}).
struct AnsiCodePage {
  uint32_t number;
};

class HooksScope {
 public:
  HooksScope()
      : saved_(qv::os::TestHooks()), savedLevel_(VectorLevelTestHook()), savedBlocks_(BlockLimitTestHook()) {}
  explicit HooksScope(AnsiCodePage codePage) : HooksScope() { SetAnsiCodePage(codePage.number); }
  ~HooksScope() {
    qv::os::TestHooks() = saved_;
    VectorLevelTestHook() = savedLevel_;
    BlockLimitTestHook() = savedBlocks_;
  }
  HooksScope(const HooksScope&) = delete;
  HooksScope& operator=(const HooksScope&) = delete;

  qv::os::Hooks* operator->() { return &qv::os::TestHooks(); }

  // The version query answers with this record (OSVERSIONINFOA's fields).
  void SetVersion(uint32_t platformId, uint32_t majorVersion, uint32_t minorVersion) {
    qv::os::Hooks& hooks = qv::os::TestHooks();
    hooks.version = {};
    hooks.version.structSize = sizeof hooks.version;
    hooks.version.platformId = platformId;
    hooks.version.majorVersion = majorVersion;
    hooks.version.minorVersion = minorVersion;
    hooks.overrideVersion = true;
  }
  // The platform reports itself as Windows 98, so the 8-bit paths are taken.
  void PretendWindows98() { SetVersion(1, 4, 10); }
  void SetAnsiCodePage(uint32_t codePage) {
    qv::os::TestHooks().overrideAnsiCodePage = true;
    qv::os::TestHooks().ansiCodePage = codePage;
  }
  // Blocks whose size a client decides cannot be had beyond `bytes`
  // (QvTryAlloc), as when a 32-bit process runs out of address space.
  void LimitBlocks(uint64_t bytes) { BlockLimitTestHook() = {true, bytes}; }
  void UnlimitBlocks() { BlockLimitTestHook() = {}; }
  // The vector kernels run at `level` (or the highest the CPU has, if lower).
  void LimitVectorLevel(VectorLevel level) { VectorLevelTestHook() = {true, level}; }

 private:
  qv::os::Hooks saved_;
  VectorLevelLimit savedLevel_;
  BlockLimit savedBlocks_;
};

}  // namespace qvtest
