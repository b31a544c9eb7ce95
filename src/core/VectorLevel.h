// VectorLevel: which vector instructions the fast paths of the engine may
// use, found once from the CPU and chosen at every call, so that one build
// (the 32-bit DLL included) runs the best kernels the machine has and never
// an instruction it lacks.
//
// Kernels are compiled for their level function by function, never for the
// whole file: a file compiled with -mavx2 would also give AVX2 copies of the
// inline functions it shares with others (std::min, the output cursor), and
// the linker may keep those for every caller. A level's entry function
// carries QV_KERNEL_* and QV_FLATTEN, so the loops written once as templates
// are inlined into it and compiled for its level. The byte-table shuffle
// steps (charset/ByteTableSteps.cpp) also open a target region around the
// namespace of their vector operations (clang's attribute push, GCC's
// push_options), which gives every function defined inside it the level.
// On 32-bit x86, where a Windows caller leaves the stack aligned to 4 bytes
// only, the entry functions realign it.
#pragma once

#include <cstdint>

// Each level includes the ones below it (every CPU with AVX2 has SSE4.1, and
// every one with the AVX-512 subsets below has AVX2), so a kernel written for
// a level runs at every higher one.
enum class VectorLevel : uint32_t {
  kScalar = 0,  // 64-bit words at most: what every CPU runs
  kSse2 = 1,    // 16-byte vectors
  kSsse3 = 2,   // + byte shuffles (pshufb)
  kSse41 = 3,   // + blends, widening moves, ptest
  kAvx2 = 4,    // 32-byte vectors, when the system also saves their registers
  kAvx512 = 5,  // 64-byte vectors and mask registers (F, BW, VL), when the system saves them
};
constexpr uint32_t kVectorLevels = 6;

#if defined(__x86_64__) || defined(__i386__)
#define QV_X86_KERNELS 1
#if defined(__i386__)
#define QV_KERNEL_STACK , force_align_arg_pointer
#else
#define QV_KERNEL_STACK
#endif
#define QV_KERNEL_SSE2 __attribute__((target("sse2") QV_KERNEL_STACK))
#define QV_KERNEL_SSSE3 __attribute__((target("ssse3") QV_KERNEL_STACK))
#define QV_KERNEL_SSE41 __attribute__((target("sse4.1") QV_KERNEL_STACK))
#define QV_KERNEL_AVX2 __attribute__((target("avx2") QV_KERNEL_STACK))
#define QV_KERNEL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl") QV_KERNEL_STACK))
#else
#define QV_X86_KERNELS 0
#endif
#define QV_FLATTEN __attribute__((flatten))

// The highest level this CPU and system support (cpuid and, for AVX2 and
// AVX-512, XGETBV), found on the first call.
VectorLevel DetectedVectorLevel();

// The test hook of the level: when `active`, the kernels run at most at
// `level`, so that lower levels are tested on a machine that has higher
// ones; a level above what the CPU has is never taken. Tests change it
// through their hooks scope (tests/support/HooksScope.h).
struct VectorLevelLimit {
  bool active = false;
  VectorLevel level = VectorLevel::kScalar;
};
VectorLevelLimit& VectorLevelTestHook();

// The level the kernels take now: the detected one, lowered by the test
// hook when that is active.
VectorLevel ActiveVectorLevel();

// "scalar", "sse2", "ssse3", "sse41", "avx2" or "avx512": letters and digits
// only, so tests and benchmarks can put it in their names.
const char* VectorLevelName(VectorLevel level);

// The entry of a per-level table for the active level; `table` has one entry
// per level, in VectorLevel's order.
template <typename Entry>
const Entry& ForActiveLevel(const Entry (&table)[kVectorLevels]) {
  return table[static_cast<uint32_t>(ActiveVectorLevel())];
}
