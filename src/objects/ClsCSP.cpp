#include "objects/ClsCSP.h"

#include "charset/StringBufferUtf16.h"
#include "charset/XString.h"
#include "log/LogContext.h"

namespace {

// One rule of a selection pass: the name, and the bit length when it counts.
struct Rule {
  const char* name;
  // When true, the bit length is not compared and the value in bits has no effect.
  bool anyBits;
  uint32_t bits;
};

// Two rules tried side by side during one walk over the records. A null rule matches nothing.
struct Pass {
  const Rule* hash;     // null: no hash rule in this pass
  const Rule* encrypt;
};

constexpr Rule kSha1{"SHA-1", true, 0}, kMd2{"MD2", true, 0}, kMd5{"MD5", true, 0}, kMd4{"MD4", true, 0};
// RC2 has two rules: the first accepts 40 bits alone, and the second, tried a pass later, accepts
// whatever length the provider offers.
constexpr Rule kRc2Of40{"RC2", false, 40}, kRc2{"RC2", true, 0}, kRc4{"RC4", true, 0},
    kDes{"DES", true, 0}, k3Des{"3DES", true, 0};

// Passes 2 to 6; pass 1 is made from the set-aside selections.
constexpr Pass kDefaultPasses[] = {
    {&kSha1, &kRc2Of40}, {&kMd2, &kRc2}, {&kMd5, &kRc4}, {&kMd4, &kDes}, {nullptr, &k3Des},
};

bool Satisfies(const CryptoAlg& algorithm, const Rule* rule) {
  return rule != nullptr && algorithm.HasName(rule->name) &&
         (rule->anyBits || algorithm.NumBits() == rule->bits);
}

// Runs one pass over `records`: a record that a rule takes leaves the list
// and becomes that selection.
void RunPass(const Pass& pass, ExtPtrArray& records, CryptoAlg*& hash, CryptoAlg*& encrypt) {
  // The loop header has no increment because taking a record out moves the next one into position
  // i; advancing as well would skip it. For RC2 of 128 bits followed by RC2 of 40 bits, the 40-bit
  // rule passes over index 0 and takes index 1.
  for (int32_t i = 0; i < records.Count();) {
    CryptoAlg* record = static_cast<CryptoAlg*>(records.GetAt(i));
    CryptoAlg** taker = nullptr;
    // A selection that is already filled is not offered further records, so a later pass cannot
    // overwrite the pointer and lose the record it owns.
    if (hash == nullptr && record->IsHash() && Satisfies(*record, pass.hash)) {
      taker = &hash;
    } else if (encrypt == nullptr && record->IsEncrypt() && Satisfies(*record, pass.encrypt)) {
      taker = &encrypt;
    }
    if (taker == nullptr) {
      ++i;
      continue;
    }
    *taker = static_cast<CryptoAlg*>(records.RemoveAt(i));
  }
}

// UTF-16 in, UTF-8 out (null and empty alike give ""), trimmed of spaces,
// tabs, CR and LF at both ends when asked. False when the name cannot be
// held in either form: the caller fails rather than use it cut short.
bool Utf8Into(BSTR text, StringBuffer& out, bool trim = false) {
  XString converted;
  if (!converted.SetName(text)) return false;
  out.SetGivesUpBeyondLimit();
  out.SetText(converted.GetUtf8());
  if (out.HasGivenUp()) return false;
  out.SetGivesUpBeyondLimit(false);
  if (trim) out.Trim();
  return true;
}

BSTR FromUtf8(const char* text) {
  XString converted;
  converted.SetUtf8(text);
  return converted.ToBstr();
}

}  // namespace

ClsCSP::ClsCSP() {
  // Nothing of the opening reaches the object's log.
  provider_ = CryptoSP::OpenBaseDefault(nullptr);
  if (provider_ != nullptr) CopyNames();
  Refresh();
}

ClsCSP::~ClsCSP() {
  // Any of the three pointers may be null, which delete accepts.
  delete provider_;
  delete encryptAlgorithm_;
  delete hashAlgorithm_;
}

int32_t ClsCSP::ProviderType() const {
  return provider_ != nullptr ? static_cast<int32_t>(provider_->ProviderType()) : 0;
}

// Reads through provider_ without a test, so callers make sure that one is open.
void ClsCSP::CopyNames() {
  providerName_.SetBuffer(provider_->ProviderName());
  keyContainerName_.SetBuffer(provider_->ContainerName());
}

// Sets the old selections aside, counts the records, tries to find the old selections again, fills
// the gaps from the defaults and only then deletes the old records.
void ClsCSP::Refresh() {
  CryptoAlg* oldHash = hashAlgorithm_;
  CryptoAlg* oldEncrypt = encryptAlgorithm_;
  hashAlgorithm_ = nullptr;
  encryptAlgorithm_ = nullptr;
  if (provider_ != nullptr) {
    ExtPtrArray records;
    provider_->ListAlgorithms(records);
    // Counting comes before the passes, since they take records out of the list and the counts
    // would come out short.
    encryptCount_ = hashCount_ = keyExchangeCount_ = signatureCount_ = 0;
    for (int32_t i = 0; i < records.Count(); ++i) {
      const CryptoAlg* record = static_cast<const CryptoAlg*>(records.GetAt(i));
      encryptCount_ += record->IsEncrypt();
      hashCount_ += record->IsHash();
      keyExchangeCount_ += record->IsKeyExchange();
      signatureCount_ += record->IsSignature();
    }
    if (oldHash != nullptr || oldEncrypt != nullptr) {
      // These rules use the names held by the old records, so those records must stay alive until
      // the pass has run.
      const Rule hashRule{oldHash ? oldHash->Name().GetText() : "", true, 0};
      const Rule encryptRule{oldEncrypt ? oldEncrypt->Name().GetText() : "", false,
                             oldEncrypt ? oldEncrypt->NumBits() : 0};
      // A selection that did not exist gets a null rule and is left to the defaults. If the old
      // encryption was RC2 of 128 bits and the new provider has RC2 of 40 bits alone, this pass
      // finds nothing for it and the first default pass takes the 40-bit record.
      const Pass again{oldHash ? &hashRule : nullptr, oldEncrypt ? &encryptRule : nullptr};
      RunPass(again, records, hashAlgorithm_, encryptAlgorithm_);
    }
    for (const Pass& pass : kDefaultPasses) {
      if (hashAlgorithm_ != nullptr && encryptAlgorithm_ != nullptr) break;
      RunPass(pass, records, hashAlgorithm_, encryptAlgorithm_);
    }
    // Frees the records that no rule took. The selected ones have left the list and now belong to
    // the object.
    records.DeleteAll();
    CopyNames();
  }
  delete oldHash;
  delete oldEncrypt;
}

BSTR ClsCSP::ProviderName() const { return StringBufferUtf16::ToUtf16(providerName_); }

bool ClsCSP::SetProviderName(BSTR name) {
  StringBuffer utf8;
  if (!Utf8Into(name, utf8)) return false;
  SetProviderName(utf8.GetText());
  return true;
}

void ClsCSP::SetProviderName(const char* name) {
  LogContext context(Log(), "ProviderName");
  if (*name == 0) return;
  if (provider_ != nullptr && provider_->ProviderName().EqualsIgnoreCase(name)) return;
  CryptoSP* candidate = CryptoSP::OpenByName(name, &Log());
  if (candidate != nullptr) {
    Log().LogData("KeyContainer", keyContainerName_.GetText());
    CryptoSP* onContainer = CryptoSP::OpenContainer(name, keyContainerName_.GetText(), &Log());
    if (onContainer != nullptr) {
      delete candidate;
      candidate = onContainer;
    }
    delete provider_;
    provider_ = candidate;
  }
  Refresh();
  if (provider_ != nullptr) keyContainerName_.SetBuffer(provider_->ContainerName());
}

BSTR ClsCSP::KeyContainerName() const { return FromUtf8(keyContainerName_.GetText()); }

bool ClsCSP::SetKeyContainerName(BSTR name) {
  StringBuffer container;
  if (!Utf8Into(name, container)) return false;
  if (container.Length() == 0 || provider_ == nullptr) return true;
  CryptoSP* opened = CryptoSP::OpenContainer(providerName_.GetText(), container.GetText(), &Log());
  if (opened == nullptr) return true;
  delete provider_;
  provider_ = opened;
  keyContainerName_.SetBuffer(container);
  return true;
}

// Lists the provider's records afresh and counts only those of the group. With a hash record
// followed by two encryption records, index 1 of the encryption group is the third record.
CryptoAlg* ClsCSP::NthAlgorithm(Group group, int32_t index) const {
  if (provider_ == nullptr || index < 0) return nullptr;
  ExtPtrArray records;
  provider_->ListAlgorithms(records);
  CryptoAlg* found = nullptr;
  int32_t seen = 0;
  for (int32_t i = 0; i < records.Count() && found == nullptr; ++i) {
    CryptoAlg* record = static_cast<CryptoAlg*>(records.GetAt(i));
    if (!(record->*group)()) continue;
    // Removing the match from the list hands it to the caller; otherwise DeleteAll below would
    // free it.
    if (seen++ == index) found = static_cast<CryptoAlg*>(records.RemoveAt(i));
  }
  records.DeleteAll();
  return found;
}

namespace {

// Null gives "", and the two readers below give 0 for it, so an index past the end needs no test
// of its own in the callers.
BSTR NameOf(const CryptoAlg* algorithm) { return FromUtf8(algorithm ? algorithm->Name().GetText() : ""); }

int32_t BitsOf(const CryptoAlg* algorithm) {
  return algorithm ? static_cast<int32_t>(algorithm->NumBits()) : 0;
}

int32_t IdOf(const CryptoAlg* algorithm) { return algorithm ? static_cast<int32_t>(algorithm->Id()) : 0; }

// The name or bit length of an algorithm the caller received and no longer
// needs.
template <class Read>
auto ReadAndDelete(CryptoAlg* algorithm, Read read) {
  // The value is taken before the record is deleted. It is a BSTR or a number of its own and does
  // not point into the record.
  auto value = read(algorithm);
  delete algorithm;
  return value;
}

}  // namespace

BSTR ClsCSP::GetEncryptionAlgorithm(int32_t index) const {
  return ReadAndDelete(NthAlgorithm(&CryptoAlg::IsEncrypt, index), NameOf);
}

int32_t ClsCSP::GetEncryptionNumBits(int32_t index) const {
  return ReadAndDelete(NthAlgorithm(&CryptoAlg::IsEncrypt, index), BitsOf);
}

BSTR ClsCSP::GetHashAlgorithm(int32_t index) const {
  return ReadAndDelete(NthAlgorithm(&CryptoAlg::IsHash, index), NameOf);
}

int32_t ClsCSP::GetHashNumBits(int32_t index) const {
  return ReadAndDelete(NthAlgorithm(&CryptoAlg::IsHash, index), BitsOf);
}

// The six getters from here on read the stored selections and do not list the provider's
// algorithms again.
BSTR ClsCSP::EncryptAlgorithm() const { return NameOf(encryptAlgorithm_); }
BSTR ClsCSP::HashAlgorithm() const { return NameOf(hashAlgorithm_); }
int32_t ClsCSP::EncryptNumBits() const { return BitsOf(encryptAlgorithm_); }
int32_t ClsCSP::HashNumBits() const { return BitsOf(hashAlgorithm_); }
int32_t ClsCSP::EncryptAlgorithmID() const { return IdOf(encryptAlgorithm_); }
int32_t ClsCSP::HashAlgorithmID() const { return IdOf(hashAlgorithm_); }

int32_t ClsCSP::HasEncryptAlgorithm(BSTR name, int32_t numBits) const {
  return HasAlgorithm(&CryptoAlg::IsEncrypt, name, numBits);
}

int32_t ClsCSP::HasHashAlgorithm(BSTR name, int32_t numBits) const {
  return HasAlgorithm(&CryptoAlg::IsHash, name, numBits);
}

bool ClsCSP::HasAlgorithm(Group group, BSTR name, int32_t numBits) const {
  if (provider_ == nullptr) return false;
  StringBuffer trimmed;
  // A name that cannot be held names no algorithm.
  if (!Utf8Into(name, trimmed, true)) return false;
  const uint32_t bits = static_cast<uint32_t>(numBits);
  return group == &CryptoAlg::IsEncrypt ? provider_->HasEncryptAlgorithm(trimmed.GetText(), bits)
                                        : provider_->HasHashAlgorithm(trimmed.GetText(), bits);
}

int32_t ClsCSP::SetEncryptAlgorithm(BSTR name) {
  return SelectAlgorithm(&CryptoAlg::IsEncrypt, name, encryptAlgorithm_);
}

int32_t ClsCSP::SetHashAlgorithm(BSTR name) {
  return SelectAlgorithm(&CryptoAlg::IsHash, name, hashAlgorithm_);
}

int32_t ClsCSP::SelectAlgorithm(Group group, BSTR name, CryptoAlg*& selection) {
  if (provider_ == nullptr) return 0;
  StringBuffer trimmed;
  if (!Utf8Into(name, trimmed, true)) return 0;
  ExtPtrArray records;
  provider_->ListAlgorithms(records);
  int32_t bits = 0;
  for (int32_t i = 0; i < records.Count(); ++i) {
    CryptoAlg* record = static_cast<CryptoAlg*>(records.GetAt(i));
    if (!(record->*group)() || !record->HasName(trimmed.GetText())) continue;
    delete selection;
    selection = static_cast<CryptoAlg*>(records.RemoveAt(i));
    bits = static_cast<int32_t>(selection->NumBits());
    break;
  }
  records.DeleteAll();
  return bits;
}

void ClsCSP::KeyContainerNames(ClsStringArray& out) const {
  if (provider_ == nullptr) return;
  ExtPtrArray names;
  provider_->ListContainerNames(names);
  // The list holds StringBuffer objects owned by this method; their texts are passed on before
  // DeleteAll frees them.
  for (int32_t i = 0; i < names.Count(); ++i) out.AppendText(static_cast<StringBuffer*>(names.GetAt(i))->GetText());
  names.DeleteAll();
}

std::unique_ptr<ClsQvStringArray> ClsCSP::GetKeyContainerNames() const {
  ClsStringArray names;
  KeyContainerNames(names);
  return ClsQvStringArray::NewFrom(names);
}

bool ClsCSP::ProviderAvailable(const char* name) {
  if (*name == 0) return false;
  if (provider_ != nullptr && provider_->ProviderName().EqualsIgnoreCase(name)) return true;
  CryptoSP* trial = CryptoSP::OpenByName(name, &Log());
  const bool opened = trial != nullptr;
  delete trial;
  return opened;
}

void ClsCSP::SwitchIfAvailable(const char* name) {
  // The trial handle is not reused: SetProviderName opens the provider itself, or returns at once
  // when it is the current one.
  if (ProviderAvailable(name)) SetProviderName(name);
}

void ClsCSP::SetProviderMicrosoftBase() { SwitchIfAvailable(CryptoSP::kBaseProviderName); }

void ClsCSP::SetProviderMicrosoftEnhanced() {
  // Clearing comes before the context is entered; the other way round, the start of the context
  // would be removed while its end is still written on leaving.
  Log().ClearLog();
  LogContext context(Log(), "SetProviderMicrosoftEnhanced");
  if (!ProviderAvailable(kEnhancedProviderName)) {
    Log().LogError("Failed to find requested provider");
    return;
  }
  Log().LogInfo("Found requested provider");
  Log().LogData("provider", kEnhancedProviderName);
  SetProviderName(kEnhancedProviderName);
}

void ClsCSP::SetProviderMicrosoftStrong() { SwitchIfAvailable(kStrongProviderName); }

void ClsCSP::SetProviderMicrosoftRsaAes() { SwitchIfAvailable(kRsaAesProviderName); }

// Uses the stored names and the counts of the last Refresh. Provider "P" with container "K" and
// counts 3, 2, 1 and 1 gives "P,K,3,2,1,1".
BSTR ClsCSP::Serialize() const {
  StringBuffer line;
  line.AppendBuffer(providerName_);
  line.AppendChar(',');
  line.AppendBuffer(keyContainerName_);
  for (int32_t count : {encryptCount_, hashCount_, keyExchangeCount_, signatureCount_}) {
    line.AppendChar(',');
    line.AppendInt(count);
  }
  return StringBufferUtf16::ToUtf16(line);
}

BSTR ClsCSP::Render(Rendering rendering) {
  StringBuffer text;
  text.SetGivesUpBeyondLimit();
  (this->*rendering)(text, true);
  return text.HasGivenUp() ? nullptr : FromUtf8(text.GetText());
}

BSTR ClsCSP::LastErrorText() { return Render(&ClsBase::LastErrorText); }
BSTR ClsCSP::LastErrorXml() { return Render(&ClsBase::LastErrorXml); }
BSTR ClsCSP::LastErrorHtml() { return Render(&ClsBase::LastErrorHtml); }
