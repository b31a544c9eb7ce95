/*
 * Wraps each object in a heap slot owned by the pointer array; deleting the slot releases its COM
 * reference.
 */
#include "objects/ClsQvDataArray.h"

#include <new>

#include "objects/DispatchReference.h"

ClsQvDataArray::ClsQvDataArray() { slots_.SetGivesUp(); }

ClsQvDataArray::~ClsQvDataArray() { slots_.DeleteAll(); }

int32_t ClsQvDataArray::Count() const { return slots_.Count(); }

bool ClsQvDataArray::AddObject(IDispatch* object) {
  if (object == nullptr) return true;
  auto* slot = new (std::nothrow) DispatchReference(object);
  if (slot == nullptr) return false;
  if (slots_.Append(slot) != 0) return true;
  // The array did not take the slot, so it is still owned here.
  delete slot;
  return false;
}

IDispatch* ClsQvDataArray::ObjectAt(int32_t index) const {
  auto* slot = static_cast<DispatchReference*>(slots_.GetAt(index));
  if (slot == nullptr) return nullptr;
  slot->Get()->AddRef();
  return slot->Get();
}

// An index out of range yields null, which delete ignores.
void ClsQvDataArray::RemoveObject(int32_t index) { delete slots_.RemoveAt(index); }
