#include "platform/QuorvelRand.h"

#include <mutex>
#include <utility>

#include "os/Os.h"

namespace {

thread_local uint32_t t_state = 1;
std::once_flag g_firstSeeding;

uint32_t Draw() {
  t_state = t_state * 214013u + 2531011u;
  return (t_state >> 16) & 0x7FFF;
}

}  // namespace

QuorvelRand::QuorvelRand() {
  // The seed is the time truncated to 32 bits, as the state is.
  std::call_once(g_firstSeeding,
                 [] { t_state = static_cast<uint32_t>(qv::os::CalendarTimeSeconds()); });
}

void QuorvelRand::Reseed(uint32_t seed) { t_state = seed; }

uint32_t QuorvelRand::RandomInRange(uint32_t low, uint32_t high) {
  if (low == high) return low;
  if (low > high) std::swap(low, high);
  const uint32_t draw = Draw();
  // NOTE: the width of 0..0xFFFFFFFF wraps to 0; every draw is in range then.
  const uint32_t width = high - low + 1;
  return width == 0 ? draw : low + draw % width;
}
