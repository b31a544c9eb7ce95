// A QuorvelObject that counts its live instances, so that container tests
// see which elements were destroyed and which were handed back.
#pragma once

#include "core/QuorvelObject.h"

class TrackedObject : public QuorvelObject {
 public:
  explicit TrackedObject(int* live) : live_(live) { ++*live_; }
  ~TrackedObject() override { --*live_; }

 private:
  int* live_;
};
