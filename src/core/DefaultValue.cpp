/*
 * Makes the call with no slots for exception details or argument errors, so a failure shows only
 * in the HRESULT.
 */
#include "core/DefaultValue.h"

HRESULT InvokeDefaultValue(IDispatch* object, VARIANT* result) {
  DISPPARAMS noArguments = {nullptr, nullptr, 0, 0};
  VariantInit(result);
  return object->Invoke(DISPID_VALUE, IID_NULL, LOCALE_SYSTEM_DEFAULT,
                        DISPATCH_METHOD | DISPATCH_PROPERTYGET, &noArguments, result, nullptr,
                        nullptr);
}
