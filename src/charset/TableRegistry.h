// TableRegistry: the process-wide tables of the table code pages, two per
// code page (one per direction), each built from the built-in packed tables
// (coding/BuiltinTables.h) by the first conversion that needs it.
//
//   direction    single-byte pages              double-byte pages
//   decoding     UnicodeLookup filled from a    code-keyed HashConvert
//                code-keyed HashConvert of 283
//                buckets (then destroyed)
//   encoding     Unicode-keyed HashConvert,     Unicode-keyed HashConvert
//                269 buckets
//
// with the double-byte bucket counts of the rows below. Two pages have no
// table of their own: 51936 is built from 936's, and 10001 (Mac Japanese)
// encodes with 932's table changed by 10001's difference table, and decodes
// with the inversion of that encoding table (built first when needed).
//
// Concurrency: each slot is built exactly once (std::call_once); a thread
// that finds a slot being built waits, and the slot's pointer is stored
// only when the table is complete, so no thread sees a partial table. Built
// tables are read-only and live until the process ends, or until the DLL
// that holds them is unloaded (ReleaseTables).
#pragma once

#include <cstdint>

class TableDecoder;
class TableEncoder;

enum class TableKind : uint8_t { kSingleByte, kDoubleByte };

struct TableCodePageInfo {
  uint32_t codePage;
  const char* name;
  TableKind kind;
  uint32_t decodeBuckets;  // single-byte pages: of the temporary table
  uint32_t encodeBuckets;
  uint32_t packedCodePage;  // whose built-in packed table is loaded
};

class TableRegistry {
 public:
  static constexpr uint32_t kMacJapanese = 10001;

  // The rows in ascending order of code page number.
  static uint32_t Count();
  static const TableCodePageInfo& At(uint32_t index);
  // The row of a code page, or null when it is not a table code page.
  static const TableCodePageInfo* Find(uint32_t codePage);

  // The built tables of a code page (building them first when needed), or
  // null when it is not a table code page.
  static const TableDecoder* Decoder(uint32_t codePage);
  static const TableEncoder* Encoder(uint32_t codePage);

  // A new decoding table for a row, owned by the caller: what a slot's first
  // use builds (so that the cost of a first use can be measured on its own).
  static const TableDecoder* BuildDecoder(const TableCodePageInfo& info);

  // Frees every built table: for the DLL being unloaded, whose next load
  // starts with empty slots. NOTE: a slot is built only once, so nothing
  // may convert after this call (Decoder and Encoder would answer null).
  static void ReleaseTables();
};
