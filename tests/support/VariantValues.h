// Small VARIANT values for tests, built the same way in both builds.
#pragma once

#include "automation/Automation.h"

namespace qvtest {

inline VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// A VARIANT of type `vt` whose union holds `pointer` (an array, a string,
// an object or a reference), for cases that build values of any type.
inline VARIANT Wrap(VARTYPE vt, void* pointer) {
  VARIANT value;
  value.vt = vt;
  value.byref = pointer;
  return value;
}

}  // namespace qvtest
