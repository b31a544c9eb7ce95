#include "os/posix/KeyContainers.h"

#include <algorithm>
#include <utility>

#include "os/Os.h"
#include "os/Registry.h"
#include "os/posix/NameFold.h"

namespace qv::os::posix {

namespace {

std::string StoreKeyPath(const ContainerPlace& place) { return "Software\\Quorvel\\Crypto\\" + place.store; }

RegistryKey RootOf(const ContainerPlace& place) {
  return RegistryRootKey(place.machine ? RegistryRoot::kLocalMachine : RegistryRoot::kCurrentUser);
}

bool Failed(uint32_t error) {
  SetLastError(error);
  return false;
}

// Opens the store's key; `missing` tells a store that has no key yet (and
// so no containers) from one that cannot be reached.
bool OpenStore(const ContainerPlace& place, uint32_t access, ScopedRegistryKey& key, bool& missing) {
  const uint32_t error = OpenRegistryKey(RootOf(place), StoreKeyPath(place).c_str(), access, *key.Receive());
  missing = error == kErrorFileNotFound;
  return error == kErrorSuccess || missing || Failed(error);
}

// Whether the open store key holds the container's value.
bool HasContainer(RegistryKey key, const std::string& name, bool& exists) {
  // The type and data pointers are null because only the value's presence matters; the size is
  // ignored.
  uint32_t size = 0;
  const uint32_t error = QueryRegistryValue(key, name.c_str(), nullptr, nullptr, &size);
  exists = error == kErrorSuccess;
  return exists || error == kErrorFileNotFound || Failed(error);
}

// Sorts names as the registry orders them: by their folds (NameFold.h),
// each computed once.
void SortInRegistryOrder(std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::string>> folded;
  folded.reserve(names.size());
  for (std::string& name : names) {
    std::string fold = FoldName(name);
    folded.emplace_back(std::move(fold), std::move(name));
  }
  std::sort(folded.begin(), folded.end());
  for (size_t i = 0; i < folded.size(); ++i) names[i] = std::move(folded[i].second);
}

}  // namespace

bool KeyContainerExists(const ContainerPlace& place, const std::string& name, bool& exists) {
  exists = false;
  ScopedRegistryKey key;
  bool missing = false;
  if (!OpenStore(place, kKeyQueryValue, key, missing)) return false;
  return missing || HasContainer(key.Get(), name, exists);
}

bool CreateKeyContainer(const ContainerPlace& place, const std::string& name, bool& created) {
  created = false;
  // One transaction: two processes making the same container cannot both
  // be told they made it.
  RegistryTransaction transaction(RegistryTransaction::Kind::kWrite);
  ScopedRegistryKey key;
  uint32_t error = CreateRegistryKey(RootOf(place), StoreKeyPath(place).c_str(), kKeyQueryValue | kKeySetValue,
                                     *key.Receive());
  if (error != kErrorSuccess) return Failed(error);
  bool exists = false;
  if (!HasContainer(key.Get(), name, exists)) return false;
  if (exists) return true;
  error = SetRegistryValue(key.Get(), name.c_str(), kRegNone, nullptr, 0);
  if (error == kErrorSuccess) error = transaction.Commit();
  if (error != kErrorSuccess) return Failed(error);
  created = true;
  return true;
}

bool DeleteKeyContainer(const ContainerPlace& place, const std::string& name, bool& removed) {
  removed = false;
  ScopedRegistryKey key;
  bool missing = false;
  if (!OpenStore(place, kKeySetValue, key, missing)) return false;
  if (missing) return true;
  const uint32_t error = DeleteRegistryValue(key.Get(), name.c_str());
  removed = error == kErrorSuccess;
  return removed || error == kErrorFileNotFound || Failed(error);
}

bool ListKeyContainers(const ContainerPlace& place, std::vector<std::string>& names) {
  ScopedRegistryKey key;
  bool missing = false;
  if (!OpenStore(place, kKeyQueryValue, key, missing)) return false;
  if (missing) return true;
  std::string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
  uint32_t error = kErrorSuccess;
  for (uint32_t index = 0; (error = EnumRegistryValue(key.Get(), index, name, type, data)) == kErrorSuccess; ++index) {
    names.push_back(name);
  }
  if (error != kErrorNoMoreItems) return Failed(error);
  SortInRegistryOrder(names);
  return true;
}

}  // namespace qv::os::posix
