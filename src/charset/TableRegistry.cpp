/*
 * Finds the row of a table code page and hands out the decoder and the encoder built from it, each
 * made on first request and then shared by later callers. A request goes through Find to a row,
 * from the row to the slot with the same index, and there runs the build once: the packed text is
 * unpacked into a HashConvert, which then goes into a TableDecoder or TableEncoder. Decoders and
 * encoders have separate slots, so asking for one direction normally does not build the other; Mac
 * Japanese decoding is the exception, as it is derived from the encoder. The slots own what they
 * hold until ReleaseTables deletes it.
 */
#include "charset/TableRegistry.h"

#include <cstring>
#include <mutex>

#include "charset/HashConvert.h"
#include "charset/PackedTable.h"
#include "charset/TableDecoder.h"
#include "charset/TableEncoder.h"
#include "charset/UnicodeLookup.h"
#include "coding/BuiltinTables.h"
#include "core/Memory.h"
#include "core/StringBuffer.h"

namespace {

// Fields: code page, name, kind, decoding and encoding bucket counts, the
// code page whose packed table is loaded.
constexpr TableCodePageInfo kCodePages[] = {
    {37, "IBM EBCDIC US-Canada", TableKind::kSingleByte, 283, 269, 37},
    {437, "OEM United States", TableKind::kSingleByte, 283, 269, 437},
    {500, "IBM EBCDIC International", TableKind::kSingleByte, 283, 269, 500},
    {708, "Arabic (ASMO 708)", TableKind::kSingleByte, 283, 269, 708},
    {720, "Arabic (DOS)", TableKind::kSingleByte, 283, 269, 720},
    {737, "OEM Greek", TableKind::kSingleByte, 283, 269, 737},
    {775, "OEM Baltic", TableKind::kSingleByte, 283, 269, 775},
    {850, "OEM Multilingual Latin 1", TableKind::kSingleByte, 283, 269, 850},
    {852, "OEM Latin 2", TableKind::kSingleByte, 283, 269, 852},
    {855, "OEM Cyrillic", TableKind::kSingleByte, 283, 269, 855},
    {857, "OEM Turkish", TableKind::kSingleByte, 283, 269, 857},
    {858, "OEM Multilingual Latin 1 + Euro", TableKind::kSingleByte, 283, 269, 858},
    {860, "OEM Portuguese", TableKind::kSingleByte, 283, 269, 860},
    {861, "OEM Icelandic", TableKind::kSingleByte, 283, 269, 861},
    {862, "OEM Hebrew", TableKind::kSingleByte, 283, 269, 862},
    {863, "OEM French Canadian", TableKind::kSingleByte, 283, 269, 863},
    {864, "OEM Arabic", TableKind::kSingleByte, 283, 269, 864},
    {865, "OEM Nordic", TableKind::kSingleByte, 283, 269, 865},
    {866, "OEM Russian", TableKind::kSingleByte, 283, 269, 866},
    {869, "OEM Modern Greek", TableKind::kSingleByte, 283, 269, 869},
    {870, "IBM EBCDIC Multilingual Latin 2", TableKind::kSingleByte, 283, 269, 870},
    {874, "Thai (Windows)", TableKind::kSingleByte, 283, 269, 874},
    {875, "IBM EBCDIC Greek Modern", TableKind::kSingleByte, 283, 269, 875},
    {932, "Japanese (Shift_JIS)", TableKind::kDoubleByte, 4919, 7669, 932},
    {936, "Chinese Simplified (GBK)", TableKind::kDoubleByte, 7649, 7649, 936},
    {949, "Korean (Unified Hangul Code)", TableKind::kDoubleByte, 7669, 7669, 949},
    {950, "Chinese Traditional (Big5)", TableKind::kDoubleByte, 7649, 7649, 950},
    {1026, "IBM EBCDIC Turkish (Latin 5)", TableKind::kSingleByte, 283, 269, 1026},
    {1047, "IBM EBCDIC Latin 1/Open System", TableKind::kSingleByte, 283, 269, 1047},
    {1140, "IBM EBCDIC US-Canada + Euro", TableKind::kSingleByte, 283, 269, 1140},
    {1141, "IBM EBCDIC Germany + Euro", TableKind::kSingleByte, 283, 269, 1141},
    {1142, "IBM EBCDIC Denmark-Norway + Euro", TableKind::kSingleByte, 283, 269, 1142},
    {1143, "IBM EBCDIC Finland-Sweden + Euro", TableKind::kSingleByte, 283, 269, 1143},
    {1144, "IBM EBCDIC Italy + Euro", TableKind::kSingleByte, 283, 269, 1144},
    {1145, "IBM EBCDIC Latin America-Spain + Euro", TableKind::kSingleByte, 283, 269, 1145},
    {1146, "IBM EBCDIC United Kingdom + Euro", TableKind::kSingleByte, 283, 269, 1146},
    {1147, "IBM EBCDIC France + Euro", TableKind::kSingleByte, 283, 269, 1147},
    {1148, "IBM EBCDIC International + Euro", TableKind::kSingleByte, 283, 269, 1148},
    {1149, "IBM EBCDIC Icelandic + Euro", TableKind::kSingleByte, 283, 269, 1149},
    {1250, "Central European (Windows)", TableKind::kSingleByte, 283, 269, 1250},
    {1251, "Cyrillic (Windows)", TableKind::kSingleByte, 283, 269, 1251},
    {1252, "Western European (Windows)", TableKind::kSingleByte, 283, 269, 1252},
    {1253, "Greek (Windows)", TableKind::kSingleByte, 283, 269, 1253},
    {1254, "Turkish (Windows)", TableKind::kSingleByte, 283, 269, 1254},
    {1255, "Hebrew (Windows)", TableKind::kSingleByte, 283, 269, 1255},
    {1256, "Arabic (Windows)", TableKind::kSingleByte, 283, 269, 1256},
    {1257, "Baltic (Windows)", TableKind::kSingleByte, 283, 269, 1257},
    {1258, "Vietnamese (Windows)", TableKind::kSingleByte, 283, 269, 1258},
    {1361, "Korean (Johab)", TableKind::kDoubleByte, 7669, 7669, 1361},
    {10000, "Mac Roman", TableKind::kSingleByte, 283, 269, 10000},
    {10001, "Mac Japanese", TableKind::kDoubleByte, 4919, 4919, 932},
    {10004, "Mac Arabic", TableKind::kSingleByte, 283, 269, 10004},
    {10005, "Mac Hebrew", TableKind::kSingleByte, 283, 269, 10005},
    {10006, "Mac Greek", TableKind::kSingleByte, 283, 269, 10006},
    {10007, "Mac Cyrillic", TableKind::kSingleByte, 283, 269, 10007},
    {10010, "Mac Romanian", TableKind::kSingleByte, 283, 269, 10010},
    {10017, "Mac Ukrainian", TableKind::kSingleByte, 283, 269, 10017},
    {10021, "Mac Thai", TableKind::kSingleByte, 283, 269, 10021},
    {10029, "Mac Central European", TableKind::kSingleByte, 283, 269, 10029},
    {10079, "Mac Icelandic", TableKind::kSingleByte, 283, 269, 10079},
    {10081, "Mac Turkish", TableKind::kSingleByte, 283, 269, 10081},
    {10082, "Mac Croatian", TableKind::kSingleByte, 283, 269, 10082},
    {20105, "IA5 IRV International Alphabet No. 5 (7-bit)", TableKind::kSingleByte, 283, 269, 20105},
    {20106, "IA5 German (7-bit)", TableKind::kSingleByte, 283, 269, 20106},
    {20107, "IA5 Swedish (7-bit)", TableKind::kSingleByte, 283, 269, 20107},
    {20108, "IA5 Norwegian (7-bit)", TableKind::kSingleByte, 283, 269, 20108},
    {20127, "US-ASCII (7-bit)", TableKind::kSingleByte, 283, 269, 20127},
    {20261, "T.61", TableKind::kSingleByte, 283, 269, 20261},
    {20269, "ISO 6937 Non-Spacing Accent", TableKind::kSingleByte, 283, 269, 20269},
    {20273, "IBM EBCDIC Germany", TableKind::kSingleByte, 283, 269, 20273},
    {20277, "IBM EBCDIC Denmark-Norway", TableKind::kSingleByte, 283, 269, 20277},
    {20278, "IBM EBCDIC Finland-Sweden", TableKind::kSingleByte, 283, 269, 20278},
    {20280, "IBM EBCDIC Italy", TableKind::kSingleByte, 283, 269, 20280},
    {20284, "IBM EBCDIC Latin America-Spain", TableKind::kSingleByte, 283, 269, 20284},
    {20285, "IBM EBCDIC United Kingdom", TableKind::kSingleByte, 283, 269, 20285},
    {20290, "IBM EBCDIC Japanese Katakana Extended", TableKind::kSingleByte, 283, 269, 20290},
    {20297, "IBM EBCDIC France", TableKind::kSingleByte, 283, 269, 20297},
    {20420, "IBM EBCDIC Arabic", TableKind::kSingleByte, 283, 269, 20420},
    {20423, "IBM EBCDIC Greek", TableKind::kSingleByte, 283, 269, 20423},
    {20424, "IBM EBCDIC Hebrew", TableKind::kSingleByte, 283, 269, 20424},
    {20838, "IBM EBCDIC Thai", TableKind::kSingleByte, 283, 269, 20838},
    {20866, "Russian (KOI8-R)", TableKind::kSingleByte, 283, 269, 20866},
    {20871, "IBM EBCDIC Icelandic", TableKind::kSingleByte, 283, 269, 20871},
    {20880, "IBM EBCDIC Cyrillic Russian", TableKind::kSingleByte, 283, 269, 20880},
    {20905, "IBM EBCDIC Turkish", TableKind::kSingleByte, 283, 269, 20905},
    {20924, "IBM EBCDIC Latin 1/Open System + Euro", TableKind::kSingleByte, 283, 269, 20924},
    {21025, "IBM EBCDIC Cyrillic Serbian-Bulgarian", TableKind::kSingleByte, 283, 269, 21025},
    {21866, "Ukrainian (KOI8-U)", TableKind::kSingleByte, 283, 269, 21866},
    {28591, "ISO 8859-1 Latin 1", TableKind::kSingleByte, 283, 269, 28591},
    {28592, "ISO 8859-2 Central European", TableKind::kSingleByte, 283, 269, 28592},
    {28593, "ISO 8859-3 Latin 3", TableKind::kSingleByte, 283, 269, 28593},
    {28594, "ISO 8859-4 Baltic", TableKind::kSingleByte, 283, 269, 28594},
    {28595, "ISO 8859-5 Cyrillic", TableKind::kSingleByte, 283, 269, 28595},
    {28596, "ISO 8859-6 Arabic", TableKind::kSingleByte, 283, 269, 28596},
    {28597, "ISO 8859-7 Greek", TableKind::kSingleByte, 283, 269, 28597},
    {28598, "ISO 8859-8 Hebrew (visual)", TableKind::kSingleByte, 283, 269, 28598},
    {28599, "ISO 8859-9 Turkish", TableKind::kSingleByte, 283, 269, 28599},
    {28603, "ISO 8859-13 Estonian", TableKind::kSingleByte, 283, 269, 28603},
    {28605, "ISO 8859-15 Latin 9", TableKind::kSingleByte, 283, 269, 28605},
    {38598, "ISO 8859-8 Hebrew (logical)", TableKind::kSingleByte, 283, 269, 38598},
    {51932, "Japanese (EUC-JP)", TableKind::kDoubleByte, 4919, 4919, 51932},
    {51936, "Chinese Simplified (EUC-CN)", TableKind::kDoubleByte, 7649, 7649, 936},
    {51949, "Korean (EUC-KR)", TableKind::kDoubleByte, 7669, 7669, 51949},
};

// Also the length of both slot arrays, so a new row gets its two slots without further edits.
constexpr uint32_t kCodePageCount = sizeof(kCodePages) / sizeof(kCodePages[0]);

// Compares each row with the one before it, at compile time through the static_assert below. Equal
// neighbours fail as well, so a code page listed twice stops the build, not just one out of order.
constexpr bool InAscendingOrder() {
  for (uint32_t i = 1; i < kCodePageCount; ++i) {
    if (kCodePages[i - 1].codePage >= kCodePages[i].codePage) return false;
  }
  return true;
}
static_assert(kCodePageCount == 103, "the library knows 103 table code pages");
static_assert(InAscendingOrder(), "Find searches the rows by bisection");

// One lazily built table. The pointer is written inside the call_once on its own flag, so a thread
// that returns from that call sees the finished table without further locking.
template <typename Table>
struct Slot {
  std::once_flag once;
  // Null until the build has returned.
  const Table* table = nullptr;
};

// Constant-initialised (once_flag and a null pointer), so no start-up code
// runs and a conversion from another static initialiser finds them ready.
Slot<TableDecoder> gDecoders[kCodePageCount];
// Both arrays run parallel to kCodePages: slot i belongs to row i. Each slot has its own flag,
// which lets the Mac Japanese decoder build its encoder while its own call_once is still running.
Slot<TableEncoder> gEncoders[kCodePageCount];

// The row must be an element of kCodePages itself, as Find returns it. The index comes from its
// address, so a copy of a row would give a meaningless one.
uint32_t IndexOf(const TableCodePageInfo& info) { return static_cast<uint32_t>(&info - kCodePages); }

// Loads the built-in packed table of `codePage` into `table`.
void Unpack(uint32_t codePage, HashConvert& table, bool unicodeKeyed) {
  const BuiltinTable* builtin = FindBuiltinTable(codePage);
  if (!builtin) return;  // leaves the table empty: every non-ASCII character unmappable
  // Summed in 64 bits, so the total cannot wrap at 32 bits before QvCheckedSize receives it.
  uint64_t length = 0;
  for (uint32_t i = 0; i < builtin->pieceCount; ++i) length += strlen(builtin->pieces[i]);
  StringBuffer text;
  text.Reserve(QvCheckedSize(length));
  AppendPackedText(*builtin, text);
  UnpackTable(text.GetText(), table, unicodeKeyed);
}

// Fills a Unicode-keyed table and passes it to the TableEncoder, whose destructor deletes it. The
// caller owns the result; here that is the slot.
const TableEncoder* BuildEncoder(const TableCodePageInfo& info) {
  auto* table = new HashConvert;
  // The row's bucket count is set while the table is still empty, ahead of the unpacking.
  table->SetBucketCount(info.encodeBuckets);
  // The packed table may be that of another page: row 51936 loads 936, and row 10001 loads 932.
  Unpack(info.packedCodePage, *table, /*unicodeKeyed=*/true);
  // Mac Japanese takes a second packed table, its own, into the same HashConvert after that of
  // 932. The order counts where both have the same key, because TableEncoder::Derive keeps the
  // entry it visits first.
  if (info.codePage == TableRegistry::kMacJapanese) Unpack(info.codePage, *table, /*unicodeKeyed=*/true);
  return new TableEncoder(table);
}

template <typename Table, typename Build>
const Table* Built(Slot<Table>& slot, const TableCodePageInfo& info, Build build) {
  // Threads that arrive during the first build wait here for it; later calls skip the lambda. If
  // the build throws, the flag stays unset and the next call tries again.
  std::call_once(slot.once, [&] { slot.table = build(info); });
  return slot.table;
}

}  // namespace

uint32_t TableRegistry::Count() { return kCodePageCount; }

// The index is not checked: it must be below Count().
const TableCodePageInfo& TableRegistry::At(uint32_t index) { return kCodePages[index]; }

// Bisects the half-open range [low, high) and returns the row in place, or null for a page not
// listed. For 949 the first middle is 51 (page 10004), so high becomes 51; the next is 25, which
// is 949. For 65001, above the last row, low climbs to 103 and the loop ends.
const TableCodePageInfo* TableRegistry::Find(uint32_t codePage) {
  uint32_t low = 0;
  uint32_t high = kCodePageCount;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (kCodePages[middle].codePage == codePage) return &kCodePages[middle];
    if (kCodePages[middle].codePage < codePage) {
      low = middle + 1;
    } else {
      // The middle row is already ruled out, and high is exclusive, so this drops it without a -
      // 1.
      high = middle;
    }
  }
  return nullptr;
}

// Builds by one of three routes: Mac Japanese by inverting its encoder's table, other double-byte
// pages from the code-keyed table directly, and single-byte pages through a UnicodeLookup. The
// caller owns the result.
const TableDecoder* TableRegistry::BuildDecoder(const TableCodePageInfo& info) {
  auto* table = new HashConvert;
  table->SetBucketCount(info.decodeBuckets);
  // This runs inside the decoder slot's call_once and may start the encoder's. That cannot
  // deadlock, as the flags differ and building an encoder never asks for a decoder; keep it so.
  if (info.codePage == TableRegistry::kMacJapanese) {
    // Of several units that encode to one code, the inversion keeps the one
    // met first in bucket order.
    Encoder(info.codePage)->Table().InvertInto(*table);
    return new TableDecoder(table);
  }
  Unpack(info.packedCodePage, *table, /*unicodeKeyed=*/false);
  // The TableDecoder takes over the table here, so it is deleted only on the single-byte route
  // below.
  if (info.kind == TableKind::kDoubleByte) return new TableDecoder(table);
  auto* lookup = new UnicodeLookup;
  lookup->FillFromHash(*table);
  // Read before the table is deleted, since the decoder receives the flag separately from the
  // lookup.
  const bool asciiFlag = table->AsciiFlag();
  delete table;
  return new TableDecoder(lookup, asciiFlag);
}

// Null for an unlisted page. Otherwise the pointer stays owned by the slot: callers must not
// delete it, and it is valid until ReleaseTables.
const TableDecoder* TableRegistry::Decoder(uint32_t codePage) {
  const TableCodePageInfo* info = Find(codePage);
  return info ? Built(gDecoders[IndexOf(*info)], *info, TableRegistry::BuildDecoder) : nullptr;
}

// For use once no conversion is running or still to come: it takes no lock, and pointers handed
// out earlier dangle afterwards. The once flags stay set, so a page built before is not built
// again. Slots never used hold null, which delete ignores, and nulling the pointers makes a second
// call harmless.
void TableRegistry::ReleaseTables() {
  for (uint32_t i = 0; i < kCodePageCount; ++i) {
    delete gDecoders[i].table;
    gDecoders[i].table = nullptr;
    delete gEncoders[i].table;
    gEncoders[i].table = nullptr;
  }
}

// Follows the same ownership rules as Decoder. BuildDecoder also calls it for Mac Japanese, so
// that encoder may exist before anyone has asked to encode.
const TableEncoder* TableRegistry::Encoder(uint32_t codePage) {
  const TableCodePageInfo* info = Find(codePage);
  return info ? Built(gEncoders[IndexOf(*info)], *info, BuildEncoder) : nullptr;
}
