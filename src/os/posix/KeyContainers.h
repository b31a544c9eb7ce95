// KeyContainers: where the POSIX provider backend keeps its key containers.
//
// A container is a name in a store ("RSA", "DSS", or a store that a
// definitions file names), either the user's or the machine's. Containers
// hold no keys here (nothing in the library makes keys); what matters is
// that a container made by one context exists for every later one, in this
// process or another. They live in the registry store:
//   HKEY_CURRENT_USER\Software\Quorvel\Crypto\<store>   (the user's)
//   HKEY_LOCAL_MACHINE\Software\Quorvel\Crypto\<store>  (the machine's)
// one value per container, named after it (names are UTF-8, the registry
// seam's form here), so that any name (a backslash included) is one
// container.
#pragma once

#include <string>
#include <vector>

namespace qv::os::posix {

struct ContainerPlace {
  std::string store;
  bool machine = false;
};

// Each answers false when the store cannot be reached (the reason is then
// the thread's last error).
bool KeyContainerExists(const ContainerPlace& place, const std::string& name, bool& exists);
// Creates the container; `created` is false when it existed already.
bool CreateKeyContainer(const ContainerPlace& place, const std::string& name, bool& created);
// Removes the container; `removed` is false when there was none.
bool DeleteKeyContainer(const ContainerPlace& place, const std::string& name, bool& removed);
// The container names of the place, ordered as the registry orders names:
// by the simple uppercase of their UTF-16 units (posix/NameFold.h), so that
// names beyond ASCII come after the ASCII ones.
bool ListKeyContainers(const ContainerPlace& place, std::vector<std::string>& names);

}  // namespace qv::os::posix
