// Validity tags. StringBuffer (170), DataBuffer (219) and log records (220)
// carry a tag from construction until destruction; finding another value is
// a programming error (use after destruction, or never constructed), and the
// process stops at once instead of returning an error code.
#pragma once

#include "core/Memory.h"

#define QV_CHECK_TAG(tag, expected)                                        \
  do {                                                                     \
    if ((tag) != (expected)) QvFatal("validity tag check failed: " #tag); \
  } while (0)
