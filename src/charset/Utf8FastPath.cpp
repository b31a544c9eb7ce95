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

// A level's two entries, Utf8ToUtf16<Level> and Utf16ToUtf8<Level>: the
// loops over the level's block type, compiled with the level's attributes.
// A macro rather than a template, because the target attribute is the
// function's own and differs per level.
#define QV_UTF8_ROUTES(attributes, Level, Block)                                             \
  attributes bool Utf8ToUtf16##Level(const uint8_t* bytes, uint32_t length, DataBuffer& out) { \
    return Utf8ToUtf16With<Block>(bytes, length, out);                                        \
  }                                                                                           \
  attributes bool Utf16ToUtf8##Level(const uint8_t* units, uint32_t length, DataBuffer& out) { \
    return Utf16ToUtf8With<Block>(units, length, out);                                        \
  }

QV_UTF8_ROUTES(, Scalar, WordBlock)
#if QV_X86_KERNELS
QV_UTF8_ROUTES(QV_KERNEL_SSE2 QV_FLATTEN, Sse2, Sse2Block)
QV_UTF8_ROUTES(QV_KERNEL_SSSE3 QV_FLATTEN, Ssse3, Ssse3Block)
QV_UTF8_ROUTES(QV_KERNEL_AVX2 QV_FLATTEN, Avx2, Avx2Block)
QV_UTF8_ROUTES(QV_KERNEL_AVX512 QV_FLATTEN, Avx512, Avx512Block)
#endif
#undef QV_UTF8_ROUTES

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
