// The entry point every fuzz target defines, in libFuzzer's form. The same
// function is called by libFuzzer (QV_FUZZ builds with clang) and by the
// replay driver (FuzzReplay.cpp) that every build's tests run over the
// committed corpora and crash inputs.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
