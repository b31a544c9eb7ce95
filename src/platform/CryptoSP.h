// CryptoSP: one open cryptographic provider context, the library's only
// contact with the platform's providers (os/CryptoProviders.h). It only
// inspects: names, algorithms, key containers.
//
// Contexts are made by the four factories, each of which climbs the same
// ladder of up to four acquisitions (flags 0, CRYPT_NEWKEYSET,
// CRYPT_MACHINE_KEYSET, both), stopping at the first that succeeds. After
// each failed step it records the information message "Acquiring crypt
// context (N)"; the steps are numbered 1-4 by OpenBaseDefault, 9-12 by
// OpenDefaultContainer and 17-20 by OpenContainer. The second and fourth
// steps create the key container when it is missing, so opening a provider
// can leave a new container behind. The platform's failure code is not
// looked at. A factory whose four steps fail answers null. The records go
// to the caller's log; a null log records nothing.
//
// The provider and container names are read once, at construction (empty
// when the read fails); each query enumerates the provider afresh from its
// first item and records nothing, and an enumeration that fails ends its
// list silently.
#pragma once

#include <cstdint>

#include "core/ExtPtrArray.h"
#include "core/StringBuffer.h"
#include "log/LogBase.h"
#include "os/CryptoProviders.h"

class CryptoSP {
 public:
  static constexpr uint32_t kProvRsaFull = 1;
  static constexpr const char* kBaseProviderName = "Microsoft Base Cryptographic Provider v1.0";

  // "Microsoft Base Cryptographic Provider v1.0", type 1, default container.
  static CryptoSP* OpenBaseDefault(LogBase* log);
  // The named provider with the given type on its default container. First
  // records "Creating CSP for default key container", and the data
  // "ProviderName" with the first failure.
  static CryptoSP* OpenDefaultContainer(const char* providerName, uint32_t providerType, LogBase* log);
  // The named provider on the named container (an empty name is passed as
  // an empty text), always asked for type 1 whatever the provider's own type
  // is. Records the data "ProviderName" and "KeyContainerName" with the first
  // failure.
  static CryptoSP* OpenContainer(const char* providerName, const char* containerName, LogBase* log);
  // OpenDefaultContainer with the provider's type from ProviderTypeForName.
  static CryptoSP* OpenByName(const char* providerName, LogBase* log);

  // The type of a known provider name, compared byte for byte; 1 for null
  // and for every other name.
  static uint32_t ProviderTypeForName(const char* providerName);

  CryptoSP(const CryptoSP&) = delete;
  CryptoSP& operator=(const CryptoSP&) = delete;
  virtual ~CryptoSP();

  const StringBuffer& ContainerName() const { return containerName_; }
  const StringBuffer& ProviderName() const { return providerName_; }
  uint32_t ProviderType() const { return providerType_; }

  // Appends a new CryptoAlg per enumerated algorithm, in the provider's
  // order; the caller owns them.
  void ListAlgorithms(ExtPtrArray& out) const;
  // Whether an encryption (hash) algorithm of that name, ignoring the case
  // of A to Z, has exactly `bits` bits.
  bool HasEncryptAlgorithm(const char* name, uint32_t bits) const;
  bool HasHashAlgorithm(const char* name, uint32_t bits) const;
  // Appends a new StringBuffer per key container name; the caller owns them.
  void ListContainerNames(ExtPtrArray& out) const;

 private:
  CryptoSP(qv::os::ProviderHandle handle, uint32_t providerType);

  struct Ladder;
  static CryptoSP* Climb(const Ladder& ladder, LogBase* log);

  // Calls `take` with each enumerated item (its bytes and length) until it
  // answers false or the enumeration ends.
  template <class Take>
  void Enumerate(uint32_t parameter, Take take) const;
  template <class Matches>
  bool HasAlgorithm(Matches matches) const;
  void ReadName(uint32_t parameter, StringBuffer& out) const;

  qv::os::ScopedProvider handle_;
  StringBuffer containerName_;
  StringBuffer providerName_;
  uint32_t providerType_;
};
