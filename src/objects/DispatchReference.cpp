/*
 * Ties one AddRef to one Release, with no null check on either side.
 */
#include "objects/DispatchReference.h"

DispatchReference::DispatchReference(IDispatch* object) : object_(object) { object_->AddRef(); }

DispatchReference::~DispatchReference() { object_->Release(); }
