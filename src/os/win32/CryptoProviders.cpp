// Win32 backend of the provider seam: CryptoAPI itself.
#include "os/CryptoProviders.h"

#include <windows.h>
#include <wincrypt.h>

namespace qv::os {

static_assert(sizeof(ProviderHandle) == sizeof(HCRYPTPROV), "a provider handle is never narrowed");

bool AcquireProviderContext(ProviderHandle& handle, const char* container, const char* provider,
                            uint32_t type, uint32_t flags) {
  HCRYPTPROV acquired = 0;
  const BOOL ok = ::CryptAcquireContextA(&acquired, container, provider, type, flags);
  // A failed call leaves zero in the caller's handle, the value CryptoSP's destructor takes as
  // nothing to release.
  handle = ok ? acquired : 0;
  return ok != FALSE;
}

bool GetProviderParameter(ProviderHandle handle, uint32_t parameter, uint8_t* buffer,
                          uint32_t& length, uint32_t flags) {
  DWORD size = length;
  const BOOL ok = ::CryptGetProvParam(handle, parameter, buffer, &size, flags);
  // Written back on failure too: when the buffer is too small, CryptoAPI reports the needed size
  // here with ERROR_MORE_DATA.
  length = size;
  return ok != FALSE;
}

void ReleaseProviderContext(ProviderHandle handle) {
  // Releasing may overwrite the thread's last error; restoring it keeps an earlier failure
  // readable after cleanup.
  const DWORD saved = ::GetLastError();
  ::CryptReleaseContext(handle, 0);
  ::SetLastError(saved);
}

}  // namespace qv::os
