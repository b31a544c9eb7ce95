#include "platform/CryptoSP.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "platform/CryptoAlg.h"
#include "platform/RegistryNames.h"

namespace {

// The acquisition flags of the ladder's four steps, in order.
constexpr uint32_t kLadderFlags[] = {0, qv::os::kNewKeyset, qv::os::kMachineKeyset,
                                     qv::os::kNewKeyset | qv::os::kMachineKeyset};

// Buffer sizes: a name read, an enumeration item.
constexpr uint32_t kNameBufferSize = 1024;
constexpr uint32_t kItemBufferSize = 1200;

struct KnownProvider {
  const char* name;
  uint32_t type;
};

// ProviderTypeForName compares these names exactly, case included; a name that is absent gets
// kProvRsaFull, so a provider of another type needs a row here.
constexpr KnownProvider kKnownProviders[] = {
    {"Gemplus GemSAFE Card CSP v1.0", 1},
    {"Infineon SICRYPT Base Smart Card CSP", 1},
    {"Microsoft Base Cryptographic Provider v1.0", 1},
    {"Microsoft Enhanced Cryptographic Provider v1.0", 1},
    {"Microsoft Strong Cryptographic Provider", 1},
    {"Schlumberger Cryptographic Service Provider", 1},
    {"Microsoft Base DSS and Diffie-Hellman Cryptographic Provider", 13},
    {"Microsoft Enhanced DSS and Diffie-Hellman Cryptographic Provider", 13},
    {"Microsoft Base DSS Cryptographic Provider", 3},
    {"Microsoft Enhanced RSA and AES Cryptographic Provider (Prototype)", 24},
    {"Microsoft DH SChannel Cryptographic Provider", 18},
    {"Microsoft Exchange Cryptographic Provider v1.0", 5},
    {"Microsoft RSA SChannel Cryptographic Provider", 12},
};

// The text up to the first NUL of what a call wrote, never past it.
void AppendBoundedText(StringBuffer& out, const uint8_t* bytes, uint32_t length) {
  const void* end = std::memchr(bytes, 0, length);
  const size_t count = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - bytes) : length;
  out.AppendBytes(bytes, static_cast<int32_t>(count));
}

}  // namespace

// What differs between the three opening factories.
struct CryptoSP::Ladder {
  const char* providerName;
  const char* containerName;  // null: the default container
  uint32_t providerType;
  // Climb adds the step index, so a first step of 9 gives messages 9 to 12.
  int firstStep;              // the number of the first step's message
  // The data records written with the first failure.
  enum class Data { kNone, kProvider, kProviderAndContainer } data;
};

// Takes over the handle, which the destructor releases. A name that cannot be read is left as it
// was and does not fail the construction.
CryptoSP::CryptoSP(qv::os::ProviderHandle handle, uint32_t providerType)
    : handle_(handle), providerType_(providerType) {
  ReadName(qv::os::kParamContainer, containerName_);
  ReadName(qv::os::kParamName, providerName_);
}

CryptoSP::~CryptoSP() = default;

CryptoSP* CryptoSP::Climb(const Ladder& ladder, LogBase* log) {
  // POSIX keeps the key containers in the registry store.
  RegistryNames::Prepare();
  for (size_t step = 0; step < std::size(kLadderFlags); ++step) {
    qv::os::ProviderHandle handle = 0;
    if (qv::os::AcquireProviderContext(handle, ladder.containerName, ladder.providerName,
                                       ladder.providerType, kLadderFlags[step])) {
      return new CryptoSP(handle, ladder.providerType);
    }
    if (log == nullptr) continue;
    if (step == 0 && ladder.data != Ladder::Data::kNone) {
      log->LogData("ProviderName", ladder.providerName);
      if (ladder.data == Ladder::Data::kProviderAndContainer) {
        log->LogData("KeyContainerName", ladder.containerName);
      }
    }
    StringBuffer message("Acquiring crypt context (");
    message.AppendInt(ladder.firstStep + static_cast<int32_t>(step));
    message.Append(")");
    log->LogInfo(message.GetText());
  }
  return nullptr;
}

CryptoSP* CryptoSP::OpenBaseDefault(LogBase* log) {
  return Climb({kBaseProviderName, nullptr, kProvRsaFull, 1, Ladder::Data::kNone}, log);
}

CryptoSP* CryptoSP::OpenDefaultContainer(const char* providerName, uint32_t providerType,
                                         LogBase* log) {
  if (log != nullptr) log->LogInfo("Creating CSP for default key container");
  return Climb({providerName, nullptr, providerType, 9, Ladder::Data::kProvider}, log);
}

CryptoSP* CryptoSP::OpenContainer(const char* providerName, const char* containerName,
                                  LogBase* log) {
  return Climb({providerName, containerName ? containerName : "", kProvRsaFull, 17,
                Ladder::Data::kProviderAndContainer}, log);
}

CryptoSP* CryptoSP::OpenByName(const char* providerName, LogBase* log) {
  return OpenDefaultContainer(providerName, ProviderTypeForName(providerName), log);
}

uint32_t CryptoSP::ProviderTypeForName(const char* providerName) {
  if (providerName == nullptr) return kProvRsaFull;
  for (const KnownProvider& known : kKnownProviders) {
    if (std::strcmp(known.name, providerName) == 0) return known.type;
  }
  return kProvRsaFull;
}

void CryptoSP::ReadName(uint32_t parameter, StringBuffer& out) const {
  uint8_t buffer[kNameBufferSize];
  uint32_t length = sizeof buffer;
  if (!qv::os::GetProviderParameter(handle_.Get(), parameter, buffer, length, 0)) return;
  AppendBoundedText(out, buffer, length < sizeof buffer ? length : sizeof buffer);
}

template <class Take>
void CryptoSP::Enumerate(uint32_t parameter, Take take) const {
  std::vector<uint8_t> buffer(kItemBufferSize);
  uint32_t flags = qv::os::kFirstItem;
  for (;;) {
    uint32_t length = kItemBufferSize;
    if (!qv::os::GetProviderParameter(handle_.Get(), parameter, buffer.data(), length, flags)) return;
    flags = 0;
    if (!take(buffer.data(), length < kItemBufferSize ? length : kItemBufferSize)) return;
  }
}

void CryptoSP::ListAlgorithms(ExtPtrArray& out) const {
  Enumerate(qv::os::kParamEnumAlgorithms, [&out](const uint8_t* record, uint32_t length) {
    CryptoAlg* algorithm = CryptoAlg::FromRecord(record, length);
    if (algorithm == nullptr) return false;  // not a record: the list ends here
    out.Append(algorithm);
    return true;
  });
}

template <class Matches>
bool CryptoSP::HasAlgorithm(Matches matches) const {
  bool found = false;
  Enumerate(qv::os::kParamEnumAlgorithms, [&](const uint8_t* record, uint32_t length) {
    CryptoAlg* algorithm = CryptoAlg::FromRecord(record, length);
    if (algorithm == nullptr) return false;
    // The temporary object is freed before the callback answers, and a match answers false to stop
    // Enumerate early.
    found = matches(*algorithm);
    delete algorithm;
    return !found;
  });
  return found;
}

bool CryptoSP::HasEncryptAlgorithm(const char* name, uint32_t bits) const {
  return HasAlgorithm([&](const CryptoAlg& a) { return a.IsEncrypt() && a.HasName(name) && a.NumBits() == bits; });
}

bool CryptoSP::HasHashAlgorithm(const char* name, uint32_t bits) const {
  return HasAlgorithm([&](const CryptoAlg& a) { return a.IsHash() && a.HasName(name) && a.NumBits() == bits; });
}

// Unlike in ListAlgorithms, no item's content ends this list: it runs until the provider call
// fails.
void CryptoSP::ListContainerNames(ExtPtrArray& out) const {
  Enumerate(qv::os::kParamEnumContainers, [&out](const uint8_t* text, uint32_t length) {
    StringBuffer* name = new StringBuffer();
    AppendBoundedText(*name, text, length);
    out.Append(name);
    return true;
  });
}
