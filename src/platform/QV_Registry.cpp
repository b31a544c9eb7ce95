#include "platform/QV_Registry.h"

#include <cstring>

#include "core/Memory.h"
#include "platform/RegistryNames.h"

using qv::os::kNoRegistryKey;
using qv::os::RegistryKey;
using qv::os::ScopedRegistryKey;

namespace {

// What the creating calls ask for, whatever the object's access mask.
constexpr uint32_t kCreateAccess = qv::os::kKeyRead | qv::os::kKeyWrite;

void LogError(LogBase* log, const char* text) {
  if (log != nullptr) log->LogError(text);
}

void LogData(LogBase* log, const char* keyword, const char* value) {
  if (log != nullptr) log->LogData(keyword, value);
}

RegistryKey OpenBelow(RegistryKey parent, const char* name, uint32_t access) {
  RegistryKey key = kNoRegistryKey;
  return qv::os::OpenRegistryKey(parent, RegistryNames::ForSeam(name).c_str(), access, key) == qv::os::kErrorSuccess ? key : kNoRegistryKey;
}

RegistryKey CreateBelow(RegistryKey parent, const char* name) {
  RegistryKey key = kNoRegistryKey;
  return qv::os::CreateRegistryKey(parent, RegistryNames::ForSeam(name).c_str(), kCreateAccess, key) == qv::os::kErrorSuccess ? key
                                                                                             : kNoRegistryKey;
}

// Puts the access mask back however the operation ends.
class AccessScope {
 public:
  // saved_ takes the old mask in the initialiser list, before the body overwrites it through the
  // reference.
  AccessScope(uint32_t& access, uint32_t during) : access_(access), saved_(access) { access_ = during; }
  ~AccessScope() { access_ = saved_; }
  // A copy would put the saved mask back a second time, when its own scope ends.
  AccessScope(const AccessScope&) = delete;
  AccessScope& operator=(const AccessScope&) = delete;

 private:
  // Refers to the owner's member, so the scope must not outlive that object.
  uint32_t& access_;
  uint32_t saved_;
};

}  // namespace

RegistryKey QV_Registry::OpenSoftwareKey() {
  return OpenBelow(qv::os::RegistryRootKey(qv::os::RegistryRoot::kLocalMachine), "Software", access_);
}

RegistryKey QV_Registry::OpenCompanyKey(const char* company, LogBase* log) {
  ScopedRegistryKey software(OpenSoftwareKey());
  if (!software.IsValid()) {
    LogError(log, "Failed to open HKEY_LOCAL_MACHINE/Software");
    return kNoRegistryKey;
  }
  const RegistryKey key = OpenBelow(software.Get(), company, access_);
  if (key == kNoRegistryKey) {
    LogError(log, "Failed to open company key");
    LogData(log, "companyName", company);
  }
  return key;
}

RegistryKey QV_Registry::CreateCompanyKey(const char* company, LogBase* log) {
  const RegistryKey opened = OpenCompanyKey(company, log);
  if (opened != kNoRegistryKey) return opened;
  ScopedRegistryKey software(OpenSoftwareKey());
  if (!software.IsValid()) return kNoRegistryKey;
  return CreateBelow(software.Get(), company);
}

RegistryKey QV_Registry::OpenProductKey(RegistryKey companyKey, const char* product) {
  return OpenBelow(companyKey, product, access_);
}

RegistryKey QV_Registry::CreateProductKey(RegistryKey companyKey, const char* product) {
  const RegistryKey opened = OpenProductKey(companyKey, product);
  return opened != kNoRegistryKey ? opened : CreateBelow(companyKey, product);
}

RegistryKey QV_Registry::OpenAppKey(const char* company, const char* product, LogBase* log) {
  ScopedRegistryKey companyKey(OpenCompanyKey(company, log));
  if (!companyKey.IsValid()) companyKey.Reset(CreateCompanyKey(company, log));
  if (!companyKey.IsValid()) {
    LogError(log, "Failed to open or create Quorvel company registry key");
    return kNoRegistryKey;
  }
  RegistryKey productKey = OpenProductKey(companyKey.Get(), product);
  if (productKey == kNoRegistryKey) productKey = CreateProductKey(companyKey.Get(), product);
  if (productKey == kNoRegistryKey) {
    LogError(log, "Failed to open or create Quorvel product registry key");
    LogData(log, "product", product);
  }
  return productKey;
}

int QV_Registry::WriteString(RegistryKey key, const char* valueName, const char* text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  const auto count = static_cast<uint32_t>(std::strlen(text) + 1);
  return qv::os::SetRegistryValue(key, RegistryNames::ForSeam(valueName).c_str(), qv::os::kRegSz, bytes, count) == qv::os::kErrorSuccess ? 0
                                                                                                        : -1;
}

void QV_Registry::LogReadFailure(uint32_t error, const char* valueName, LogBase* log) {
  if (log == nullptr) return;
  StringBuffer text;
  text.AppendErrorText(qv::os::RegistryMessageCode(error));
  log->LogData("RegistryQueryError", text.GetText());
  log->LogData("ValueName", valueName != nullptr ? valueName : "");
}

StringBuffer* QV_Registry::Unheld(uint64_t bytes, LogBase* log) {
  if (log != nullptr) log->LogNoMemory(bytes);
  auto* text = new StringBuffer();
  text->SetGivesUpBeyondLimit();
  text->GiveUp();
  return text;
}

StringBuffer* QV_Registry::ReadString(RegistryKey key, const char* valueName, LogBase* log) {
  // The type starts as REG_SZ and is not looked at: any type is read.
  uint32_t type = qv::os::kRegSz;
  uint32_t size = 0;
  const std::string name = RegistryNames::ForSeam(valueName);
  uint32_t error = qv::os::QueryRegistryValue(key, name.c_str(), &type, nullptr, &size);
  // Read with the size just asked; a value that grew meanwhile gets one
  // more size query and one more read.
  for (int attempt = 0; error == qv::os::kErrorSuccess && size > 0; ++attempt) {
    // One byte more than the data, for the terminator added behind them.
    uint8_t* bytes = static_cast<uint8_t*>(QvTryAlloc(uint64_t{size} + 1));
    if (bytes == nullptr) return Unheld(uint64_t{size} + 1, log);
    uint32_t received = size;
    error = qv::os::QueryRegistryValue(key, name.c_str(), &type, bytes, &received);
    if (error == qv::os::kErrorSuccess) {
      StringBuffer* text = StringBuffer::NewGivingUp(uint64_t{received} + 1);
      if (text == nullptr) {
        QvFree(bytes);
        return Unheld(uint64_t{received} + 1, log);
      }
      text->AppendBytes(bytes, static_cast<int32_t>(received));
      text->SetGivesUpBeyondLimit(false);
      QvFree(bytes);
      return text;
    }
    QvFree(bytes);
    if (error != qv::os::kErrorMoreData || attempt == 1) break;
    size = 0;
    error = qv::os::QueryRegistryValue(key, name.c_str(), &type, nullptr, &size);
  }
  if (error != qv::os::kErrorSuccess) LogReadFailure(error, valueName, log);
  return nullptr;
}

bool QV_Registry::ReadAppValue(const char* company, const char* product, const char* valueName, StringBuffer& out,
                               LogBase* log) {
  AccessScope access(access_, qv::os::kKeyQueryValue);
  qv::os::RegistryTransaction transaction(qv::os::RegistryTransaction::Kind::kRead);
  ScopedRegistryKey key(OpenAppKey(company, product, log));
  if (!key.IsValid()) return false;
  StringBuffer* text = ReadString(key.Get(), valueName, log);
  key.Reset();
  // Keys made on the way are kept, whatever the value.
  transaction.Commit();
  if (text == nullptr) return false;
  if (text->HasGivenUp()) {
    out.GiveUp();
  } else {
    out.Append(text->GetText());
  }
  delete text;
  return !out.HasGivenUp();
}

bool QV_Registry::WriteAppValue(const char* company, const char* product, const char* valueName, const char* text,
                                LogBase* log) {
  qv::os::RegistryTransaction transaction(qv::os::RegistryTransaction::Kind::kWrite);
  ScopedRegistryKey key(OpenAppKey(company, product, log));
  if (!key.IsValid()) return false;
  const int written = WriteString(key.Get(), valueName, text);
  key.Reset();
  return written >= 0 && transaction.Commit() == qv::os::kErrorSuccess;
}
