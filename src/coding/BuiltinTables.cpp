/*
 * Looks up a code page's compiled-in table by binary search and joins its text pieces into a
 * buffer.
 */
#include "coding/BuiltinTables.h"

#include <cstring>

#include "core/StringBuffer.h"

const BuiltinTable* FindBuiltinTable(uint32_t codePage) {
  uint32_t low = 0;
  uint32_t high = kBuiltinTableCount;
  // The code page can only lie in [low, high); both branches drop `middle`, so the range always
  // shrinks.
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    const BuiltinTable* table = kBuiltinTables[middle];
    if (table->codePage == codePage) return table;
    if (table->codePage < codePage) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return nullptr;
}

void AppendPackedText(const BuiltinTable& table, StringBuffer& out) {
  for (uint32_t i = 0; i < table.pieceCount; ++i) {
    const char* piece = table.pieces[i];
    // Each piece must end in a 0 byte, since no length is stored.
    out.AppendBytes(piece, static_cast<int32_t>(strlen(piece)));
  }
}
