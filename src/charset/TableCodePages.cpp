#include "charset/TableCodePages.h"

#include <algorithm>

#include "charset/TableDecoder.h"
#include "charset/TableEncoder.h"
#include "charset/TableRegistry.h"
#include "core/DataBuffer.h"
#include "core/Memory.h"

namespace {

// Makes room for the most a conversion can append, so that a large output
// is not moved again and again while it grows (appends of short runs grow a
// block 20,000 bytes at a time: quadratic for gigabytes). Never more than
// the library's block limit; the appends themselves decide what happens
// beyond it (the process stops, or the buffer gives up).
void ReserveFor(DataBuffer& out, uint64_t most) {
  const uint64_t wanted = std::min(uint64_t{out.Size()} + most, kQvMaxBlock);
  if (wanted > out.Capacity()) out.Reserve(static_cast<uint32_t>(wanted));
}

}  // namespace

bool DecodeTableCodePage(uint32_t codePage, const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  if (!bytes || length == 0) return true;
  const TableDecoder* decoder = TableRegistry::Decoder(codePage);
  if (!decoder) return false;
  ReserveFor(out, 2 * uint64_t{length});
  return decoder->Decode(bytes, length, out);
}

uint32_t TableCodePageSettledLength(uint32_t codePage, const uint8_t* bytes, uint32_t length) {
  const TableDecoder* decoder = TableRegistry::Decoder(codePage);
  return decoder ? decoder->SettledLength(bytes, length) : 0;
}

bool EncodeTableCodePage(uint32_t codePage, const uint8_t* units, uint32_t length, DataBuffer& out) {
  if (!units || length == 0) return true;
  const TableEncoder* encoder = TableRegistry::Encoder(codePage);
  if (!encoder) return false;
  const uint32_t count = length / 2;
  if (count == 0) return false;  // a single byte: half a unit
  ReserveFor(out, length);
  const bool mapped = encoder->Encode(units, count, out);
  // The dropped half unit is lost text, reported like an unmappable unit
  // (as the UTF-16 to UTF-8 route reports it).
  return mapped && length % 2 == 0;
}

bool IsTableCodePage(uint32_t codePage) { return TableRegistry::Find(codePage) != nullptr; }

uint32_t TableCodePageCount() { return TableRegistry::Count(); }

uint32_t TableCodePageNumber(uint32_t index) {
  return index < TableRegistry::Count() ? TableRegistry::At(index).codePage : 0;
}

const char* TableCodePageName(uint32_t codePage) {
  const TableCodePageInfo* info = TableRegistry::Find(codePage);
  return info ? info->name : nullptr;
}
