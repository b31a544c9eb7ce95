/*
 * Builds repeatable sample text by drawing words from fixed tables with a small seeded generator.
 * SampleUtf16 picks the script: English is widened from EnglishText, while the other two go
 * through Prose, which takes its word table, separator and punctuation as arguments. The generator
 * state is local to each Prose call, so calls share nothing and the same arguments give the same
 * text.
 */
#include "CharsetSamples.h"

#include <iterator>

#include "SampleText.h"

namespace qvsample {
namespace {

// Prose takes the table length as N, so adding, removing or moving a word changes the text a seed
// gives.
const char16_t* const kEuropeanWords[] = {
    u"élève",  u"café",     u"déjà",   u"où",      u"garçon",  u"naïve",   u"cœur",    u"œuvre",
    u"Größe",  u"Straße",   u"müde",   u"schön",   u"Bücher",  u"Äpfel",   u"über",    u"für",
    u"niño",   u"señor",    u"año",    u"mañana",  u"está",    u"canción", u"pequeño", u"José",
    u"ação",   u"não",      u"coração", u"você",   u"København", u"smørrebrød", u"blåbær", u"Åsa",
    u"Škoda",  u"žena",     u"Šárka",  u"€",       u"10 €",    u"„Zitat“", u"“quote”", u"Marke™",
    u"the",    u"and",      u"de",     u"la",      u"und",     u"der",     u"el",      u"et",
    u"le",     u"die",      u"das",    u"en",      u"que",     u"à",       u"prix",    u"Preis",
    u"1999",   u"—",        u"…",      u"café-crème", u"Noël",  u"Zürich",  u"Málaga",  u"Ørsted",
};

// A word that code page 932 cannot hold makes MakeSample in the table benchmark exit.
const char16_t* const kJapaneseWords[] = {
    u"日本",   u"東京",     u"会社",   u"今日",    u"私",      u"学校",     u"先生",   u"電話",
    u"時間",   u"問題",     u"経済",   u"政府",    u"情報",    u"世界",     u"社会",   u"関係",
    u"仕事",   u"自分",     u"新しい", u"大きい",  u"言葉",    u"文化",     u"研究",   u"技術",
    u"です",   u"ます",     u"ました", u"でした",  u"の",      u"に",       u"を",     u"は",
    u"が",     u"と",       u"で",     u"から",    u"まで",    u"について", u"という", u"ことが",
    u"コンピュータ", u"データ", u"システム", u"ファイル", u"サーバー", u"ネットワーク", u"ソフトウェア",
    u"インターネット", u"2024年", u"3月", u"15日", u"ID", u"Windows", u"100", u"CPU", u"URL",
    u"「",     u"」",       u"・",     u"（",      u"）",      u"ー",       u"円",     u"人",
};

// Xorshift step returning the high half of the state; a zero state would stay zero forever.
uint32_t Next(uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return static_cast<uint32_t>(state >> 32);
}

// Words from `words`, `separator` between them, sentences closed by
// `fullStop` (and the Japanese comma inside them when `comma` is set),
// lines of 30 to 100 units.
template <size_t N>
std::u16string Prose(const char16_t* const (&words)[N], const std::u16string& separator,
                     const std::u16string& fullStop, const std::u16string& comma, uint32_t seed,
                     size_t units) {
  // The low bits make the left factor nonzero and the multiplier is odd, so no seed yields a zero
  // state.
  uint64_t state = (static_cast<uint64_t>(seed) << 32 | 0xC0DE) * 0x9E3779B97F4A7C15ull;
  std::u16string text;
  text.reserve(units + 256);
  while (text.size() < units) {
    // The remainder is 0 to 70, giving a target of 30 to 100 units; the last word and its mark may
    // run past it.
    const size_t lineEnd = text.size() + 30 + Next(state) % 71;
    for (bool first = true; text.size() < lineEnd; first = false) {
      if (!first) text += separator;
      text += words[Next(state) % N];
      const uint32_t mark = Next(state) % 10;
      if (mark == 0) text += fullStop;
      if (mark == 1) text += comma;
    }
    text += u"\r\n";
  }
  // Cuts the overshoot of the last line, possibly inside a word or between CR and LF. Table
  // characters are all single units, so no surrogate pair is split.
  text.resize(units);
  return text;
}

}  // namespace

const char* ScriptName(Script script) {
  switch (script) {
    case Script::kEnglish: return "english";
    case Script::kEuropean: return "european";
    case Script::kJapanese: return "japanese";
  }
  return "";
}

std::u16string SampleUtf16(Script script, uint32_t seed, size_t units) {
  switch (script) {
    case Script::kEnglish: {
      const std::string ascii = EnglishText(seed, units);
      return std::u16string(ascii.begin(), ascii.end());
    }
    case Script::kEuropean:
      return Prose(kEuropeanWords, u" ", u".", u",", seed, units);
    case Script::kJapanese:
      return Prose(kJapaneseWords, u"", u"。", u"、", seed, units);
  }
  return {};
}

}  // namespace qvsample
