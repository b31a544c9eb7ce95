// The code page tables compiled into the library.
//
// Each table is a packed text (a marker character and Base64; see
// charset/PackedTable.h for the format) generated from published mapping
// data by tools/tablegen into coding/tables/, never edited by hand. Texts of
// single-byte tables are one piece; those of double-byte tables are split
// into pieces of 400 characters (the first 401, its marker included, the
// last what remains) that are joined in order, with nothing in between,
// before unpacking.
//
// There is one table per code page, except that 51936 uses the table of 936
// and that the table of 10001 is a difference table to apply to 932's.
#pragma once

#include <cstdint>

class StringBuffer;

struct BuiltinTable {
  uint32_t codePage;
  uint32_t pieceCount;
  const char* const* pieces;
};

// Every built-in table, in ascending order of code page number.
extern const BuiltinTable* const kBuiltinTables[];
extern const uint32_t kBuiltinTableCount;

// The table stored for a code page, or null when there is none.
const BuiltinTable* FindBuiltinTable(uint32_t codePage);

// Appends the table's pieces in order: the packed text, ready to unpack.
void AppendPackedText(const BuiltinTable& table, StringBuffer& out);
