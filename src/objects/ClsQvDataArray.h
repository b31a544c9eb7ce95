// ClsQvDataArray: the behaviour behind the QvDataArray automation class, an
// ordered list of references to QvData objects.
//
// The list holds references, not copies: every slot owns one COM reference
// to its object, so an object added stays the very object that its other
// holders see and lives at least as long as a slot holds it. The same
// object may fill several slots, each with its own reference. Bad indexes
// are not errors: they give null or change nothing. A slot that cannot be
// had (no memory) fails AddObject, which then holds no reference.
#pragma once

#include <cstdint>

#include "automation/Automation.h"
#include "core/ExtPtrArray.h"

class ClsQvDataArray {
 public:
  ClsQvDataArray();
  ClsQvDataArray(const ClsQvDataArray&) = delete;
  ClsQvDataArray& operator=(const ClsQvDataArray&) = delete;
  // Releases the reference of every slot.
  ~ClsQvDataArray();

  int32_t Count() const;
  // Appends a slot with a new reference to `object`; null is ignored.
  // False, nothing added, when the slot cannot be had.
  bool AddObject(IDispatch* object);
  // The object in slot `index` with a new reference for the caller, or
  // null when the index is out of range.
  IDispatch* ObjectAt(int32_t index) const;
  // Releases and removes slot `index`, later slots moving down by one; an
  // index out of range changes nothing.
  void RemoveObject(int32_t index);

 private:
  ExtPtrArray slots_;
};
