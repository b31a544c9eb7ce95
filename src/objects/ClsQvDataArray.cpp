/*
 * Wraps each object in a heap-allocated DispatchReference, which the slot array owns until removal
 * or destruction.
 */
#include "objects/ClsQvDataArray.h"

#include "objects/DispatchReference.h"

ClsQvDataArray::~ClsQvDataArray() { slots_.DeleteAll(); }

int32_t ClsQvDataArray::Count() const { return slots_.Count(); }

void ClsQvDataArray::AddObject(IDispatch* object) {
  if (object != nullptr) slots_.Append(new DispatchReference(object));
}

IDispatch* ClsQvDataArray::ObjectAt(int32_t index) const {
  auto* slot = static_cast<DispatchReference*>(slots_.GetAt(index));
  if (slot == nullptr) return nullptr;
  // This reference belongs to the caller, who must release it; the slot keeps its own.
  slot->Get()->AddRef();
  return slot->Get();
}

void ClsQvDataArray::RemoveObject(int32_t index) { delete slots_.RemoveAt(index); }
