// VectorLevel: which vector instructions the fast paths of the engine may
// use, found once from the CPU and chosen at every call, so that one build
// (the 32-bit DLL included) runs the best kernels the machine has and never
// an instruction it lacks.
//
// How a kernel is compiled for its level (one rule, for GCC and clang
// alike): function by function, never the whole file and never a target
// region. A file compiled with -mavx2 would also give AVX2 copies of the
// inline functions it shares with others (std::min, the output cursor),
// and the linker may keep those for every caller.
//   - A level's entry function, the one its dispatch table names, carries
//     QV_KERNEL_<level> and QV_FLATTEN: everything it calls is inlined
//     into it and compiled for its level. On 32-bit x86, where a Windows
//     caller leaves the stack aligned to 4 bytes only, QV_KERNEL_* also
//     realigns the stack. Entries that differ only in their level are
//     written once, as a local macro over the attributes and the level's
//     block type (charset/Utf8FastPath.cpp): a template cannot vary a
//     function's target attribute.
//   - Every other function that takes, returns or holds a vector carries
//     QV_KERNEL_<level> too (a vector never crosses between functions
//     compiled for different levels). Loops written once for several
//     levels as templates pass pointers and integers only, and take the
//     vector work from per-level functions or blocks (charset/AsciiRun.cpp,
//     charset/Utf8Loops.h), or are included once per level with the
//     level's attribute as QV_KERNEL_LEVEL (charset/ByteTableShuffles.inc).
//     The 32-bit DLL's test checks that only QV_KERNEL_* functions use
//     vector registers (tests/tools/vector_registers.py).
//   - The vector operations themselves come from core/VectorOps128.h,
//     VectorOps256.h and VectorOps512.h, one struct per register width;
//     each operation is always inlined and carries the lowest level it
//     needs (QV_OP_<level>), so a kernel that uses an operation above its
//     own level does not compile.
// A kernel file names its entries in a LevelTable (below), which fills the
// levels without an entry of their own.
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
  kAvx512Vbmi = 6,  // + byte permutes across the vector (vpermb) and bit-field moves (vpmultishiftqb)
};
constexpr uint32_t kVectorLevels = 7;

#if defined(__x86_64__) || defined(__i386__)
#define QV_X86_KERNELS 1
#if defined(__i386__)
#define QV_KERNEL_STACK , force_align_arg_pointer
#else
#define QV_KERNEL_STACK
#endif
// The instructions of each level, for the two attributes below.
#define QV_FEATURES_SSE2 "sse2"
#define QV_FEATURES_SSSE3 "ssse3"
#define QV_FEATURES_SSE41 "sse4.1"
#define QV_FEATURES_AVX2 "avx2"
#define QV_FEATURES_AVX512 "avx512f,avx512bw,avx512vl"
#define QV_FEATURES_AVX512VBMI "avx512f,avx512bw,avx512vl,avx512vbmi"
// A kernel function of the level.
#define QV_KERNEL_SSE2 __attribute__((target(QV_FEATURES_SSE2) QV_KERNEL_STACK))
#define QV_KERNEL_SSSE3 __attribute__((target(QV_FEATURES_SSSE3) QV_KERNEL_STACK))
#define QV_KERNEL_SSE41 __attribute__((target(QV_FEATURES_SSE41) QV_KERNEL_STACK))
#define QV_KERNEL_AVX2 __attribute__((target(QV_FEATURES_AVX2) QV_KERNEL_STACK))
#define QV_KERNEL_AVX512 __attribute__((target(QV_FEATURES_AVX512) QV_KERNEL_STACK))
#define QV_KERNEL_AVX512VBMI __attribute__((target(QV_FEATURES_AVX512VBMI) QV_KERNEL_STACK))
// A vector operation of the level (core/VectorOps*.h): always inlined, as
// the compiler's own intrinsics are, so it costs nothing and a kernel below
// its level cannot call it.
#define QV_VECTOR_OP(features) __attribute__((always_inline, target(features))) inline
#define QV_OP_SSE2 QV_VECTOR_OP(QV_FEATURES_SSE2)
#define QV_OP_SSSE3 QV_VECTOR_OP(QV_FEATURES_SSSE3)
#define QV_OP_SSE41 QV_VECTOR_OP(QV_FEATURES_SSE41)
#define QV_OP_AVX2 QV_VECTOR_OP(QV_FEATURES_AVX2)
#define QV_OP_AVX512 QV_VECTOR_OP(QV_FEATURES_AVX512)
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

// "scalar", "sse2", "ssse3", "sse41", "avx2", "avx512" or "avx512vbmi": letters and digits
// only, so tests and benchmarks can put it in their names.
const char* VectorLevelName(VectorLevel level);

// A kernel's dispatch table, built as a constant: the scalar entry, then
// the entries of the levels that have a kernel of their own; every level
// without one takes the entry of the next lower level that has one.
//
//   constexpr auto kWiden = LevelTable<WidenFn>(WidenScalar)
//   #if QV_X86_KERNELS
//       .With(VectorLevel::kSse2, WidenSse2)
//       .With(VectorLevel::kAvx2, WidenAvx2)
//   #endif
//       ;
//   ... kWiden.Active()(bytes, count, units) ...
//
// A path whose caller runs its own plain loop below the lowest vector level
// starts from LevelTable<Entry>() instead: its entries below that level are
// null (value-initialised, for a struct of function pointers). On other
// processors than x86 only the scalar entry is there.
template <typename Entry>
class LevelTable {
 public:
  constexpr LevelTable() = default;
  constexpr explicit LevelTable(Entry scalar) : LevelTable(LevelTable().With(VectorLevel::kScalar, scalar)) {}

  // The table with `entry` as `level`'s own, which the levels above it take
  // up to the next one that has its own; levels may be named in any order.
  constexpr LevelTable With(VectorLevel level, Entry entry) const {
    LevelTable table = *this;
    uint32_t k = static_cast<uint32_t>(level);
    table.own_ |= 1u << k;
    do {
      table.entries_[k] = entry;
    } while (++k < kVectorLevels && (own_ >> k & 1) == 0);
    return table;
  }

  constexpr const Entry& operator[](VectorLevel level) const { return entries_[static_cast<uint32_t>(level)]; }

  // The entry of the active level; a caller takes it once per conversion.
  const Entry& Active() const { return (*this)[ActiveVectorLevel()]; }

 private:
  Entry entries_[kVectorLevels]{};
  uint32_t own_ = 0;  // bit k: level k has an entry of its own
};
