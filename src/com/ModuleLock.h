// ModuleLock: holds one count of the module lock for its lifetime. A member
// of every COM object, so that a live object keeps the module loaded.
#pragma once

#include "com/ComModule.h"

class ModuleLock {
 public:
  ModuleLock() { ComModule::Lock(); }
  ModuleLock(const ModuleLock&) = delete;
  ModuleLock& operator=(const ModuleLock&) = delete;
  ~ModuleLock() { ComModule::Unlock(); }
};
