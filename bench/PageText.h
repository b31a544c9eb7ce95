// Sample text for a single-byte code page in the page's own script, for the
// benchmarks of the single-byte tables: words made of the page's letters
// above 0x7F (Cyrillic on 1251 and KOI8-R, Greek on 1253, Hebrew on 1255,
// Thai on 874, accented Latin letters on 437, 850 or 1250: of the page's
// letters, the Latin ones or the others, whichever are more), spaces,
// commas, full stops, a few digits, lines of 30 to 100 characters ending
// with CR LF. On pages whose letters above 0x7F are Latin, four letters in
// five are ASCII, as in European prose; on the others every letter is the
// page's own. Every byte is mapped by the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvsample {

// Exactly `size` bytes of text in code page `codePage` for a seed.
std::vector<uint8_t> PageText(uint32_t codePage, uint32_t seed, size_t size);

}  // namespace qvsample
