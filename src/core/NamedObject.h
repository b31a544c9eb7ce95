// NamedObject: one HashMap entry, a copy of its name and the object stored
// under it. The entry owns both; the value may be null.
#pragma once

#include "core/QuorvelObject.h"
#include "core/StringBuffer.h"

class NamedObject {
 public:
  NamedObject(const char* name, QuorvelObject* value) : name_(name), value_(value) {}
  NamedObject(const NamedObject&) = delete;
  NamedObject& operator=(const NamedObject&) = delete;
  // Destroys the value, then the name.
  ~NamedObject() { delete value_; }

  // The name's text ("" for an entry made without a name).
  const char* GetName() const { return name_.GetText(); }
  QuorvelObject* GetValue() const { return value_; }
  // Keeps `value`, destroying the former value unless it is the same object.
  void SetValue(QuorvelObject* value);

 private:
  StringBuffer name_;
  QuorvelObject* value_;
};
