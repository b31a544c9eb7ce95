// ClsCSP: the behaviour behind the QuorvelCSP automation class, which
// inspects the machine's cryptographic providers through CryptoSP.
//
// An object has at most one provider open: from construction the Base
// provider (opened without logging; none when it is missing), later the one
// the client names. Once one is open there is always one: a switch that
// fails keeps the old provider. It keeps the provider's name and key
// container name, four counts of its algorithms (encryption, hash, key
// exchange, signature) and two selections, private copies of one hash and
// one encryption record, chosen by Refresh after every provider change:
//
//   pass 1  the previous selections again (hash by name; encryption by name
//           and bit length), when there were any
//   pass 2  hash "SHA-1"     encryption "RC2" of 40 bits
//   pass 3  hash "MD2"       encryption "RC2"
//   pass 4  hash "MD5"       encryption "RC4"
//   pass 5  hash "MD4"       encryption "DES"
//   pass 6  -                encryption "3DES"
//
// Each pass visits the records in provider order while a selection is
// still empty, trying the hash rule first on each record; a record taken by
// one rule is not seen by the other. Names compare ignoring the case of A
// to Z. Failed provider operations are recorded in the object's log (only
// SetProviderMicrosoftEnhanced clears it); no member reports failure but
// for a name that cannot be held (beyond the library's lengths or the
// memory at hand): the name setters then answer false and change nothing,
// and the algorithm lookups find nothing.
//
// Text arrives as UTF-16 and is handed to the providers as UTF-8; results go
// back read as UTF-8, but ProviderName and Serialize as ANSI text. Provider
// and container names are ASCII in practice, which both routes keep.
#pragma once

#include <cstdint>
#include <memory>

#include "automation/Automation.h"
#include "core/ExtPtrArray.h"
#include "core/StringBuffer.h"
#include "log/ClsBase.h"
#include "objects/ClsQvStringArray.h"
#include "objects/ClsStringArray.h"
#include "platform/CryptoAlg.h"
#include "platform/CryptoSP.h"

class ClsCSP : public ClsBase {
 public:
  static constexpr const char* kEnhancedProviderName = "Microsoft Enhanced Cryptographic Provider v1.0";
  static constexpr const char* kStrongProviderName = "Microsoft Strong Cryptographic Provider";
  static constexpr const char* kRsaAesProviderName =
      "Microsoft Enhanced RSA and AES Cryptographic Provider (Prototype)";

  ClsCSP();
  ~ClsCSP() override;

  int32_t NumHashAlgorithms() const { return hashCount_; }
  int32_t NumEncryptAlgorithms() const { return encryptCount_; }
  // The open provider's type, 0 when none is open.
  int32_t ProviderType() const;

  BSTR ProviderName() const;
  bool SetProviderName(BSTR name);
  BSTR KeyContainerName() const;
  // Opens the named container on the current provider; an empty name, no
  // provider or a container that cannot be opened changes nothing.
  bool SetKeyContainerName(BSTR name);

  // The name or bit length of the index-th algorithm of the group, "" or 0
  // past the end (or for a negative index).
  BSTR GetEncryptionAlgorithm(int32_t index) const;
  int32_t GetEncryptionNumBits(int32_t index) const;
  BSTR GetHashAlgorithm(int32_t index) const;
  int32_t GetHashNumBits(int32_t index) const;

  // The selections: "" and 0 when there is none.
  BSTR EncryptAlgorithm() const;
  BSTR HashAlgorithm() const;
  int32_t EncryptNumBits() const;
  int32_t HashNumBits() const;
  int32_t EncryptAlgorithmID() const;
  int32_t HashAlgorithmID() const;

  // 1 when the provider has an algorithm of the group with the name
  // (trimmed, letter case ignored) and exactly that bit length, else 0.
  int32_t HasEncryptAlgorithm(BSTR name, int32_t numBits) const;
  int32_t HasHashAlgorithm(BSTR name, int32_t numBits) const;
  // Selects the first algorithm of the group with the name (trimmed, letter
  // case ignored) and answers its bit length; 0, selection unchanged, when
  // there is none.
  int32_t SetEncryptAlgorithm(BSTR name);
  int32_t SetHashAlgorithm(BSTR name);

  // Appends the key container names the provider lists, in its order
  // (none without a provider).
  void KeyContainerNames(ClsStringArray& out) const;
  // Those names in a new QvStringArray with its own defaults, for the
  // native build; the DLL hands them to a QvStringArray that the COM runtime
  // creates (CQuorvelCSP).
  std::unique_ptr<ClsQvStringArray> GetKeyContainerNames() const;

  // Each switches to its provider when that provider can be opened.
  void SetProviderMicrosoftBase();
  void SetProviderMicrosoftEnhanced();
  void SetProviderMicrosoftStrong();
  void SetProviderMicrosoftRsaAes();

  // "provider,container,encryption,hash,key exchange,signature", nothing
  // escaped.
  BSTR Serialize() const;

  // The log, line ends CR LF.
  BSTR LastErrorText();
  BSTR LastErrorXml();
  BSTR LastErrorHtml();

 private:
  using Group = bool (CryptoAlg::*)() const;
  using Rendering = void (ClsBase::*)(StringBuffer&, bool);

  void SetProviderName(const char* name);
  bool ProviderAvailable(const char* name);
  void SwitchIfAvailable(const char* name);
  void Refresh();
  void CopyNames();
  // The index-th algorithm of the group, as a copy the caller owns; null
  // when there is none.
  CryptoAlg* NthAlgorithm(Group group, int32_t index) const;
  bool HasAlgorithm(Group group, BSTR name, int32_t numBits) const;
  int32_t SelectAlgorithm(Group group, BSTR name, CryptoAlg*& selection);
  BSTR Render(Rendering rendering);

  int32_t encryptCount_ = 0;
  int32_t hashCount_ = 0;
  int32_t keyExchangeCount_ = 0;
  int32_t signatureCount_ = 0;
  StringBuffer providerName_;
  StringBuffer keyContainerName_;
  CryptoSP* provider_ = nullptr;
  CryptoAlg* encryptAlgorithm_ = nullptr;
  CryptoAlg* hashAlgorithm_ = nullptr;
};
