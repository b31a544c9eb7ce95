// POSIX backend of the provider seam: contexts on provider definitions
// (ProviderDefinitions) with key containers in the registry store
// (KeyContainers).
//
// Acquisition follows the system's providers step by step: a name that no
// definition has fails as a provider that is not installed
// (NTE_KEYSET_NOT_DEF); a type other than the provider's own fails as
// NTE_PROV_TYPE_NO_MATCH; a missing container without kNewKeyset fails as
// NTE_BAD_KEYSET, an existing one with it as NTE_EXISTS. The default
// container is named after the user ($USER, else the account's name). As
// there, PP_NAME answers the provider name in the letter case the context
// was acquired with.
//
// The providers do not depend on the key-container store: the user's
// default container (asked for by a null or empty name) opens even when
// the store cannot say whether it exists (a file that is not a store) or
// cannot record that it was made (a full disk, a read-only home), so that
// the provider still answers its parameters. Everything else that needs
// the store (a named container, deleting one, listing them) fails with the
// store's error.
//
// A handle is the address of its context, kept in a set of the live ones so
// that a stale or foreign handle is refused (ERROR_INVALID_HANDLE) rather
// than followed. Each context holds the definitions it was opened from (so
// they outlive a change of the definitions file), and its own enumeration
// positions: an algorithm enumeration walks the definition, a container
// enumeration a list of the store's names taken at its first item.
#include "os/CryptoProviders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "os/Os.h"
#include "os/posix/KeyContainers.h"
#include "os/posix/ProviderDefinitions.h"

namespace qv::os {

namespace {

using posix::ContainerPlace;
using posix::ProviderDefinition;

// Longer container names are refused, as registry value names are.
constexpr size_t kMaxContainerName = 255;
constexpr uint32_t kKnownFlags = kNewKeyset | kDeleteKeyset | kMachineKeyset;
constexpr uint32_t kAlgorithmRecordSize = 32;

struct Context {
  std::shared_ptr<const posix::ProviderSet> definitions;
  const ProviderDefinition* provider = nullptr;  // in `definitions`
  std::string providerName;                      // as the context was asked for
  ContainerPlace place;
  std::string container;
  size_t nextAlgorithm = 0;
  std::vector<std::string> containers;
  size_t nextContainer = 0;
};

std::mutex g_contextsLock;
std::set<Context*> g_contexts;

Context* LiveContext(ProviderHandle handle) {
  Context* context = reinterpret_cast<Context*>(handle);
  std::lock_guard<std::mutex> hold(g_contextsLock);
  return g_contexts.count(context) != 0 ? context : nullptr;
}

bool Fail(uint32_t code) {
  SetLastError(code);
  return false;
}

std::string UserName() {
  const Hooks& hooks = TestHooks();
  const char* user = hooks.overrideUserName ? hooks.userName.c_str() : std::getenv("USER");
  if (user != nullptr && *user != 0) return user;
  passwd entry{};
  passwd* found = nullptr;
  char buffer[1024];
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(geteuid());
}

enum class Reached {
  kYes,
  kRefused,      // the container's state forbids the step (the last error says how)
  kStoreFailed,  // the store could not answer (the last error is its error)
};

// Opens, creates or deletes the container as the flags ask.
Reached ReachContainer(const ContainerPlace& place, const std::string& name, uint32_t flags) {
  bool done = false;
  uint32_t refusal = kNteBadKeyset;
  bool answered = false;
  if (flags & kDeleteKeyset) {
    answered = posix::DeleteKeyContainer(place, name, done);
  } else if (flags & kNewKeyset) {
    answered = posix::CreateKeyContainer(place, name, done);
    refusal = kNteExists;
  } else {
    answered = posix::KeyContainerExists(place, name, done);
  }
  if (!answered) return Reached::kStoreFailed;
  if (!done) {
    Fail(refusal);
    return Reached::kRefused;
  }
  return Reached::kYes;
}

// Copies NUL-terminated text out as a parameter answer.
bool AnswerText(const std::string& text, uint8_t* buffer, uint32_t& length) {
  const uint32_t needed = static_cast<uint32_t>(text.size() + 1);
  const bool fits = buffer != nullptr && length >= needed;
  length = needed;
  if (buffer == nullptr) return true;  // a size query
  if (!fits) return Fail(kErrorMoreData);
  std::memcpy(buffer, text.c_str(), needed);
  return true;
}

void PutLittleEndian(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool AnswerAlgorithm(Context& context, uint8_t* buffer, uint32_t& length) {
  if (context.nextAlgorithm >= context.provider->algorithms.size()) return Fail(kErrorNoMoreItems);
  const bool fits = buffer != nullptr && length >= kAlgorithmRecordSize;
  length = kAlgorithmRecordSize;
  if (buffer == nullptr) return true;
  if (!fits) return Fail(kErrorMoreData);
  const posix::AlgorithmDefinition& algorithm = context.provider->algorithms[context.nextAlgorithm++];
  std::memset(buffer, 0, kAlgorithmRecordSize);
  PutLittleEndian(buffer, algorithm.id);
  PutLittleEndian(buffer + 4, algorithm.bits);
  PutLittleEndian(buffer + 8, static_cast<uint32_t>(algorithm.name.size() + 1));
  std::memcpy(buffer + 12, algorithm.name.data(), algorithm.name.size());
  return true;
}

bool AnswerContainer(Context& context, uint8_t* buffer, uint32_t& length, bool first) {
  if (first) {
    context.containers.clear();
    context.nextContainer = 0;
    if (!posix::ListKeyContainers(context.place, context.containers)) return false;
  }
  if (context.nextContainer >= context.containers.size()) return Fail(kErrorNoMoreItems);
  if (!AnswerText(context.containers[context.nextContainer], buffer, length)) return false;
  if (buffer != nullptr) ++context.nextContainer;
  return true;
}

}  // namespace

bool AcquireProviderContext(ProviderHandle& handle, const char* container, const char* provider,
                            uint32_t type, uint32_t flags) {
  handle = 0;
  if ((flags & ~kKnownFlags) != 0) return Fail(kNteBadFlags);
  if (provider == nullptr) return Fail(kNteKeysetNotDef);  // no default provider is defined here
  std::shared_ptr<const posix::ProviderSet> definitions = posix::CurrentProviderDefinitions();
  const ProviderDefinition* found = definitions->Find(provider);
  if (found == nullptr) return Fail(kNteKeysetNotDef);
  if (type != found->type) return Fail(kNteProvTypeNoMatch);

  const bool defaultContainer = container == nullptr || *container == 0;
  const std::string name = defaultContainer ? UserName() : container;
  if (name.size() > kMaxContainerName) return Fail(kNteBadKeysetParam);
  const ContainerPlace place{found->store, (flags & kMachineKeyset) != 0};
  const Reached reached = ReachContainer(place, name, flags);
  const bool withoutTheStore = reached == Reached::kStoreFailed && defaultContainer && (flags & kDeleteKeyset) == 0;
  if (reached != Reached::kYes && !withoutTheStore) return false;
  if (flags & kDeleteKeyset) return true;

  Context* context = new Context();
  context->definitions = std::move(definitions);
  context->provider = found;
  context->providerName = provider;  // PP_NAME answers the name as it was asked for
  context->place = place;
  context->container = name;
  {
    std::lock_guard<std::mutex> hold(g_contextsLock);
    g_contexts.insert(context);
  }
  handle = reinterpret_cast<ProviderHandle>(context);
  return true;
}

bool GetProviderParameter(ProviderHandle handle, uint32_t parameter, uint8_t* buffer,
                          uint32_t& length, uint32_t flags) {
  Context* context = LiveContext(handle);
  if (context == nullptr) return Fail(kErrorInvalidHandle);
  if (context->provider->parametersFail) return Fail(kErrorInvalidParameter);
  const bool first = (flags & kFirstItem) != 0;
  switch (parameter) {
    case kParamName:
      return AnswerText(context->providerName, buffer, length);
    case kParamContainer:
      return AnswerText(context->container, buffer, length);
    case kParamEnumAlgorithms:
      if (context->provider->enumerationFails) return Fail(kErrorNoMoreItems);
      if (first) context->nextAlgorithm = 0;
      return AnswerAlgorithm(*context, buffer, length);
    case kParamEnumContainers:
      if (context->provider->enumerationFails) return Fail(kErrorNoMoreItems);
      return AnswerContainer(*context, buffer, length, first);
    default:
      return Fail(kNteBadType);
  }
}

void ReleaseProviderContext(ProviderHandle handle) {
  const uint32_t saved = LastError();
  Context* context = reinterpret_cast<Context*>(handle);
  bool live = false;
  {
    std::lock_guard<std::mutex> hold(g_contextsLock);
    live = g_contexts.erase(context) != 0;
  }
  if (live) delete context;
  SetLastError(saved);
}

}  // namespace qv::os
