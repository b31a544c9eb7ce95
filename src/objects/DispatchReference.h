// DispatchReference: one counted COM reference to an object, held as a
// QuorvelObject so that an ExtPtrArray can keep it. Constructing it adds a
// reference; destroying it releases that reference.
#pragma once

#include "automation/Automation.h"
#include "core/QuorvelObject.h"

class DispatchReference : public QuorvelObject {
 public:
  // `object` must not be null.
  explicit DispatchReference(IDispatch* object);
  ~DispatchReference() override;

  IDispatch* Get() const { return object_; }

 private:
  IDispatch* object_;
};
