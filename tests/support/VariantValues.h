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

}  // namespace qvtest
