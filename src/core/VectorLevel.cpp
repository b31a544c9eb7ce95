#include "core/VectorLevel.h"

#include <algorithm>

#include "os/Os.h"

#if QV_X86_KERNELS
#include <cpuid.h>
#endif

namespace {

#if QV_X86_KERNELS
// XCR0: whether the system saves the XMM (bit 1) and YMM (bit 2) state on a
// context switch. Read with the raw instruction, which needs no target flag.
uint64_t ExtendedControlRegister0() {
  uint32_t low = 0;
  uint32_t high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return uint64_t{high} << 32 | low;
}

VectorLevel Detect() {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return VectorLevel::kScalar;
  if ((edx & bit_SSE2) == 0) return VectorLevel::kScalar;
  const bool osSavesAvx = (ecx & bit_OSXSAVE) != 0 && (ecx & bit_AVX) != 0 && (ExtendedControlRegister0() & 6) == 6;
  if (!osSavesAvx) return VectorLevel::kSse2;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return VectorLevel::kSse2;
  return (ebx & bit_AVX2) != 0 ? VectorLevel::kAvx2 : VectorLevel::kSse2;
}
#else
VectorLevel Detect() { return VectorLevel::kScalar; }
#endif

}  // namespace

VectorLevel DetectedVectorLevel() {
  static const VectorLevel detected = Detect();
  return detected;
}

VectorLevel ActiveVectorLevel() {
  const VectorLevel detected = DetectedVectorLevel();
  const qv::os::Hooks& hooks = qv::os::TestHooks();
  if (!hooks.limitVectorLevel) return detected;
  return static_cast<VectorLevel>(std::min(hooks.vectorLevel, static_cast<uint32_t>(detected)));
}
