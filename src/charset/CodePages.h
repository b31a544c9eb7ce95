// CodePages: the numbers of the code pages that the library's code names
// (Windows code page identifiers). The table code pages are listed with
// their names in TableRegistry; these are the ones the engine handles
// itself and the few that other code picks by number.
#pragma once

#include <cstdint>

namespace qv::codepage {

inline constexpr uint32_t kUtf16 = 1200;  // little-endian, the library's wide form
inline constexpr uint32_t kUtf16BigEndian = 1201;
inline constexpr uint32_t kUtf7 = 65000;
inline constexpr uint32_t kUtf8 = 65001;
inline constexpr uint32_t kUtf32 = 65005;  // little-endian
inline constexpr uint32_t kUtf32BigEndian = 65006;
// ISO-2022-JP: 50220 writes no half-width katakana; 50221 and 50222 read as
// 50220 does, and the engine writes them as 50220.
inline constexpr uint32_t kIso2022Jp = 50220;
inline constexpr uint32_t kIso2022JpEscapedKana = 50221;
inline constexpr uint32_t kIso2022JpShiftedKana = 50222;
inline constexpr uint32_t kIso2022Kr = 50225;
inline constexpr uint32_t kShiftJis = 932;
inline constexpr uint32_t kEucKr = 949;
inline constexpr uint32_t kWindowsLatin1 = 1252;

}  // namespace qv::codepage
