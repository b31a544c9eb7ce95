/*
 * Builds the text line by line from one pseudo-random state that every helper advances. StartLine
 * may finish a special line by itself; otherwise EnglishText adds words up to a drawn length and
 * EndLine breaks the line. The order of the draws is part of the result: one draw more or less
 * changes all the text after it.
 */
#include "SampleText.h"

#include <cctype>
#include <iterator>

namespace qvsample {
namespace {

const char* const kWords[] = {
    "the",   "of",    "and",   "to",    "a",     "in",     "is",    "it",    "you",   "that",
    "he",    "was",   "for",   "on",    "are",   "with",   "as",    "I",     "his",   "they",
    "be",    "at",    "one",   "have",  "this",  "from",   "or",    "had",   "by",    "hot",
    "word",  "but",   "what",  "some",  "we",    "can",    "out",   "other", "were",  "all",
    "there", "when",  "up",    "use",   "your",  "how",    "said",  "an",    "each",  "she",
    "which", "do",    "their", "time",  "if",    "will",   "way",   "about", "many",  "then",
    "them",  "write", "would", "like",  "so",    "these",  "her",   "long",  "make",  "thing",
    "see",   "him",   "two",   "has",   "look",  "more",   "day",   "could", "go",    "come",
    "did",   "number", "sound", "no",   "most",  "people", "my",    "over",  "know",  "water",
    "than",  "call",  "first", "who",   "may",   "down",   "side",  "been",  "now",   "find",
};

// A xorshift step, which returns the upper half of the state. A zero state would stay zero for
// ever.
uint32_t Next(uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return static_cast<uint32_t>(state >> 32);
}

// Ends the current line, sometimes with white space in front of the break.
void EndLine(std::string& text, uint64_t& state) {
  // Four of the 32 values add white space, so about one line in eight has it.
  switch (Next(state) % 32) {
    case 0: case 1: text += ' '; break;
    case 2: case 3: text += '\t'; break;
    default: break;
  }
  text += Next(state) % 8 == 0 ? "\n" : "\r\n";
}

// Opens a line; true when the line is already complete.
bool StartLine(std::string& text, uint64_t& state) {
  switch (Next(state) % 16) {
    case 0: text += "From "; return false;
    case 1: text += '.'; EndLine(text, state); return true;
    case 2: EndLine(text, state); return true;
    default: return false;
  }
}

}  // namespace

std::string EnglishText(uint32_t seed, size_t size) {
  // The low half is nonzero and the multiplier odd, so the state can't be zero, even for seed 0.
  uint64_t state = (static_cast<uint64_t>(seed) << 32 | 0x5EED) * 0x9E3779B97F4A7C15ull;
  std::string text;
  // The last line overshoots size by at most 124 bytes (words have up to 6 letters), so the string
  // never reallocates.
  text.reserve(size + 128);
  bool capital = true;
  while (text.size() < size) {
    if (StartLine(text, state)) continue;
    const size_t lineEnd = text.size() + 20 + Next(state) % 91;
    for (bool first = true; text.size() < lineEnd; first = false) {
      if (!first) text += ' ';
      std::string word = kWords[Next(state) % std::size(kWords)];
      if (capital) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
      text += word;
      const uint32_t mark = Next(state) % 12;
      // Carried over line ends, so a sentence can run on.
      capital = mark == 0;
      if (mark == 0) text += '.';
      if (mark == 1) text += ',';
    }
    EndLine(text, state);
  }
  // May cut inside a word or between CR and LF.
  text.resize(size);
  return text;
}

}  // namespace qvsample
