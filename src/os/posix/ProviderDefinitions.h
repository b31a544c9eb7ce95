// ProviderDefinitions: the providers that the POSIX provider backend
// answers for, built in or read from a definitions file.
//
// The built-in definitions describe the providers the library names, as
// the system's own providers report them: names, types and algorithm
// records (ALG_ID, bit length, name) in enumeration order. The DSS and
// Diffie-Hellman providers open but answer no parameter read at all (no
// names, nothing enumerated), which is what the providers of the platform
// the library is tested on do. The smart-card and Exchange providers that
// the library's type table knows are not installed there, so they have no
// definition: every acquisition of them fails.
//
// Definitions file (QUORVEL_CSP_DEFINITIONS names it; it replaces the
// built-in definitions entirely, so a file without providers describes a
// machine without any). Text, one statement per line; spaces and tabs
// around a line are ignored, as are blank lines and lines beginning with #:
//
//   provider TYPE NAME       begins a provider: TYPE a decimal provider type
//                            (1 to 4294967295), NAME the rest of the line
//                            (not empty; names are matched ignoring ASCII
//                            letter case, and one name is defined once)
//   algorithm ID BITS NAME   one algorithm of the provider above, in
//                            enumeration order: ID the ALG_ID in hexadecimal
//                            (up to 8 digits, no 0x), BITS its bit length in
//                            decimal, NAME the rest of the line, 1 to 19 bytes
//                            (the record holds 20 with the NUL)
//   store NAME               the key-container store the provider uses (by
//                            default "RSA"): providers of one store see the
//                            same containers; NAME is letters and digits
//   enumeration fails        enumerating algorithms or containers fails at
//                            the first item; the names can still be read
//   parameters fail          every parameter read fails, names included
//
// For example:
//
//   # an RSA provider with one cipher and one hash
//   provider 1 Test Provider
//   algorithm 6602 128 RC2
//   algorithm 8003 128 MD5
//
// A file that cannot be read or parsed yields no providers and one message
// on stderr naming the file and, for a parse error, the line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::os::posix {

struct AlgorithmDefinition {
  uint32_t id = 0;
  uint32_t bits = 0;
  std::string name;
};

struct ProviderDefinition {
  std::string name;
  uint32_t type = 0;
  std::string store = "RSA";
  bool enumerationFails = false;
  bool parametersFail = false;
  std::vector<AlgorithmDefinition> algorithms;
};

inline constexpr size_t kMaxAlgorithmName = 19;

// The built-in definitions.
const std::vector<ProviderDefinition>& BuiltinProviderDefinitions();

// Parses a definitions file's text. False with `error` ("line N: why") on
// the first statement it rejects; `providers` is then left empty.
bool ParseProviderDefinitions(const std::string& text, std::vector<ProviderDefinition>& providers,
                              std::string& error);

// The definitions in effect: the file QUORVEL_CSP_DEFINITIONS names, read
// afresh at each call (so a program or test may point it elsewhere between
// acquisitions), else the built-in ones.
std::vector<ProviderDefinition> CurrentProviderDefinitions();

}  // namespace qv::os::posix
