/*
 * Swaps an entry's value; storing the same pointer again must not delete it.
 */
#include "core/NamedObject.h"

void NamedObject::SetValue(QuorvelObject* value) {
  if (value == value_) return;
  delete value_;
  value_ = value;
}
