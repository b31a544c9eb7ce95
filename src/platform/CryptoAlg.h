// CryptoAlg: one algorithm a provider enumerates (its ALG_ID, the bit length
// the provider reports, its name), an independent copy that outlives the
// provider context it came from.
//
// The class of an algorithm is its identifier AND 0xE000: 0x2000 signature,
// 0x4000 (message) and 0x6000 (data) encryption, 0x8000 hash, 0xA000 key
// exchange. Any other class (0, for one) is in no group.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/QuorvelObject.h"
#include "core/StringBuffer.h"

class CryptoAlg : public QuorvelObject {
 public:
  // The size of the PROV_ENUMALGS record a provider hands out, and the
  // largest name it holds (its NUL included).
  static constexpr size_t kRecordSize = 32;
  static constexpr size_t kMaxNameBytes = 20;

  CryptoAlg(uint32_t id, uint32_t bits, const char* name);

  // The algorithm of an enumeration record, read field by field from its
  // little-endian bytes: `received` is how many bytes the provider said it
  // wrote. The name runs to its first NUL, and never beyond the record's
  // name length, its 20 bytes or the bytes received. Null when fewer than
  // the 12 bytes before the name arrived.
  static CryptoAlg* FromRecord(const uint8_t* record, size_t received);

  CryptoAlg* Copy() const;

  uint32_t Id() const { return id_; }
  uint32_t NumBits() const { return bits_; }
  const StringBuffer& Name() const { return name_; }

  bool IsSignature() const { return Class() == 0x2000; }
  bool IsEncrypt() const { return Class() == 0x4000 || Class() == 0x6000; }
  bool IsHash() const { return Class() == 0x8000; }
  bool IsKeyExchange() const { return Class() == 0xA000; }

  // Whether the name equals `name` ignoring the case of A to Z.
  bool HasName(const char* name) const { return name_.EqualsIgnoreCase(name); }

 private:
  uint32_t Class() const { return id_ & 0xE000; }

  uint32_t id_;
  uint32_t bits_;
  StringBuffer name_;
};
