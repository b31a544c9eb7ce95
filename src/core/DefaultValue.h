// The default value of an automation object, asked for the way script
// engines ask: IDispatch::Invoke of DISPID 0 (DISPID_VALUE) with the null
// interface identifier, the system locale (0x0800), the flags method and
// property get together, and no arguments.
#pragma once

#include "automation/Automation.h"

// `result` is initialised here. On failure it is left undefined by the
// object and must be neither read nor cleared.
HRESULT InvokeDefaultValue(IDispatch* object, VARIANT* result);
