// InTurn: the inputs of one benchmark, handed out in turn, one per timed
// call, so that no call converts the text the one before it did. A CPU
// that meets the same text call after call learns its branches (a
// 512 KiB text converted back to back ran three times faster than the
// same code on a new text), and such a figure says nothing about a real
// input; every benchmark of the engine and its references therefore cycle
// through several texts of the size their name says, in the same order.
//
// Large inputs are never learnt, but they take memory: from 8 MiB up a
// benchmark has two inputs (SizedText.h lets them overlap), below that four.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OutputCheck.h"
#include "core/Memory.h"

namespace qvbench {

inline size_t InputsInTurn(size_t size) { return size >= (size_t{8} << 20) ? 2 : 4; }

// Hands out `inputs` in turn and counts the bytes of those handed out (the
// input's size as `Size` measures it); Report gives them to the state.
template <class Input, class Size>
class InTurn {
 public:
  InTurn(const std::vector<Input>& inputs, Size size) : inputs_(inputs), size_(size) {}

  const Input& Next() {
    const Input& input = inputs_[at_];
    at_ = at_ + 1 == inputs_.size() ? 0 : at_ + 1;
    bytes_ += static_cast<int64_t>(size_(input));
    return input;
  }
  void Report(benchmark::State& state) const { state.SetBytesProcessed(bytes_); }

 private:
  const std::vector<Input>& inputs_;
  Size size_;
  size_t at_ = 0;
  int64_t bytes_ = 0;
};

// Times a decoder that hands back a new block (QvAlloc) per call, as
// ContentCoding's do: `decode(input, count)` gives the block and sets its
// size. Each input's block is first checked against `expected(input)` (a
// container of the bytes it must hold); then the inputs are decoded in
// turn, every block freed.
template <class Input, class Size, class Decode, class Expected>
void MeasureBlocksInTurn(benchmark::State& state, const std::string& name, const std::vector<Input>& inputs,
                         Size size, Decode decode, Expected expected) {
  for (const Input& input : inputs) {
    uint32_t count = 0;
    uint8_t* block = decode(input, count);
    const auto& bytes = expected(input);
    RequireSameOutput(name, bytes.data(), bytes.size(), block, count);
    QvFree(block);
  }
  InTurn<Input, Size> turns(inputs, size);
  for (auto _ : state) {
    uint32_t count = 0;
    uint8_t* block = decode(turns.Next(), count);
    benchmark::DoNotOptimize(block);
    QvFree(block);
  }
  turns.Report(state);
}

}  // namespace qvbench
