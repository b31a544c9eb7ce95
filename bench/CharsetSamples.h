// Deterministic sample texts for the character-set benchmarks and tests, as
// UTF-16 (convert them with the library for other code pages):
//   - English: the ASCII prose of SampleText.h;
//   - European: French, German, Spanish, Portuguese, Nordic and Czech words
//     with their accented letters, and the characters only 1252 has among
//     the Latin-1 pages (€, „, “, ”, œ, Š, ž, ™, …); every character is in
//     code page 1252;
//   - Japanese: kanji compounds, hiragana particles and endings, katakana
//     loan words, the ideographic comma and full stop, and some ASCII
//     (numbers, names, spaces); every character is in code page 932.
// Lines end with CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvsample {

enum class Script { kEnglish, kEuropean, kJapanese };

const char* ScriptName(Script script);

// Exactly `units` UTF-16 units of text in `script` for a seed.
std::u16string SampleUtf16(Script script, uint32_t seed, size_t units);

}  // namespace qvsample
