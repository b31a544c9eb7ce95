// The table-driven code pages: conversions between UTF-16LE and the 103
// single-byte and double-byte code pages whose mappings are built into the
// library (coding/BuiltinTables.h), through process-wide tables that are
// built on first use.
//
// Each code page has two tables, one per direction, each built exactly once
// per process by the first conversion that needs it, even when many threads
// ask for it at the same time; a thread that finds a table being built waits
// for it, and no thread ever sees a table before it is complete. Built
// tables are never changed or released.
//
// Both conversions append to `out` and never clear or shorten it. They drop
// what they cannot map, go on with the rest, and then return false; nothing
// is logged.
#pragma once

#include <cstdint>

class DataBuffer;

// Code page bytes to UTF-16LE units, appended two bytes per unit.
//   - no input (null or length 0): true, nothing appended;
//   - a code page that is not a table code page: false, nothing appended;
//   - byte 0 always decodes to U+0000; with the ASCII flag (every family
//     except EBCDIC, the 7-bit national sets and 10021) bytes 0x01-0x7F are
//     themselves; other bytes (and double-byte sequences) decode through
//     the table; a byte that maps to nothing is skipped and makes the
//     result false. A lead byte whose pair is not in the table is looked up
//     on its own, so a lone final lead byte is one unmappable byte.
bool DecodeTableCodePage(uint32_t codePage, const uint8_t* bytes, uint32_t length, DataBuffer& out);

// How many of `length` bytes of a table code page DecodeTableCodePage turns
// into the same units whatever bytes follow them, so that a long text can be
// decoded in pieces cut there: `length` on a single-byte page; on a
// double-byte page, the bytes up to the first character that starts within
// the last three (where a longer key may continue past the end). 0 for a
// code page that is not a table code page.
uint32_t TableCodePageSettledLength(uint32_t codePage, const uint8_t* bytes, uint32_t length);

// UTF-16LE units (`length` counts bytes; `units` need not be aligned) to code
// page bytes, one or two per unit (lead byte first).
//   - no input: true, nothing appended;
//   - a code page that is not a table code page: false, nothing appended;
//   - an odd length drops the last byte, half a unit, and so gives false
//     (the units before it are still converted);
//   - U+0000 always encodes to one 0 byte; a unit that maps to nothing
//     (surrogates always) is dropped and makes the result false.
bool EncodeTableCodePage(uint32_t codePage, const uint8_t* units, uint32_t length, DataBuffer& out);

// Whether `codePage` is one of the table code pages.
bool IsTableCodePage(uint32_t codePage);

// The table code pages in ascending order of number: TableCodePageNumber(i)
// for i below TableCodePageCount().
uint32_t TableCodePageCount();
uint32_t TableCodePageNumber(uint32_t index);

// A short human-readable name ("Western European (Windows)", "Shift_JIS"),
// or null for a code page that is not a table code page.
const char* TableCodePageName(uint32_t codePage);
