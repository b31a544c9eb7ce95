/*
 * Supplies the list of cryptographic providers, either assembled from the tables here or parsed
 * from a text file that an environment variable names. CurrentProviderDefinitions chooses the
 * source at each call, and once the variable is set it does not fall back to the built-in list.
 * Parsing goes line by line: ParseStatement takes words off the front with NextWord, and the
 * statements after a "provider" line change the last element of the vector, which is the only
 * state carried between lines. The first rejected statement discards everything parsed so far.
 */
#include "os/posix/ProviderDefinitions.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qv::os::posix {

namespace {

using Algorithms = std::vector<AlgorithmDefinition>;

// The records shared by the RSA providers, in their enumeration order.
const Algorithms kStrongCiphers = {
    {0x6602, 128, "RC2"}, {0x6801, 128, "RC4"},           {0x6601, 56, "DES"},
    {0x6609, 112, "3DES TWO KEY"}, {0x6603, 168, "3DES"},
};
const Algorithms kAesCiphers = {
    {0x660e, 128, "AES-128"}, {0x660f, 192, "AES-192"}, {0x6610, 256, "AES-256"}};
const Algorithms kLongHashes = {
    {0x800c, 256, "SHA-256"}, {0x800d, 384, "SHA-384"}, {0x800e, 512, "SHA-512"}};
const Algorithms kMessageDigests = {{0x8001, 128, "MD2"}, {0x8002, 128, "MD4"}, {0x8003, 128, "MD5"}};
const AlgorithmDefinition kSha1 = {0x8004, 160, "SHA-1"};
// The 288 bits of SSL3 SHAMD5 are an MD5 and a SHA-1 value together, 128 + 160.
const Algorithms kSslHashes = {{0x8008, 288, "SSL3 SHAMD5"}, {0x8005, 0, "MAC"}};
const AlgorithmDefinition kHmac = {0x8009, 0, "HMAC"};
const Algorithms kSchannelKeys = {
    {0x4c04, 128, "PCT1 MASTER"}, {0x4c05, 40, "SSL2 MASTER"},   {0x4c01, 384, "SSL3 MASTER"},
    {0x4c06, 384, "TLS1 MASTER"}, {0x4c02, 0, "SCH MASTER HASH"}, {0x4c03, 0, "SCH MAC KEY"},
    {0x4c07, 0, "SCH ENC KEY"},   {0x800a, 0, "TLS1 PRF"},
};

Algorithms RsaKeys(uint32_t bits) { return {{0x2400, bits, "RSA_SIGN"}, {0xa400, bits, "RSA_KEYX"}}; }

// The order of the parts becomes the enumeration order, and duplicates are kept. A single record
// such as kHmac has to be wrapped in braces to count as a part.
Algorithms Joined(std::initializer_list<Algorithms> parts) {
  Algorithms all;
  for (const Algorithms& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Differs from EnhancedAlgorithms in the ciphers (RC2 and RC4 at 40 bits, no 3DES) and in the
// 512-bit RSA keys; the order of the rest is the same.
Algorithms BaseAlgorithms() {
  return Joined({{{0x6602, 40, "RC2"}, {0x6801, 40, "RC4"}, {0x6601, 56, "DES"}, kSha1}, kMessageDigests,
                 kSslHashes, RsaKeys(512), {kHmac}});
}

Algorithms EnhancedAlgorithms() {
  return Joined({kStrongCiphers, {kSha1}, kMessageDigests, kSslHashes, RsaKeys(1024), {kHmac}});
}

Algorithms AesAlgorithms() {
  return Joined({kStrongCiphers, kAesCiphers, {kSha1}, kLongHashes, kMessageDigests, kSslHashes, RsaKeys(1024),
                 {kHmac}});
}

// MD5 is written out because kMessageDigests would bring in MD2 and MD4 as well.
Algorithms SchannelAlgorithms() {
  return Joined({kStrongCiphers, {kSha1, {0x8003, 128, "MD5"}}, kSslHashes, RsaKeys(1024), {kHmac}, kSchannelKeys});
}

// The store keeps its default from the struct, so the providers built here share one set of
// containers.
ProviderDefinition Rsa(const char* name, uint32_t type, Algorithms algorithms) {
  ProviderDefinition provider;
  provider.name = name;
  provider.type = type;
  provider.algorithms = std::move(algorithms);
  return provider;
}

ProviderDefinition Dss(const char* name, uint32_t type) {
  ProviderDefinition provider;
  provider.name = name;
  provider.type = type;
  provider.store = "DSS";
  provider.parametersFail = true;
  return provider;
}

// Entries stand in name order ignoring letter case, which puts "DSS and" before "DSS
// Cryptographic".
std::vector<ProviderDefinition> MakeBuiltins() {
  return {
      Rsa("Microsoft Base Cryptographic Provider v1.0", 1, BaseAlgorithms()),
      Dss("Microsoft Base DSS and Diffie-Hellman Cryptographic Provider", 13),
      Dss("Microsoft Base DSS Cryptographic Provider", 3),
      Dss("Microsoft DH SChannel Cryptographic Provider", 18),
      Rsa("Microsoft Enhanced Cryptographic Provider v1.0", 1, EnhancedAlgorithms()),
      Dss("Microsoft Enhanced DSS and Diffie-Hellman Cryptographic Provider", 13),
      Rsa("Microsoft Enhanced RSA and AES Cryptographic Provider", 24, AesAlgorithms()),
      Rsa("Microsoft Enhanced RSA and AES Cryptographic Provider (Prototype)", 24, AesAlgorithms()),
      Rsa("Microsoft RSA SChannel Cryptographic Provider", 12, SchannelAlgorithms()),
      Rsa("Microsoft Strong Cryptographic Provider", 1, EnhancedAlgorithms()),
  };
}

// The carriage return counts as blank because the file is read in binary and getline removes only
// the newline; without it, CRLF files would leave a '\r' on each name.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trimmed(const std::string& line) {
  size_t begin = 0, end = line.size();
  while (begin < end && IsBlank(line[begin])) ++begin;
  while (end > begin && IsBlank(line[end - 1])) --end;
  return line.substr(begin, end - begin);
}

// Splits off the first word of `rest` (which is trimmed); `rest` keeps what
// follows it, trimmed.
std::string NextWord(std::string& rest) {
  // For "1 Test Provider" the word is "1" and `rest` becomes "Test Provider". An empty `rest`
  // gives an empty word, which is how ParseStatement notices a missing field.
  size_t end = 0;
  while (end < rest.size() && !IsBlank(rest[end])) ++end;
  std::string word = rest.substr(0, end);
  rest = Trimmed(rest.substr(end));
  return word;
}

// A whole number in `base` that fits 32 bits, digits only.
bool ParseNumber(const std::string& text, int base, uint32_t& value) {
  // Ten characters hold the largest decimal value, 4294967295. Leading zeros count towards the
  // limit.
  if (text.empty() || text.size() > 10) return false;
  uint64_t number = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    number = number * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    // Checking after each digit keeps `number` below 2^32 before the next multiplication, so the
    // 64-bit arithmetic cannot wrap. 4294967296 is refused at its last digit.
    if (number > UINT32_MAX) return false;
  }
  value = static_cast<uint32_t>(number);
  return true;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The name becomes one component of a registry path in KeyContainers.cpp, so a backslash here
// would add a key level.
bool IsStoreName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

// One statement; an empty `why` when it was accepted.
std::string ParseStatement(std::string rest, std::vector<ProviderDefinition>& providers) {
  const std::string keyword = NextWord(rest);
  if (keyword == "provider") {
    uint32_t type = 0;
    if (!ParseNumber(NextWord(rest), 10, type) || type == 0) return "the provider type is not a number from 1";
    if (rest.empty()) return "the provider has no name";
    for (const ProviderDefinition& other : providers) {
      if (SameNameIgnoringCase(other.name, rest)) return "the provider \"" + rest + "\" is defined twice";
    }
    ProviderDefinition provider;
    provider.name = rest;
    provider.type = type;
    providers.push_back(std::move(provider));
    return "";
  }
  // Guards the back() call below. It also runs before the keyword is checked, so a misspelt first
  // statement gets this message rather than "unknown statement".
  if (providers.empty()) return "\"" + keyword + "\" comes before the first provider";
  ProviderDefinition& provider = providers.back();
  if (keyword == "algorithm") {
    AlgorithmDefinition algorithm;
    const std::string id = NextWord(rest);
    // ParseNumber alone would let ten characters through, such as 0000006602, hence the separate
    // limit of 8. A 0x prefix fails at the 'x'.
    if (id.size() > 8 || !ParseNumber(id, 16, algorithm.id)) return "the algorithm identifier is not hexadecimal";
    if (!ParseNumber(NextWord(rest), 10, algorithm.bits)) return "the bit length is not a number";
    // The size is in bytes, so a UTF-8 name may have fewer characters. The message spells out the
    // limit and must change together with kMaxAlgorithmName.
    if (rest.empty() || rest.size() > kMaxAlgorithmName) return "an algorithm name has 1 to 19 bytes";
    algorithm.name = rest;
    provider.algorithms.push_back(std::move(algorithm));
    return "";
  }
  if (keyword == "store") {
    if (!IsStoreName(rest)) return "a store name is letters and digits";
    // A repeated store statement replaces the earlier one.
    provider.store = rest;
    return "";
  }
  // The second word must match exactly, case included; anything else falls through to the unknown
  // statement message.
  if (keyword == "enumeration" && rest == "fails") {
    provider.enumerationFails = true;
    return "";
  }
  if (keyword == "parameters" && rest == "fail") {
    provider.parametersFail = true;
    return "";
  }
  return "unknown statement \"" + keyword + (rest.empty() ? "" : " " + rest) + "\"";
}

}  // namespace

const std::vector<ProviderDefinition>& BuiltinProviderDefinitions() {
  static const std::vector<ProviderDefinition> builtins = MakeBuiltins();
  return builtins;
}

bool ParseProviderDefinitions(const std::string& text, std::vector<ProviderDefinition>& providers,
                              std::string& error) {
  // Clearing first keeps a leading "algorithm" line from attaching to a provider the caller left
  // in the vector.
  providers.clear();
  std::istringstream lines(text);
  std::string line;
  // Skipped lines are counted too, so the number in the message matches the line in the file.
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string statement = Trimmed(line);
    // A # counts only at the start of a statement; further on it belongs to the text, as in
    // "provider 1 C#".
    if (statement.empty() || statement[0] == '#') continue;
    const std::string why = ParseStatement(statement, providers);
    if (!why.empty()) {
      error = "line " + std::to_string(number) + ": " + why;
      providers.clear();
      return false;
    }
  }
  return true;
}

std::vector<ProviderDefinition> CurrentProviderDefinitions() {
  const char* path = std::getenv("QUORVEL_CSP_DEFINITIONS");
  if (path == nullptr) return BuiltinProviderDefinitions();
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  std::vector<ProviderDefinition> providers;
  std::string error;
  // Tests `file`, not `text`: inserting an empty file's buffer sets the fail bit on `text` alone,
  // so an empty file still parses, to no providers and without a message.
  if (!file) {
    error = "the file cannot be read";
  } else if (ParseProviderDefinitions(text.str(), providers, error)) {
    return providers;
  }
  std::fprintf(stderr, "quorvel: QUORVEL_CSP_DEFINITIONS=\"%s\": %s; no providers defined\n", path,
               error.c_str());
  return {};
}

}  // namespace qv::os::posix
