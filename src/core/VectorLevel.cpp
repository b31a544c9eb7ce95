/*
 * Climbs a ladder of CPU feature tests and stops at the first that fails, returning the level
 * reached so far. The result stays in a function-local static, so detection runs once, while the
 * test hook's limit is read afresh at each ActiveVectorLevel call and a change needs no new
 * detection.
 */
#include "core/VectorLevel.h"

#include <algorithm>

#if QV_X86_KERNELS
#include <cpuid.h>
#endif

namespace {

#if QV_X86_KERNELS
// XCR0: which register state the system saves on a context switch: XMM
// (bit 1), YMM (bit 2), and the AVX-512 opmask and upper ZMM halves (bits
// 5-7). Read with the raw instruction, which needs no target flag.
uint64_t ExtendedControlRegister0() {
  uint32_t low = 0;
  uint32_t high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return uint64_t{high} << 32 | low;
}

constexpr uint64_t kXmmYmmState = 0x06;
constexpr uint64_t kAvx512State = 0xE0;

// Whether leaf 7 reports AVX-512 F, BW and VL.
bool HasAvx512Subsets(uint32_t leaf7Ebx) {
  constexpr uint32_t kWanted = bit_AVX512F | bit_AVX512BW | bit_AVX512VL;
  return (leaf7Ebx & kWanted) == kWanted;
}

VectorLevel Detect() {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return VectorLevel::kScalar;
  if ((edx & bit_SSE2) == 0) return VectorLevel::kScalar;
  if ((ecx & bit_SSSE3) == 0) return VectorLevel::kSse2;
  if ((ecx & bit_SSE4_1) == 0) return VectorLevel::kSsse3;
  // OSXSAVE has to be tested before XCR0 is read: without it xgetbv faults as an invalid
  // instruction.
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return VectorLevel::kSse41;
  const uint64_t saved = ExtendedControlRegister0();
  if ((saved & kXmmYmmState) != kXmmYmmState) return VectorLevel::kSse41;
  // Leaf 7 overwrites ebx and ecx, so the leaf 1 tests must all come before this call.
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return VectorLevel::kSse41;
  if ((ebx & bit_AVX2) == 0) return VectorLevel::kSse41;
  // With XCR0 at 0x07 the masked value is 0, so even a CPU with the AVX-512 subsets gets kAvx2;
  // 0xE7 passes.
  if (!HasAvx512Subsets(ebx) || (saved & kAvx512State) != kAvx512State) return VectorLevel::kAvx2;
  if ((ecx & bit_AVX512VBMI) == 0) return VectorLevel::kAvx512;
  return VectorLevel::kAvx512Vbmi;
}
#else
VectorLevel Detect() { return VectorLevel::kScalar; }
#endif

}  // namespace

VectorLevel DetectedVectorLevel() {
  static const VectorLevel detected = Detect();
  return detected;
}

const char* VectorLevelName(VectorLevel level) {
  // Indexed by the enum's value, so the order must match VectorLevel.
  static const char* const kNames[kVectorLevels] = {"scalar", "sse2", "ssse3", "sse41", "avx2", "avx512",
                                                    "avx512vbmi"};
  return kNames[static_cast<uint32_t>(level)];
}

VectorLevelLimit& VectorLevelTestHook() {
  static VectorLevelLimit limit;
  return limit;
}

VectorLevel ActiveVectorLevel() {
  const VectorLevel detected = DetectedVectorLevel();
  const VectorLevelLimit& limit = VectorLevelTestHook();
  if (!limit.active) return detected;
  // Relies on the enumerators ascending: a kAvx512 limit on a kAvx2 machine gives kAvx2.
  return std::min(limit.level, detected);
}
