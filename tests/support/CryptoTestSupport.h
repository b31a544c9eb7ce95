// Helpers of the provider tests, shared by the platform and object tests of
// both builds: the user whose name the default key container takes, key
// containers with names of their own (removed afterwards), and, natively,
// the environment that points the POSIX provider backend at a definitions
// file and a registry store of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "os/CryptoProviders.h"
#include "support/RegistryScope.h"
#include "support/ScratchDir.h"

namespace qvtest {

inline constexpr char kBaseProvider[] = "Microsoft Base Cryptographic Provider v1.0";
inline constexpr char kEnhancedProvider[] = "Microsoft Enhanced Cryptographic Provider v1.0";
inline constexpr char kStrongProvider[] = "Microsoft Strong Cryptographic Provider";
inline constexpr char kAesPrototypeProvider[] =
    "Microsoft Enhanced RSA and AES Cryptographic Provider (Prototype)";
inline constexpr char kSchannelProvider[] = "Microsoft RSA SChannel Cryptographic Provider";
inline constexpr char kBaseDssProvider[] = "Microsoft Base DSS Cryptographic Provider";
inline constexpr char kBaseDssDhProvider[] = "Microsoft Base DSS and Diffie-Hellman Cryptographic Provider";
inline constexpr char kEnhancedDssDhProvider[] =
    "Microsoft Enhanced DSS and Diffie-Hellman Cryptographic Provider";
inline constexpr char kDhSchannelProvider[] = "Microsoft DH SChannel Cryptographic Provider";
inline constexpr char kExchangeProvider[] = "Microsoft Exchange Cryptographic Provider v1.0";
inline constexpr char kGemplusProvider[] = "Gemplus GemSAFE Card CSP v1.0";

// The name of the user's default key container.
inline std::string PlatformUserName() {
#ifdef _WIN32
  char name[256];
  DWORD size = sizeof name;
  return GetUserNameA(name, &size) ? std::string(name) : std::string();
#else
  const qv::os::Hooks& hooks = qv::os::TestHooks();
  if (hooks.overrideUserName) return hooks.userName;
  const char* user = std::getenv("USER");
  return user != nullptr ? user : "";
#endif
}

// A container name no earlier run has used: the Windows store outlives
// the test program.
inline std::string FreshContainerName(const char* purpose) {
  static std::atomic<unsigned> made{0};
  const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
  return std::string("qvtest-") + purpose + "-" + std::to_string(stamp) + "-" + std::to_string(made++);
}

// Removes a user container of an RSA provider, if there is one.
inline void DeleteContainer(const std::string& name, const char* provider = kBaseProvider) {
  qv::os::ProviderHandle none = 0;
  qv::os::AcquireProviderContext(none, name.c_str(), provider, 1, qv::os::kDeleteKeyset);
}

// Makes sure the user's default container of the RSA providers exists, so
// that opening it succeeds at the first step (the first use on a new
// machine creates it at the second).
inline void EnsureDefaultContainer() {
  qv::os::ProviderHandle handle = 0;
  if (qv::os::AcquireProviderContext(handle, nullptr, kBaseProvider, 1, 0) ||
      qv::os::AcquireProviderContext(handle, nullptr, kBaseProvider, 1, qv::os::kNewKeyset)) {
    qv::os::ReleaseProviderContext(handle);
  }
}

#ifndef _WIN32
// The POSIX backend of one test: a registry store of its own, a fixed user,
// and the built-in providers unless Define() names others, all through the
// scope's hooks.
class ProviderSandbox {
 public:
  explicit ProviderSandbox(const char* user = "Alice") {
    registry_.Hooks()->overrideUserName = true;
    registry_.Hooks()->userName = user;
    registry_.Hooks()->overrideProviderDefinitions = true;
    registry_.Hooks()->providerDefinitions.clear();
  }

  // Points the backend at a definitions file with this text.
  void Define(const std::string& text) {
    const std::string leaf = "providers" + std::to_string(files_++) + ".txt";
    dir_.Write(leaf, text);
    Use(dir_.Name(leaf));
  }
  // Points the backend at whatever `path` names.
  void Use(const std::string& path) { registry_.Hooks()->providerDefinitions = path; }
  // A directory of the sandbox's own for files to point the backend at.
  const ScratchDir& Dir() const { return dir_; }

 private:
  ScratchDir dir_;
  RegistryScope registry_;
  int files_ = 0;
};
#endif

}  // namespace qvtest
