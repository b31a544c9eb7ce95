// QuorvelRand: a small pseudo-random integer source (for the random letters
// of temporary file names; not for anything that needs to be unguessable).
//
// The generator is the classic linear congruential one: the state becomes
// state * 214013 + 2531011 (mod 2^32) and a draw is bits 16..30 of the new
// state, 0..32767. The state belongs to the calling thread, so threads never
// disturb each other's sequences; a thread that was never seeded starts
// from state 1.
//
// The first construction in the process seeds the constructing thread from
// the calendar time, exactly once even when threads construct at the same
// time; later constructions leave every state alone.
#pragma once

#include <cstdint>

class QuorvelRand {
 public:
  QuorvelRand();
  QuorvelRand(const QuorvelRand&) = delete;
  QuorvelRand& operator=(const QuorvelRand&) = delete;
  virtual ~QuorvelRand() = default;

  // Sets the calling thread's state.
  void Reseed(uint32_t seed);
  // A number from low to high inclusive: `low` when the bounds are equal,
  // else one draw reduced modulo the width of the range (only as uniform as
  // a 15-bit draw allows). Bounds given the wrong way round are swapped, and
  // the full range 0..0xFFFFFFFF answers the draw itself.
  uint32_t RandomInRange(uint32_t low, uint32_t high);
};
