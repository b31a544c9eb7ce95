#include "charset/SourceMappings.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <tuple>
#include <vector>

#if !defined(_WIN32)
#include <iconv.h>
#include <unicode/ucnv.h>
#endif

namespace {

// One mapping of a source: a byte (code < 0x100) or a pair (lead << 8 |
// trail, lead never 0) and the unit it decodes to.
struct Record {
  uint32_t code;
  uint32_t unit;
};

struct Source {
  std::string missing;
  std::vector<Record> records;
  // unit -> the code the source's own Unicode-to-bytes direction gives it,
  // where the source has one.
  std::map<uint32_t, uint32_t> preferred;
};

Source Missing(const std::string& what) {
  Source s;
  s.missing = what;
  return s;
}

bool IsPrivateUse(uint32_t unit) { return unit >= 0xE000 && unit <= 0xF8FF; }

std::string MappingsDir() {
  if (const char* dir = std::getenv("QV_MAPPINGS")) return dir;
  return std::string(QV_SOURCE_DIR) + "/../shared/mappings";
}

bool ReadFile(const std::string& path, std::string& text) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
  std::fclose(f);
  return true;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// "0x41" -> 0x41; false for anything else ("0x2026+0xF87F" included).
bool Hex(const std::string& field, uint32_t& value) {
  if (field.size() < 3 || field[0] != '0' || (field[1] != 'x' && field[1] != 'X')) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(field.c_str() + 2, &end, 16);
  if (*end != '\0' || v > 0xFFFF) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

std::string Before(const std::string& line, char mark) { return line.substr(0, line.find(mark)); }

// "code<TAB>unit<TAB># name" lines; codes without a unit are undefined.
Source MappingText(const std::string& rel) {
  std::string text;
  const std::string path = MappingsDir() + "/" + rel;
  if (!ReadFile(path, text)) return Missing(path);
  Source s;
  for (const std::string& line : Lines(text)) {
    const std::vector<std::string> f = Fields(Before(line, '#'));
    uint32_t code, unit;
    if (f.size() >= 2 && Hex(f[0], code) && Hex(f[1], unit)) s.records.push_back({code, unit});
  }
  return s;
}

// A best-fit description: MBTABLE (single bytes), one DBCSTABLE per lead
// byte, WCTABLE (what each unit encodes to, best fits included).
struct BestFit {
  std::string missing;
  std::vector<Record> single;
  std::vector<Record> pairs;
  std::map<uint32_t, uint32_t> wctable;
};

BestFit ReadBestFit(uint32_t codePage) {
  BestFit bf;
  std::string text;
  const std::string path =
      MappingsDir() + "/vendors/micsft/WindowsBestFit/bestfit" + std::to_string(codePage) + ".txt";
  if (!ReadFile(path, text)) {
    bf.missing = path;
    return bf;
  }
  std::string section;
  uint32_t lead = 0;
  uint32_t defaultUnit = 0;
  std::vector<Record> table;  // the current DBCSTABLE
  auto closeTable = [&] {
    // An empty lead byte is described by a one-entry table holding the
    // default character: a placeholder, not a character.
    if (!(table.size() == 1 && table[0].unit == defaultUnit)) bf.pairs.insert(bf.pairs.end(), table.begin(), table.end());
    table.clear();
  };
  for (const std::string& line : Lines(text)) {
    const std::vector<std::string> f = Fields(Before(line, ';'));
    // The second lead byte range stands after the first range's tables.
    if (f.empty() || line.find("Lead Byte Range") != std::string::npos) continue;
    const std::string& word = f[0];
    uint32_t a, b;
    if (word == "ENDCODEPAGE") break;
    if (word == "CPINFO" && f.size() >= 4) {
      Hex(f[3], defaultUnit);
    } else if (word == "MBTABLE" || word == "DBCSRANGE" || word == "WCTABLE" || word == "DBCSTABLE") {
      closeTable();
      section = word;
      const size_t at = line.find("LeadByte = ");
      if (word == "DBCSTABLE" && at != std::string::npos) Hex(Fields(line.substr(at + 11))[0], lead);
    } else if (f.size() >= 2 && Hex(f[0], a) && Hex(f[1], b)) {
      if (section == "MBTABLE") bf.single.push_back({a, b});
      if (section == "DBCSTABLE") table.push_back({lead << 8 | a, b});
      if (section == "WCTABLE") bf.wctable[a] = b;
    }
  }
  closeTable();
  return bf;
}

// A Wine NLS code page table (16-bit little-endian words): a header whose
// first word is its length in words; then the offset (from there) of the
// Unicode table, the 256 units of the single bytes, a glyph-table flag
// (256 more words when set), a double-byte flag followed by 256 offsets of
// the lead bytes' trail tables (0: not a lead byte) and those tables; then
// what every unit encodes to (a byte per unit for single-byte pages, a word
// otherwise). Word 2 of the header is the longest character in bytes.
struct WineTable {
  std::string missing;
  uint16_t single[256] = {};
  std::map<uint32_t, uint16_t> pairs;
  std::set<uint32_t> leads;
  std::vector<uint32_t> encode;

  uint32_t Decode(uint32_t code) const {
    if (code < 0x100) return leads.count(code) ? 0 : single[code];
    auto it = pairs.find(code);
    return it == pairs.end() ? 0 : it->second;
  }
  // What the table encodes `unit` to, when that decodes back; else 0.
  uint32_t RoundTrip(uint32_t unit) const {
    const uint32_t code = encode[unit];
    return Decode(code) == unit ? code : 0;
  }
};

WineTable ReadWine(uint32_t codePage) {
  WineTable w;
  char name[32];
  std::snprintf(name, sizeof name, "/c_%03u.nls", static_cast<unsigned>(codePage));
  const std::string path = std::string("/usr/share/wine/nls") + name;
  std::string data;
  if (!ReadFile(path, data) || data.size() < 1024) {
    w.missing = path;
    return w;
  }
  auto word = [&](size_t index) -> uint32_t {
    if (2 * index + 1 >= data.size()) return 0;
    return static_cast<uint8_t>(data[2 * index]) | static_cast<uint8_t>(data[2 * index + 1]) << 8;
  };
  const bool wide = word(2) > 1;
  size_t pos = word(0);
  const size_t unicodeTable = pos + word(pos) + 1;
  for (uint32_t b = 0; b < 256; ++b) w.single[b] = static_cast<uint16_t>(word(pos + 1 + b));
  pos += 257;
  pos += 1 + (word(pos) ? 256 : 0);
  if (word(pos)) {
    const size_t offsets = pos + 1;
    for (uint32_t lead = 0; lead < 256; ++lead) {
      if (!word(offsets + lead)) continue;
      w.leads.insert(lead);
      const size_t base = offsets + word(offsets + lead);
      for (uint32_t trail = 0; trail < 256; ++trail) w.pairs[lead << 8 | trail] = static_cast<uint16_t>(word(base + trail));
    }
  }
  w.encode.resize(0x10000);
  for (uint32_t u = 0; u < 0x10000; ++u) {
    w.encode[u] = wide ? word(unicodeTable + u)
                       : static_cast<uint8_t>(2 * unicodeTable + u < data.size() ? data[2 * unicodeTable + u] : 0);
  }
  return w;
}

// Wine's single bytes less what the Windows converters give unassigned
// bytes: their own C1 control, a private-use unit, or U+0000.
Source FromWine(uint32_t codePage) {
  const WineTable w = ReadWine(codePage);
  if (!w.missing.empty()) return Missing(w.missing);
  Source s;
  for (uint32_t b = 1; b < 256; ++b) {
    const uint32_t unit = w.single[b];
    if (unit == 0 || IsPrivateUse(unit) || (b >= 0x80 && b <= 0x9F && unit == b)) continue;
    s.records.push_back({b, unit});
    if (const uint32_t code = w.RoundTrip(unit)) s.preferred[unit] = code;
  }
  return s;
}

// The non-spacing accents that glibc's T.61 and ISO 6937 charmaps give
// private-use placeholders, as the combining marks they stand for.
uint32_t CombiningMark(const std::string& comment) {
  static const std::map<std::string, uint32_t> kMarks = {
      {"GRAVE ACCENT", 0x0300}, {"ACUTE ACCENT", 0x0301}, {"CIRCUMFLEX ACCENT", 0x0302},
      {"TILDE", 0x0303},        {"MACRON", 0x0304},       {"BREVE", 0x0306},
      {"DOT ABOVE", 0x0307},    {"DIAERESIS", 0x0308},    {"RING ABOVE", 0x030A},
      {"DOUBLE ACCUTE ACCENT", 0x030B}, {"CARON", 0x030C}, {"CEDILLA", 0x0327},
      {"OGONEK", 0x0328},       {"LOW LINE", 0x0332},
  };
  const std::string prefix = "NON-SPACING ";
  if (comment.compare(0, prefix.size(), prefix) != 0) return 0;
  const std::string name = comment.substr(prefix.size(), comment.find(" <") - prefix.size());
  auto it = kMarks.find(name);
  return it == kMarks.end() ? 0 : it->second;
}

// A glibc charmap: "<Uxxxx> /xHH name" lines between CHARMAP and END
// CHARMAP; single bytes only.
Source FromCharmap(const std::string& name) {
#if defined(_WIN32)
  return Missing("glibc charmap " + name + " (read natively)");
#else
  const std::string path = "/usr/share/i18n/charmaps/" + name + ".gz";
  std::string text;
  if (!ReadFile(path, text)) return Missing(path);
  text.clear();
  FILE* pipe = popen(("gzip -dc " + path).c_str(), "r");
  if (!pipe) return Missing("gzip");
  char block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) text.append(block, n);
  pclose(pipe);
  Source s;
  bool inMap = false;
  for (const std::string& line : Lines(text)) {
    if (line == "CHARMAP") inMap = true;
    if (line == "END CHARMAP") break;
    const std::vector<std::string> f = Fields(line);
    if (!inMap || f.size() < 2 || f[0].size() != 7 || f[0][1] != 'U' || f[1].size() != 4) continue;
    uint32_t unit = static_cast<uint32_t>(std::strtoul(f[0].substr(2, 4).c_str(), nullptr, 16));
    const uint32_t code = static_cast<uint32_t>(std::strtoul(f[1].substr(2).c_str(), nullptr, 16));
    if (IsPrivateUse(unit)) {
      const size_t at = line.find(f[1]) + f[1].size();
      unit = CombiningMark(line.substr(line.find_first_not_of(" \t", at)));
      if (unit == 0) return Missing(name + ": an unexpected private-use unit");
    }
    s.records.push_back({code, unit});
  }
  return s;
#endif
}

// Every single byte through glibc's iconv converter `name`.
Source FromIconv(const std::string& name) {
#if defined(_WIN32)
  return Missing("glibc iconv " + name + " (read natively)");
#else
  iconv_t cd = iconv_open("UTF-16LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return Missing("iconv converter " + name);
  Source s;
  for (uint32_t b = 1; b < 256; ++b) {
    char in = static_cast<char>(b);
    char out[8];
    char* inp = &in;
    char* outp = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) && outp - out == 2) {
      s.records.push_back({b, static_cast<uint8_t>(out[0]) | static_cast<uint32_t>(static_cast<uint8_t>(out[1])) << 8});
    }
  }
  iconv_close(cd);
  return s;
#endif
}

// Every single byte through ICU's converter `name` without fallbacks, and
// what ICU encodes each of those units to.
Source FromIcu(const std::string& name) {
#if defined(_WIN32)
  return Missing("ICU converter " + name + " (read natively)");
#else
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status)) return Missing("ICU converter " + name);
  ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  Source s;
  for (uint32_t b = 1; b < 256; ++b) {
    const char in = static_cast<char>(b);
    UChar out[4];
    status = U_ZERO_ERROR;
    ucnv_reset(cnv);
    if (ucnv_toUChars(cnv, out, 4, &in, 1, &status) == 1 && U_SUCCESS(status)) s.records.push_back({b, out[0]});
  }
  for (const Record& r : s.records) {
    const UChar unit = static_cast<UChar>(r.unit);
    char out[8];
    status = U_ZERO_ERROR;
    ucnv_reset(cnv);
    if (ucnv_fromUChars(cnv, out, 8, &unit, 1, &status) == 1 && U_SUCCESS(status)) {
      s.preferred[r.unit] = static_cast<uint8_t>(out[0]);
    }
  }
  ucnv_close(cnv);
  return s;
#endif
}

Source SingleBytes(Source s) {
  std::vector<Record> kept;
  for (const Record& r : s.records) {
    if (r.code < 0x100) kept.push_back(r);
  }
  s.records = kept;
  return s;
}

// A plain Windows table, shared units ordered by the best-fit WCTABLE.
Source WindowsText(const std::string& rel, uint32_t codePage) {
  Source s = MappingText(rel);
  const BestFit bf = ReadBestFit(codePage);
  if (!bf.missing.empty()) return Missing(bf.missing);
  s.preferred = bf.wctable;
  return s;
}

Source FromBestFit(uint32_t codePage) {
  const BestFit bf = ReadBestFit(codePage);
  if (!bf.missing.empty()) return Missing(bf.missing);
  Source s;
  for (const Record& r : bf.single) {
    if (r.code >= 0x80) s.records.push_back(r);
  }
  s.records.insert(s.records.end(), bf.pairs.begin(), bf.pairs.end());
  s.preferred = bf.wctable;
  return s;
}

Source Iso8859(int part, bool euroAt80) {
  const std::string rel = "iso8859/8859-" + std::to_string(part) + (part < 10 ? ".txt" : ".TXT");
  Source s = MappingText(rel);
  if (euroAt80) s.records.push_back({0x80, 0x20AC});
  return s;
}

// IBM 924: IBM 1047 with the eight characters that ISO 8859-15 has in place
// of ISO 8859-1's, at the same bytes.
Source Latin9Ebcdic() {
  Source base = FromCharmap("IBM1047");
  const Source latin1 = MappingText("iso8859/8859-1.txt");
  const Source latin9 = MappingText("iso8859/8859-15.TXT");
  if (!base.missing.empty() || !latin1.missing.empty() || !latin9.missing.empty()) {
    return Missing(base.missing + latin1.missing + latin9.missing);
  }
  std::map<uint32_t, uint32_t> byCode;
  for (const Record& r : latin9.records) byCode[r.code] = r.unit;
  std::map<uint32_t, uint32_t> replace;
  for (const Record& r : latin1.records) {
    if (byCode.count(r.code) && byCode[r.code] != r.unit) replace[r.unit] = byCode[r.code];
  }
  for (Record& r : base.records) {
    if (replace.count(r.unit)) r.unit = replace[r.unit];
  }
  return base;
}

// The EUC-JP code of a Shift_JIS code: rows 1-94 (lead bytes 81-9F and
// E0-EF) as row and cell plus 0xA0, half-width katakana behind 0x8E; 0 for
// codes EUC-JP does not have.
uint32_t ShiftJisToEuc(uint32_t code) {
  if (code >= 0xA1 && code <= 0xDF) return 0x8E00 | code;
  const uint32_t lead = code >> 8;
  const uint32_t trail = code & 0xFF;
  uint32_t row;
  if (lead >= 0x81 && lead <= 0x9F) {
    row = 2 * (lead - 0x81) + 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    row = 2 * (lead - 0xE0) + 63;
  } else {
    return 0;
  }
  uint32_t cell;
  if (trail >= 0x40 && trail <= 0x7E) {
    cell = trail - 0x3F;
  } else if (trail >= 0x80 && trail <= 0x9E) {
    cell = trail - 0x40;
  } else if (trail >= 0x9F && trail <= 0xFC) {
    row += 1;
    cell = trail - 0x9E;
  } else {
    return 0;
  }
  return (row + 0xA0) << 8 | (cell + 0xA0);
}

uint32_t UhcToEuc(uint32_t code) {
  const uint32_t lead = code >> 8;
  const uint32_t trail = code & 0xFF;
  return lead >= 0xA1 && lead <= 0xFE && trail >= 0xA1 && trail <= 0xFE ? code : 0;
}

Source Derived(Source base, uint32_t (*convert)(uint32_t)) {
  Source s;
  s.missing = base.missing;
  std::map<uint32_t, uint32_t> converted;
  for (const Record& r : base.records) {
    if (const uint32_t code = convert(r.code)) {
      s.records.push_back({code, r.unit});
      converted[r.code] = code;
    }
  }
  for (const auto& [unit, code] : base.preferred) {
    if (converted.count(code)) s.preferred[unit] = converted[code];
  }
  return s;
}

Source SourceOf(uint32_t codePage) {
  const std::string ms = "vendors/micsft/";
  switch (codePage) {
    case 37: return MappingText(ms + "ebcdic/cp037.txt");
    case 500: return MappingText(ms + "ebcdic/cp500.txt");
    case 875: return MappingText(ms + "ebcdic/cp875.txt");
    case 1026: return MappingText(ms + "ebcdic/cp1026.txt");
    case 437: case 737: case 775: case 850: case 852: case 855: case 857: case 860: case 861: case 862:
    case 863: case 864: case 865: case 866: case 869:
      return MappingText(ms + "pc/cp" + std::to_string(codePage) + ".txt");
    case 874: return WindowsText(ms + "windows/CP874.TXT", 874);
    case 1250: case 1251: case 1252: case 1253: case 1254: case 1255: case 1256: case 1257: case 1258:
      return WindowsText(ms + "windows/cp" + std::to_string(codePage) + ".txt", codePage);
    case 10000: return MappingText(ms + "mac/roman.txt");
    case 10006: return MappingText(ms + "mac/greek.txt");
    case 10007: return MappingText(ms + "mac/cyrillic.txt");
    case 10029: return MappingText(ms + "mac/latin2.txt");
    case 10079: return MappingText(ms + "mac/iceland.txt");
    case 10081: return MappingText(ms + "mac/turkish.txt");
    case 708: case 720: case 10004: case 10005: case 10010: case 10017: case 10021: case 10082:
      return FromWine(codePage);
    case 858: return FromCharmap("IBM858");
    case 870: return FromCharmap("IBM870");
    case 1047: return FromCharmap("IBM1047");
    case 20273: case 20277: case 20278: case 20280: case 20284: case 20285: case 20297: case 20420:
    case 20423: case 20871: case 20880: case 20905:
      return FromCharmap("IBM" + std::to_string(codePage - 20000));
    case 20105: return FromCharmap("ISO_646.IRV");
    case 20106: return FromCharmap("DIN_66003");
    case 20107: return FromCharmap("SEN_850200_B");
    case 20108: return FromCharmap("NS_4551-1");
    case 20261: return FromCharmap("T.61-8BIT");
    case 20269: return FromCharmap("ISO_6937");
    case 1140: case 1141: case 1142: case 1143: case 1144: case 1145: case 1146: case 1147: case 1148:
    case 1149:
      return FromIconv("IBM" + std::to_string(codePage));
    case 21025: return FromIconv("IBM1025");
    case 20290: return FromIcu("ibm-290");
    case 20838: return FromIcu("ibm-838");
    case 20424: return MappingText("vendors/misc/CP424.TXT");
    case 20866: return MappingText("vendors/misc/KOI8-R.TXT");
    case 21866: return MappingText("vendors/misc/KOI8-U.TXT");
    case 20924: return Latin9Ebcdic();
    case 20127: return Source{};
    case 28603: return Iso8859(13, false);
    case 28605: return Iso8859(15, false);
    case 38598: return Iso8859(8, true);
    case 932: case 936: case 949: case 950: case 1361: return FromBestFit(codePage);
    case 51936: return FromBestFit(936);
    case 51932: return Derived(FromBestFit(932), ShiftJisToEuc);
    case 51949: return Derived(FromBestFit(949), UhcToEuc);
    default: break;
  }
  if (codePage >= 28591 && codePage <= 28599) {
    Source s = Iso8859(static_cast<int>(codePage - 28590), true);
    if (codePage == 28597) {
      std::vector<Record> kept;
      for (const Record& r : s.records) {
        if (r.code != 0xA4 && r.code != 0xA5 && r.code != 0xAA) kept.push_back(r);
      }
      s.records = kept;
    }
    return s;
  }
  return Missing("no source known for code page " + std::to_string(codePage));
}

bool HasAsciiFlag(uint32_t codePage) {
  static const std::set<uint32_t> kWithout = {
      37,    500,   870,   875,   1026,  1047,  1140,  1141,  1142,  1143,  1144,  1145,
      1146,  1147,  1148,  1149,  20273, 20277, 20278, 20280, 20284, 20285, 20290, 20297,
      20420, 20423, 20424, 20838, 20871, 20880, 20905, 20924, 21025, 10021, 20105, 20106,
      20107, 20108};
  return kWithout.count(codePage) == 0;
}

bool IsDoubleByte(uint32_t codePage) {
  static const std::set<uint32_t> kDouble = {932, 936, 949, 950, 1361, 51932, 51936, 51949, 10001};
  return kDouble.count(codePage) != 0;
}

// The table a source gives: no byte 0 and no U+0000, nothing below 0x80 on
// an ASCII page; each unit encodes to the code the source prefers for it,
// else to the lowest code that decodes to it.
ExpectedTable Finish(uint32_t codePage, const Source& s) {
  ExpectedTable t;
  t.missing = s.missing;
  t.asciiFlag = HasAsciiFlag(codePage);
  std::map<uint32_t, uint32_t> unitOf;  // a later record for a code replaces an earlier one
  for (const Record& r : s.records) {
    if (r.code == 0 || r.unit == 0 || (t.asciiFlag && r.code < 0x80)) continue;
    unitOf[r.code] = r.unit;
  }
  std::map<uint32_t, std::set<uint32_t>> codesOf;
  for (const auto& [code, unit] : unitOf) {
    (code < 0x100 ? t.singles : t.pairs)[code] = static_cast<uint16_t>(unit);
    codesOf[unit].insert(code);
  }
  for (const auto& [unit, codes] : codesOf) {
    auto preferred = s.preferred.find(unit);
    const bool usePreferred = preferred != s.preferred.end() && codes.count(preferred->second);
    t.encode[unit] = usePreferred ? preferred->second : *codes.begin();
  }
  // One-way rows: U+00A0 encodes to a space on 20127 and every double-byte
  // page, U+00A5 to 0x5C on the two Japanese pages.
  if (codePage == 20127 || IsDoubleByte(codePage)) t.encode[0xA0] = 0x20;
  if (codePage == 932 || codePage == 51932) t.encode[0xA5] = 0x5C;
  return t;
}

// 10001, Mac Japanese, as 932 with what Wine's Mac Japanese table encodes
// differently (round trips only): the removals, three single bytes and 81
// pairs, each pair agreeing with Apple's JAPANESE.TXT. Decoding inverts the
// resulting encoding entries, every entry of 932 included (a unit that
// several codes decode to keys several entries); of several units for one
// code the inverted table finds the first in the encoding table's bucket
// order: by unit modulo 4919, the rows the difference added after the
// others.
ExpectedTable MacJapanese() {
  const Source base = FromBestFit(932);
  const ExpectedTable t932 = Finish(932, base);
  const WineTable wine = ReadWine(10001);
  const Source apple = MappingText("vendors/apple/JAPANESE.TXT");
  ExpectedTable t;
  t.missing = t932.missing + wine.missing + apple.missing;
  if (!t.missing.empty()) return t;
  t.asciiFlag = true;
  // unit -> codes, as the encoding table of 932 holds them.
  std::multimap<uint32_t, uint32_t> entries;
  for (const Record& r : base.records) {
    if (r.code >= 0x80 && r.unit != 0) entries.insert({r.unit, r.code});
  }
  entries.insert({0xA0, 0x20});
  entries.insert({0xA5, 0x5C});
  std::map<uint32_t, uint32_t> apples;
  for (const Record& r : apple.records) apples[r.code] = r.unit;
  std::vector<uint32_t> removed;
  std::vector<Record> changed;
  for (uint32_t unit = 1; unit < 0x10000; ++unit) {
    const uint32_t code = wine.RoundTrip(unit);
    if (unit < 0x80 && code == unit) continue;
    auto mine = t932.encode.find(unit);
    const uint32_t ours = mine == t932.encode.end() ? 0 : mine->second;
    if (code == ours) continue;
    if (code == 0) {
      removed.push_back(unit);
    } else {
      changed.push_back({code, unit});
    }
  }
  const std::vector<uint32_t> kRemovals = {0x00A5, 0x2211, 0xF8F0, 0xF8F1, 0xF8F2, 0xF8F3};
  uint32_t singles = 0;
  uint32_t agreeing = 0;
  std::set<uint32_t> added;
  for (const Record& r : changed) {
    singles += r.code < 0x100;
    agreeing += r.code >= 0x100 && apples.count(r.code) && apples[r.code] == r.unit;
    added.insert(r.unit);
  }
  if (removed != kRemovals || singles != 3 || changed.size() != 84 || agreeing != 81) {
    t.missing = "the Mac Japanese difference is not the expected one";
    return t;
  }
  for (uint32_t unit : removed) entries.erase(unit);
  for (const Record& r : changed) {
    entries.erase(r.unit);
    entries.insert({r.unit, r.code});
  }
  // The encoding table is 932's less the removed units, with the changed
  // ones in their new place.
  t.encode = t932.encode;
  for (uint32_t unit : removed) t.encode.erase(unit);
  for (const Record& r : changed) t.encode[r.unit] = r.code;
  std::map<uint32_t, std::tuple<uint32_t, bool, uint32_t>> firstOf;  // code -> (bucket, added, unit)
  for (const auto& [unit, code] : entries) {
    if (code < 0x80) continue;  // hidden by the ASCII flag
    const auto order = std::make_tuple(unit % 4919, added.count(unit) != 0, unit);
    if (!firstOf.count(code) || order < firstOf[code]) firstOf[code] = order;
  }
  for (const auto& [code, order] : firstOf) {
    (code < 0x100 ? t.singles : t.pairs)[code] = static_cast<uint16_t>(std::get<2>(order));
  }
  return t;
}

}  // namespace

ExpectedTable SourceMappings::Expected(uint32_t codePage) {
  if (codePage == 10001) return MacJapanese();
  Source s = SourceOf(codePage);
  if (!IsDoubleByte(codePage)) s = SingleBytes(s);
  return Finish(codePage, s);
}
