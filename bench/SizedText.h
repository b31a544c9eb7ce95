// SizedText: the inputs of a character-set benchmark (InTurn.h), cut from a
// sample text (CharsetSamples.h) to the size the benchmark's name gives its
// input: each is the shortest run of the text, from where it starts, whose
// form in the input's code page has at least that many bytes, so that a
// "1MiB" decoding reads a MiB of code page bytes and a "1MiB" encoding a
// MiB of UTF-16. The text is held once, in UTF-16 and in one other code
// page, and the inputs are views of it: below 8 MiB one after the other
// (four different texts), from 8 MiB up two that overlap, the second
// starting an eighth of the size further on (a CPU learns no text that
// long, and memory is short in a 32-bit build).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CharsetSamples.h"

namespace qvbench {

// One input: its units and their bytes in the other code page.
struct TextRun {
  const uint8_t* units;  // UTF-16LE
  size_t unitBytes;
  const uint8_t* bytes;
  size_t byteCount;
};

class SizedText {
 public:
  // The runs of the text for `seed` whose form in `sizedIn` (1200, 65001 or
  // a table code page that has every character of the script) has at least
  // `size` bytes, with their bytes in `bytesIn` (the same code page, or the
  // other one of an encoding route sized by its UTF-16 input).
  SizedText(qvsample::Script script, uint32_t seed, uint32_t sizedIn, size_t size, uint32_t bytesIn);
  SizedText(const SizedText&) = delete;
  SizedText& operator=(const SizedText&) = delete;

  const std::vector<TextRun>& Runs() const { return runs_; }

 private:
  std::vector<uint8_t> units_;  // UTF-16LE
  std::vector<uint8_t> bytes_;
  std::vector<TextRun> runs_;
};

}  // namespace qvbench
