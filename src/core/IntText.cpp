/*
 * Formats the integer into the returned object's own array.
 */
#include "core/IntText.h"

#include <cstdio>

IntText::IntText(int32_t value) { std::snprintf(text_, sizeof text_, "%d", static_cast<int>(value)); }

IntText FormatInt(int32_t value) { return IntText(value); }
