#include "charset/Utf8FastPath.h"

#include "charset/Utf8Loops.h"
#include "core/VectorLevel.h"

// The routes table: the loops (Utf8Loops.h) over the block types
// (Utf8Blocks.h) are compiled into one entry per vector level that has a
// block of its own, the levels' table (LevelTable, core/VectorLevel.h)
// gives the others the next lower one's (SSE4.1 takes SSSE3's), and each
// call takes the entry of the active level.

namespace {

using Route = bool (*)(const uint8_t*, uint32_t, DataBuffer&);
struct Routes {
  Route utf8ToUtf16;
  Route utf16ToUtf8;
};

bool Utf8ToUtf16Scalar(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  return Utf8ToUtf16With<WordBlock>(bytes, length, out);
}
bool Utf16ToUtf8Scalar(const uint8_t* units, uint32_t length, DataBuffer& out) {
  return Utf16ToUtf8With<WordBlock>(units, length, out);
}

#if QV_X86_KERNELS
QV_KERNEL_SSE2 QV_FLATTEN bool Utf8ToUtf16Sse2(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  return Utf8ToUtf16With<Sse2Block>(bytes, length, out);
}
QV_KERNEL_SSE2 QV_FLATTEN bool Utf16ToUtf8Sse2(const uint8_t* units, uint32_t length, DataBuffer& out) {
  return Utf16ToUtf8With<Sse2Block>(units, length, out);
}
QV_KERNEL_SSSE3 QV_FLATTEN bool Utf8ToUtf16Ssse3(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  return Utf8ToUtf16With<Ssse3Block>(bytes, length, out);
}
QV_KERNEL_SSSE3 QV_FLATTEN bool Utf16ToUtf8Ssse3(const uint8_t* units, uint32_t length, DataBuffer& out) {
  return Utf16ToUtf8With<Ssse3Block>(units, length, out);
}
QV_KERNEL_AVX2 QV_FLATTEN bool Utf8ToUtf16Avx2(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  return Utf8ToUtf16With<Avx2Block>(bytes, length, out);
}
QV_KERNEL_AVX2 QV_FLATTEN bool Utf16ToUtf8Avx2(const uint8_t* units, uint32_t length, DataBuffer& out) {
  return Utf16ToUtf8With<Avx2Block>(units, length, out);
}
QV_KERNEL_AVX512 QV_FLATTEN bool Utf8ToUtf16Avx512(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  return Utf8ToUtf16With<Avx512Block>(bytes, length, out);
}
QV_KERNEL_AVX512 QV_FLATTEN bool Utf16ToUtf8Avx512(const uint8_t* units, uint32_t length, DataBuffer& out) {
  return Utf16ToUtf8With<Avx512Block>(units, length, out);
}
#endif

constexpr auto kRoutes = LevelTable<Routes>({Utf8ToUtf16Scalar, Utf16ToUtf8Scalar})
#if QV_X86_KERNELS
                             .With(VectorLevel::kSse2, {Utf8ToUtf16Sse2, Utf16ToUtf8Sse2})
                             .With(VectorLevel::kSsse3, {Utf8ToUtf16Ssse3, Utf16ToUtf8Ssse3})
                             .With(VectorLevel::kAvx2, {Utf8ToUtf16Avx2, Utf16ToUtf8Avx2})
                             .With(VectorLevel::kAvx512, {Utf8ToUtf16Avx512, Utf16ToUtf8Avx512})
#endif
    ;

}  // namespace

bool Utf8FastPath::Utf8ToUtf16(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  kRoutes.Active().utf8ToUtf16(bytes, length, out);
  return true;
}

bool Utf8FastPath::Utf8ToUtf16TakingEveryByte(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  return kRoutes.Active().utf8ToUtf16(bytes, length, out);
}

bool Utf8FastPath::Utf16ToUtf8(const uint8_t* units, uint32_t length, DataBuffer& out) {
  return kRoutes.Active().utf16ToUtf8(units, length, out);
}
