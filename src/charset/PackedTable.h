// The unpacker of the packed code page tables (coding/BuiltinTables.h).
//
// Packed text: one marker character, then standard Base64 (decoded by
// ContentCoding). With the marker 'x' the decoded bytes are the payload;
// with any other marker ('c' in the built-in tables) they are a compressed
// block that QuorvelBzip2 decompresses to the payload.
//
// Payload:
//   byte 0  'a': bytes 0x00-0x7F are ASCII and have no records (the table's
//           ASCII flag); anything else: every byte is looked up
//   byte 1  'd': a difference table; anything else: a full table
//   rest    records, little-endian unless said otherwise
//
// Full table: two sections of records sorted by unit, each keeping a code
// and a unit accumulator that start at 0 and to which every record adds its
// deltas (the unit wraps at 16 bits, the code at 8 bits in section 1 and at
// 16 bits in section 2):
//   1. single-byte codes: code delta (1 byte), unit delta (2 bytes);
//      a code delta of 0 ends the section
//   2. double-byte codes: code delta (2 bytes), unit delta (2 bytes);
//      a code delta of 0 ends the section. The accumulated code's high byte
//      is the lead byte.
//
// Difference table, absolute values, only applied to a Unicode-keyed table:
//   1. removals: unit (2 bytes); 0 ends the section
//   2. single-byte mappings: code (1 byte), unit (2 bytes); code 0 ends it
//   3. double-byte mappings: code (2 bytes, lead byte first), unit
//      (2 bytes); a code of 00 00 ends it
//
// Every read is checked against the payload's end: reading stops at each
// section's end mark or at the end of the payload, whichever comes first,
// and a record cut off by the end is not applied. Entries are inserted in
// record order; keys are the code bytes (lead byte first) and values the
// unit (2 bytes, little-endian) when code-keyed, the reverse when
// Unicode-keyed.
#pragma once

#include <cstdint>

class HashConvert;

// Loads the table of a packed text (NUL-terminated; null counts as empty)
// into `table`, whose bucket count is already set, in the direction UTF-16
// to code page when `unicodeKeyed`, else code page to UTF-16. A text that
// does not decode, decompress or parse leaves the table without entries.
void UnpackTable(const char* packedText, HashConvert& table, bool unicodeKeyed);

// The same for a payload already decoded: sets the ASCII flag and adds the
// entries (a difference table only in the Unicode-keyed direction; payloads
// shorter than 2 bytes change nothing).
void UnpackPayload(const uint8_t* payload, uint32_t size, HashConvert& table, bool unicodeKeyed);
