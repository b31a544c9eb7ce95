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
// The file must be a regular file (a symbolic link to one will do) of at
// most kMaxDefinitionsFileSize bytes (1 MiB); anything else (a directory,
// a FIFO, a device such as /dev/zero) is refused without being opened for
// reading, or read only up to that size. It is read and parsed once per
// process and the result reused while its device, inode, size and
// modification time stay the same; a change of any of them reads it again.
// A file that cannot be used yields no providers and one message on stderr
// naming the file and what is wrong with it (for a parse error, the line),
// printed once per process and path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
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
inline constexpr size_t kMaxDefinitionsFileSize = size_t{1} << 20;

// Provider definitions in their order, found by name ignoring ASCII letter
// case through a hash index (a machine may define tens of thousands).
class ProviderSet {
 public:
  ProviderSet() = default;
  explicit ProviderSet(std::vector<ProviderDefinition> providers);

  // Appends the provider; false, and nothing added, when a provider of the
  // same name is defined already.
  bool Add(ProviderDefinition provider);
  // The provider of this name, or null.
  const ProviderDefinition* Find(const std::string& name) const;
  const std::vector<ProviderDefinition>& Providers() const { return providers_; }
  // The provider added last; there must be one.
  ProviderDefinition& Last() { return providers_.back(); }
  void Clear();

 private:
  std::vector<ProviderDefinition> providers_;
  std::unordered_map<std::string, size_t> byName_;  // lower-case name -> index
};

// The built-in definitions.
const ProviderSet& BuiltinProviderDefinitions();

// Parses a definitions file's text. False with `error` ("line N: why") on
// the first statement it rejects; `providers` is then left empty.
bool ParseProviderDefinitions(const std::string& text, ProviderSet& providers, std::string& error);

// The definitions in effect: those of the file QUORVEL_CSP_DEFINITIONS
// names (the variable is looked at on every call, so a program or test may
// point it elsewhere between acquisitions), else the built-in ones. The set
// stays valid for as long as the caller holds it, whatever happens to the
// file meanwhile.
std::shared_ptr<const ProviderSet> CurrentProviderDefinitions();

}  // namespace qv::os::posix
