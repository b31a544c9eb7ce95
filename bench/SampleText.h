// Deterministic sample inputs shared by the coding benchmarks and the
// differential tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvsample {

// Exactly `size` bytes of English-like prose for a seed: common words,
// capitals after a full stop, commas, lines of 20 to 110 characters (so some
// run past a 72-character line), ended mostly by CR LF and sometimes by a
// bare LF. About one line in sixteen each starts with "From ", is a lone ".",
// is blank, or has a space or tab before its line break: the cases the
// quoted-printable rules single out.
std::string EnglishText(uint32_t seed, size_t size);

}  // namespace qvsample
