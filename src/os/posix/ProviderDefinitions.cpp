#include "os/posix/ProviderDefinitions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "os/Os.h"
#include "os/ScopedFile.h"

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

ProviderSet MakeBuiltins() {
  return ProviderSet({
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
  });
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

std::string LowerAscii(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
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
std::string ParseStatement(std::string rest, ProviderSet& providers) {
  const std::string keyword = NextWord(rest);
  if (keyword == "provider") {
    uint32_t type = 0;
    if (!ParseNumber(NextWord(rest), 10, type) || type == 0) return "the provider type is not a number from 1";
    if (rest.empty()) return "the provider has no name";
    ProviderDefinition provider;
    provider.name = rest;
    provider.type = type;
    if (!providers.Add(std::move(provider))) return "the provider \"" + rest + "\" is defined twice";
    return "";
  }
  if (providers.Providers().empty()) return "\"" + keyword + "\" comes before the first provider";
  ProviderDefinition& provider = providers.Last();
  if (keyword == "algorithm") {
    AlgorithmDefinition algorithm;
    const std::string id = NextWord(rest);
    if (id.size() > 8 || !ParseNumber(id, 16, algorithm.id)) return "the algorithm identifier is not hexadecimal";
    if (!ParseNumber(NextWord(rest), 10, algorithm.bits)) return "the bit length is not a number";
    if (rest.empty() || rest.size() > kMaxAlgorithmName) return "an algorithm name has 1 to 19 bytes";
    algorithm.name = rest;
    provider.algorithms.push_back(std::move(algorithm));
    return "";
  }
  if (keyword == "store") {
    if (!IsStoreName(rest)) return "a store name is letters and digits";
    provider.store = rest;
    return "";
  }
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

// What identifies one version of a file: the same device, inode, size and
// modification time are taken for the same contents.
struct FileVersion {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  explicit FileVersion(const struct stat& status)
      : device(status.st_dev), inode(status.st_ino), size(status.st_size), modified(status.st_mtim) {}
  bool operator==(const FileVersion& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

constexpr char kTooLarge[] = "it is larger than 1 MiB (1048576 bytes)";
static_assert(kMaxDefinitionsFileSize == 1048576);

// Why a file of this status cannot be definitions; empty when it can be.
std::string RefusalOf(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return "it is a directory, not a regular file";
  if (!S_ISREG(status.st_mode)) return "it is not a regular file";
  if (static_cast<uint64_t>(status.st_size) > kMaxDefinitionsFileSize) return kTooLarge;
  return "";
}

std::string CannotBeRead(int error) {
  std::string text;
  SystemMessageText(static_cast<uint32_t>(error), text);
  return "the file cannot be read: " + text;
}

// Reads the whole file, checking again through the open descriptor that it
// is a regular file within the size limit. O_NONBLOCK: should the path
// have become a FIFO since it was looked at, the open does not wait for a
// writer (and the descriptor's status then refuses it). Answers why the
// file cannot be used, empty when `text` holds it; `version` is the
// version that was opened.
std::string ReadDefinitionsFile(const char* path, std::string& text, std::optional<FileVersion>& version) {
  const ScopedFile file(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.IsValid()) return CannotBeRead(errno);
  const int fd = static_cast<int>(file.Get());
  struct stat status {};
  if (::fstat(fd, &status) != 0) return CannotBeRead(errno);
  version.emplace(status);
  const std::string refusal = RefusalOf(status);
  if (!refusal.empty()) return refusal;
  // The size may have changed since the fstat: read one byte past the limit
  // to see whether the file has grown beyond it.
  text.resize(kMaxDefinitionsFileSize + 1);
  size_t filled = 0;
  while (filled < text.size()) {
    const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return CannotBeRead(errno);
    }
    filled += static_cast<size_t>(got);
  }
  if (filled > kMaxDefinitionsFileSize) return kTooLarge;
  text.resize(filled);
  return "";
}

// The definitions last read from a file, and the paths already complained
// about, shared by every thread of the process.
struct DefinitionsCache {
  std::mutex lock;
  std::string path;
  std::optional<FileVersion> version;
  std::shared_ptr<const ProviderSet> providers;
  std::set<std::string> complained;

  static DefinitionsCache& Instance() {
    static DefinitionsCache cache;
    return cache;
  }

  // The set for a file that cannot be used: empty, and one message per path.
  std::shared_ptr<const ProviderSet> Refuse(const char* file, const std::string& why) {
    if (complained.insert(file).second) {
      std::fprintf(stderr, "quorvel: QUORVEL_CSP_DEFINITIONS=\"%s\": %s; no providers defined\n", file, why.c_str());
    }
    return std::make_shared<const ProviderSet>();
  }

  // Reads and parses the file, and keeps the result for its version; a
  // file refused after it was opened is kept as refused the same way, so
  // that it is not read again until it changes.
  std::shared_ptr<const ProviderSet> Load(const char* file) {
    std::string text;
    std::optional<FileVersion> read;
    std::string why = ReadDefinitionsFile(file, text, read);
    auto loaded = std::make_shared<ProviderSet>();
    if (why.empty()) ParseProviderDefinitions(text, *loaded, why);
    std::shared_ptr<const ProviderSet> result = why.empty() ? std::move(loaded) : Refuse(file, why);
    path = file;
    version = read;
    providers = result;
    return result;
  }
};

}  // namespace

ProviderSet::ProviderSet(std::vector<ProviderDefinition> providers) {
  for (ProviderDefinition& provider : providers) Add(std::move(provider));
}

bool ProviderSet::Add(ProviderDefinition provider) {
  if (!byName_.emplace(LowerAscii(provider.name), providers_.size()).second) return false;
  providers_.push_back(std::move(provider));
  return true;
}

const ProviderDefinition* ProviderSet::Find(const std::string& name) const {
  const auto found = byName_.find(LowerAscii(name));
  return found == byName_.end() ? nullptr : &providers_[found->second];
}

void ProviderSet::Clear() {
  providers_.clear();
  byName_.clear();
}

const ProviderSet& BuiltinProviderDefinitions() {
  static const ProviderSet builtins = MakeBuiltins();
  return builtins;
}

bool ParseProviderDefinitions(const std::string& text, ProviderSet& providers, std::string& error) {
  providers.Clear();
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string statement = Trimmed(line);
    if (statement.empty() || statement[0] == '#') continue;
    const std::string why = ParseStatement(statement, providers);
    if (!why.empty()) {
      error = "line " + std::to_string(number) + ": " + why;
      providers.Clear();
      return false;
    }
  }
  return true;
}

std::shared_ptr<const ProviderSet> CurrentProviderDefinitions() {
  static const std::shared_ptr<const ProviderSet> builtins(&BuiltinProviderDefinitions(),
                                                           [](const ProviderSet*) {});
  const Hooks& hooks = TestHooks();
  const char* file = std::getenv("QUORVEL_CSP_DEFINITIONS");
  if (hooks.overrideProviderDefinitions) {
    file = hooks.providerDefinitions.empty() ? nullptr : hooks.providerDefinitions.c_str();
  }
  if (file == nullptr) return builtins;
  DefinitionsCache& cache = DefinitionsCache::Instance();
  const std::lock_guard<std::mutex> hold(cache.lock);
  // A look at the path first: what is not a regular file is never opened.
  struct stat status {};
  if (::stat(file, &status) != 0) return cache.Refuse(file, CannotBeRead(errno));
  const std::string refusal = RefusalOf(status);
  if (!refusal.empty()) return cache.Refuse(file, refusal);
  if (cache.providers != nullptr && cache.path == file && cache.version == FileVersion(status)) {
    return cache.providers;
  }
  return cache.Load(file);
}

}  // namespace qv::os::posix
