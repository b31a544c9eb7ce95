// The cryptographic-provider part of the platform seam: the three CryptoAPI
// operations the provider layer uses, with CryptoAPI's arguments, flags,
// parameter numbers and error codes (left as the thread's last error,
// qv::os::LastError, after a failed call).
//
// Windows (os/win32) calls CryptAcquireContextA, CryptGetProvParam and
// CryptReleaseContext. POSIX (os/posix) answers from provider definitions:
// built-in ones that describe the providers the library names as the
// system's own providers report them, or, when the environment variable
// QUORVEL_CSP_DEFINITIONS names a file, the providers that file describes
// (its format is documented in os/posix/ProviderDefinitions.h). There, key
// containers are kept in the registry store, so that a container made with
// kNewKeyset is seen by every later context and process.
#pragma once

#include <cstdint>

#include "os/Registry.h"

namespace qv::os {

// An open provider context. Pointer-sized, as HCRYPTPROV is (ULONG_PTR): a
// 64-bit build must never narrow it. 0 is never an open context.
using ProviderHandle = uintptr_t;

// Acquisition flags.
inline constexpr uint32_t kNewKeyset = 0x8;        // CRYPT_NEWKEYSET
inline constexpr uint32_t kDeleteKeyset = 0x10;    // CRYPT_DELETEKEYSET: no context is left open
inline constexpr uint32_t kMachineKeyset = 0x20;   // CRYPT_MACHINE_KEYSET

// Parameters of GetProviderParameter, and its flag for the first item of an
// enumeration.
inline constexpr uint32_t kParamEnumAlgorithms = 1;  // PP_ENUMALGS
inline constexpr uint32_t kParamEnumContainers = 2;  // PP_ENUMCONTAINERS
inline constexpr uint32_t kParamName = 4;            // PP_NAME
inline constexpr uint32_t kParamContainer = 6;       // PP_CONTAINER
inline constexpr uint32_t kFirstItem = 1;            // CRYPT_FIRST

// The failures both backends report: kErrorInvalidHandle, kErrorMoreData
// and kErrorNoMoreItems (os/Registry.h), and these.
inline constexpr uint32_t kNteBadFlags = 0x80090009;
inline constexpr uint32_t kNteBadType = 0x8009000A;
inline constexpr uint32_t kNteExists = 0x8009000F;
inline constexpr uint32_t kNteBadKeyset = 0x80090016;      // no such key container
inline constexpr uint32_t kNteKeysetNotDef = 0x80090019;   // no such provider installed
inline constexpr uint32_t kNteProvTypeNoMatch = 0x8009001B;
inline constexpr uint32_t kNteBadKeysetParam = 0x8009001F;

// Opens a context on `provider` (matched ignoring ASCII letter case) of
// `type`, on the key container `container` (null or "" for the provider's
// default container, named after the user). Without kNewKeyset the
// container must exist; with it, it must not, and is created. With
// kMachineKeyset the machine's containers are used instead of the user's.
// With kDeleteKeyset the container is removed and no context stays open
// (`handle` is 0). True when `handle` is open and must be released. POSIX:
// the default container opens whenever its provider exists, even when the
// store of key containers cannot be read or written (then only the
// container operations fail, with the store's error).
bool AcquireProviderContext(ProviderHandle& handle, const char* container, const char* provider,
                            uint32_t type, uint32_t flags);

// Reads a parameter into `buffer`, whose size `length` gives; on success
// `length` is the size of what was written. An enumeration parameter gives
// its next item, or its first with kFirstItem; its end fails with
// kErrorNoMoreItems. A buffer too small fails with kErrorMoreData and sets
// `length` to the size needed. An algorithm item is the 32-byte PROV_ENUMALGS
// record (identifier, bit length, name length with its NUL, 20 name bytes;
// little-endian), a container item and the two names NUL-terminated text.
bool GetProviderParameter(ProviderHandle handle, uint32_t parameter, uint8_t* buffer,
                          uint32_t& length, uint32_t flags);

// Releases an open context; the thread's last error stays as it was.
void ReleaseProviderContext(ProviderHandle handle);

// ScopedProvider: owns an acquired context and releases it when the scope
// ends.
struct ProviderTraits {
  using Handle = ProviderHandle;
  static ProviderHandle Invalid() { return 0; }
  static void Close(ProviderHandle handle) { ReleaseProviderContext(handle); }
};
using ScopedProvider = ScopedHandle<ProviderTraits>;

}  // namespace qv::os
