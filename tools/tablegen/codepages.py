"""The code pages with built-in tables: where each one's data comes from and
the adjustments that make it the library's table.

A recipe returns a Table: the code page, its records in insertion order, and
a line naming its sources for the generated file's header. SOURCES.md explains
each choice where the published sources disagree.
"""

import os

import packing
import readers
from readers import SourceError

# Bytes that no table records: the ASCII half when the ASCII flag covers it,
# and byte 0, which the converters handle themselves.
ASCII_FLAG = True
NO_ASCII_FLAG = False

# The non-spacing diacritic bytes of T.61 and ISO 6937, by the name glibc
# gives them (it maps them to private-use placeholders), with the combining
# marks the Windows converters decode them to.
COMBINING_BY_NAME = {
    'GRAVE ACCENT': 0x0300, 'ACUTE ACCENT': 0x0301, 'CIRCUMFLEX ACCENT': 0x0302,
    'TILDE': 0x0303, 'MACRON': 0x0304, 'BREVE': 0x0306, 'DOT ABOVE': 0x0307,
    'DIAERESIS': 0x0308, 'RING ABOVE': 0x030A, 'DOUBLE ACCUTE ACCENT': 0x030B,
    'CARON': 0x030C, 'CEDILLA': 0x0327, 'OGONEK': 0x0328, 'LOW LINE': 0x0332,
}


def is_private_use(unit):
    return 0xE000 <= unit <= 0xF8FF


class PackedTable:
    """What every generated table has: its code page, name and sources."""

    def __init__(self, code_page, name, source, double_byte):
        self.code_page = code_page
        self.name = name
        self.source = source
        self.double_byte = double_byte


class Table(PackedTable):
    """A full table: records sorted by unit."""

    def __init__(self, code_page, name, ascii_flag, mapping, preferred, source,
                 double_byte=False, extras=()):
        super().__init__(code_page, name, source, double_byte)
        self.ascii_flag = ascii_flag
        # The extra rows are one-way encodings the ASCII flag would hide
        # from decoding (0x20 with U+00A0, 0x5C with U+00A5): they are kept
        # whatever their code.
        kept = keep_records(mapping, ascii_flag)
        for code, unit in extras:
            if code in kept:
                raise SourceError('extra record 0x%X collides with the source' % code)
            kept[code] = unit
        self.records = order_records(kept, preferred)

    def kind(self):
        flag = 'ASCII flag' if self.ascii_flag else 'no ASCII flag'
        return '%s, %s' % ('double-byte' if self.double_byte else 'single-byte', flag)

    def record_count(self):
        return len(self.records)

    def payload(self):
        return packing.full_payload(self.ascii_flag, self.records)


def keep_records(mapping, ascii_flag):
    out = {}
    for code, unit in mapping.items():
        if code == 0 or unit == 0:
            continue
        if ascii_flag and code < 0x80:
            continue
        out[code] = unit
    return out


def order_records(mapping, preferred):
    """Sorted by unit; among codes sharing a unit the one the source's
    Unicode-to-bytes direction prefers comes first (the first entry inserted
    wins a lookup), then the others by code."""
    def key(item):
        code, unit = item
        return (unit, 0 if preferred.get(unit) == code else 1, code)
    return sorted(mapping.items(), key=key)


class Inputs:
    """Locations of the source data."""

    def __init__(self, mappings, wine_nls='/usr/share/wine/nls',
                 charmaps='/usr/share/i18n/charmaps'):
        self.mappings = mappings
        self.wine_nls = wine_nls
        self.charmaps = charmaps
        self._cache = {}

    def need(self, path):
        if not os.path.exists(path):
            raise SourceError('missing input ' + path)
        return path

    def cached(self, key, make):
        if key not in self._cache:
            self._cache[key] = make()
        return self._cache[key]

    def mapping_file(self, rel):
        path = self.need(os.path.join(self.mappings, rel))
        return self.cached(path, lambda: readers.read_mapping_text(path))

    def bestfit(self, cp):
        path = self.need(os.path.join(self.mappings, 'vendors/micsft/WindowsBestFit/bestfit%d.txt' % cp))
        return self.cached(path, lambda: readers.BestFit(path))

    def wine(self, cp):
        path = self.need(os.path.join(self.wine_nls, 'c_%03d.nls' % cp))
        return self.cached(path, lambda: readers.WineTable(path))

    def charmap(self, name):
        path = self.need(os.path.join(self.charmaps, name + '.gz'))
        return self.cached(path, lambda: readers.read_charmap(path))


def single_bytes(mapping):
    return {c: u for c, u in mapping.items() if c < 0x100}


# --- single-byte recipes -------------------------------------------------

def from_mapping_file(rel, bestfit_cp=None):
    def make(inputs):
        mapping = single_bytes(inputs.mapping_file(rel))
        preferred = inputs.bestfit(bestfit_cp).preferred if bestfit_cp else {}
        return mapping, preferred, 'shared mappings ' + rel
    return make


def iso8859(part, euro_at_80=False, drop=()):
    rel = 'iso8859/8859-%d.%s' % (part, 'txt' if part < 10 else 'TXT')

    def make(inputs):
        mapping = single_bytes(inputs.mapping_file(rel))
        notes = []
        if euro_at_80:
            mapping[0x80] = 0x20AC
            notes.append('0x80 -> U+20AC')
        for code in drop:
            del mapping[code]
        if drop:
            notes.append('no entries for ' + ', '.join('0x%02X' % c for c in drop))
        return mapping, {}, 'shared mappings %s%s' % (rel, ''.join('; ' + n for n in notes))
    return make


def from_wine(cp):
    """Wine's table, without the entries Windows' converters give bytes the
    code page leaves unassigned: the byte's own C1 control, a private-use
    unit, or U+0000 for a non-zero byte."""
    def make(inputs):
        wine = inputs.wine(cp)
        mapping = {}
        for code, unit in wine.single.items():
            if is_private_use(unit) or (0x80 <= code <= 0x9F and unit == code):
                continue
            mapping[code] = unit
        preferred = {}
        for unit in set(mapping.values()):
            code = wine.round_trip_code(unit)
            if code is not None:
                preferred[unit] = code
        return mapping, preferred, 'Wine c_%03d.nls (package libwine), unassigned placeholders dropped' % cp
    return make


def from_charmap(name, seven_bit=False):
    def make(inputs):
        mapping = {}
        for code, (unit, comment) in inputs.charmap(name).items():
            if len(code) != 1:
                continue
            if is_private_use(unit):
                mark = comment.split('<', 1)[0].replace('NON-SPACING', '').strip()
                if mark not in COMBINING_BY_NAME:
                    raise SourceError('%s: unexpected private-use unit U+%04X' % (name, unit))
                unit = COMBINING_BY_NAME[mark]
            mapping[code[0]] = unit
        if seven_bit and any(c >= 0x80 for c in mapping):
            raise SourceError('%s is not a 7-bit set' % name)
        return mapping, {}, 'glibc charmap %s (package locales)' % name
    return make


def from_iconv(name):
    def make(inputs):
        return (readers.read_iconv_single_byte(name), {},
                'glibc iconv converter %s (package libc6)' % name)
    return make


def from_icu(name):
    def make(inputs):
        mapping, preferred = readers.read_icu_single_byte(name)
        return mapping, preferred, 'ICU converter %s (package libicu72)' % name
    return make


def latin9_ebcdic(inputs):
    """IBM 924 is IBM 1047 with the eight characters that ISO 8859-15 puts in
    place of ISO 8859-1's at the same positions."""
    latin1 = single_bytes(inputs.mapping_file('iso8859/8859-1.txt'))
    latin9 = single_bytes(inputs.mapping_file('iso8859/8859-15.TXT'))
    swap = {latin1[c]: latin9[c] for c in latin1 if latin9.get(c) != latin1[c]}
    if len(swap) != 8:
        raise SourceError('expected 8 differences between ISO 8859-1 and -15')
    base, _, _ = from_charmap('IBM1047')(inputs)
    mapping = {c: swap.get(u, u) for c, u in base.items()}
    return (mapping, {}, 'glibc charmap IBM1047 (package locales) with the ISO 8859-15 '
            'replacements of shared mappings iso8859/8859-1.txt and 8859-15.TXT')


def us_ascii(inputs):
    # Only the one-way row: with the ASCII flag, 0x20 still decodes to U+0020.
    return {}, {}, 'fixed: the single record 0x20 with U+00A0'


SINGLE_BYTE = [
    # (code page, name, ASCII flag, recipe)
    (37, 'IBM EBCDIC US-Canada', NO_ASCII_FLAG, from_mapping_file('vendors/micsft/ebcdic/cp037.txt')),
    (437, 'OEM United States', ASCII_FLAG, from_mapping_file('vendors/micsft/pc/cp437.txt')),
    (500, 'IBM EBCDIC International', NO_ASCII_FLAG, from_mapping_file('vendors/micsft/ebcdic/cp500.txt')),
    (708, 'Arabic (ASMO 708)', ASCII_FLAG, from_wine(708)),
    (720, 'Arabic (DOS)', ASCII_FLAG, from_wine(720)),
    (737, 'OEM Greek', ASCII_FLAG, from_mapping_file('vendors/micsft/pc/cp737.txt')),
    (775, 'OEM Baltic', ASCII_FLAG, from_mapping_file('vendors/micsft/pc/cp775.txt')),
    (850, 'OEM Multilingual Latin 1', ASCII_FLAG, from_mapping_file('vendors/micsft/pc/cp850.txt')),
    (852, 'OEM Latin 2', ASCII_FLAG, from_mapping_file('vendors/micsft/pc/cp852.txt')),
    (855, 'OEM Cyrillic', ASCII_FLAG, from_mapping_file('vendors/micsft/pc/cp855.txt')),
    (857, 'OEM Turkish', ASCII_FLAG, from_mapping_file('vendors/micsft/pc/cp857.txt')),
    (858, 'OEM Multilingual Latin 1 + Euro', ASCII_FLAG, from_charmap('IBM858')),
    (860, 'OEM Portuguese', ASCII_FLAG, from_mapping_file('vendors/micsft/pc/cp860.txt')),
    (861, 'OEM Icelandic', ASCII_FLAG, from_mapping_file('vendors/micsft/pc/cp861.txt')),
    (862, 'OEM Hebrew', ASCII_FLAG, from_mapping_file('vendors/micsft/pc/cp862.txt')),
    (863, 'OEM French Canadian', ASCII_FLAG, from_mapping_file('vendors/micsft/pc/cp863.txt')),
    (864, 'OEM Arabic', ASCII_FLAG, from_mapping_file('vendors/micsft/pc/cp864.txt')),
    (865, 'OEM Nordic', ASCII_FLAG, from_mapping_file('vendors/micsft/pc/cp865.txt')),
    (866, 'OEM Russian', ASCII_FLAG, from_mapping_file('vendors/micsft/pc/cp866.txt')),
    (869, 'OEM Modern Greek', ASCII_FLAG, from_mapping_file('vendors/micsft/pc/cp869.txt')),
    (870, 'IBM EBCDIC Multilingual Latin 2', NO_ASCII_FLAG, from_charmap('IBM870')),
    (874, 'Thai (Windows)', ASCII_FLAG, from_mapping_file('vendors/micsft/windows/CP874.TXT', 874)),
    (875, 'IBM EBCDIC Greek Modern', NO_ASCII_FLAG, from_mapping_file('vendors/micsft/ebcdic/cp875.txt')),
    (1026, 'IBM EBCDIC Turkish (Latin 5)', NO_ASCII_FLAG, from_mapping_file('vendors/micsft/ebcdic/cp1026.txt')),
    (1047, 'IBM EBCDIC Latin 1/Open System', NO_ASCII_FLAG, from_charmap('IBM1047')),
    (1140, 'IBM EBCDIC US-Canada + Euro', NO_ASCII_FLAG, from_iconv('IBM1140')),
    (1141, 'IBM EBCDIC Germany + Euro', NO_ASCII_FLAG, from_iconv('IBM1141')),
    (1142, 'IBM EBCDIC Denmark-Norway + Euro', NO_ASCII_FLAG, from_iconv('IBM1142')),
    (1143, 'IBM EBCDIC Finland-Sweden + Euro', NO_ASCII_FLAG, from_iconv('IBM1143')),
    (1144, 'IBM EBCDIC Italy + Euro', NO_ASCII_FLAG, from_iconv('IBM1144')),
    (1145, 'IBM EBCDIC Latin America-Spain + Euro', NO_ASCII_FLAG, from_iconv('IBM1145')),
    (1146, 'IBM EBCDIC United Kingdom + Euro', NO_ASCII_FLAG, from_iconv('IBM1146')),
    (1147, 'IBM EBCDIC France + Euro', NO_ASCII_FLAG, from_iconv('IBM1147')),
    (1148, 'IBM EBCDIC International + Euro', NO_ASCII_FLAG, from_iconv('IBM1148')),
    (1149, 'IBM EBCDIC Icelandic + Euro', NO_ASCII_FLAG, from_iconv('IBM1149')),
    (1250, 'Central European (Windows)', ASCII_FLAG, from_mapping_file('vendors/micsft/windows/cp1250.txt', 1250)),
    (1251, 'Cyrillic (Windows)', ASCII_FLAG, from_mapping_file('vendors/micsft/windows/cp1251.txt', 1251)),
    (1252, 'Western European (Windows)', ASCII_FLAG, from_mapping_file('vendors/micsft/windows/cp1252.txt', 1252)),
    (1253, 'Greek (Windows)', ASCII_FLAG, from_mapping_file('vendors/micsft/windows/cp1253.txt', 1253)),
    (1254, 'Turkish (Windows)', ASCII_FLAG, from_mapping_file('vendors/micsft/windows/cp1254.txt', 1254)),
    (1255, 'Hebrew (Windows)', ASCII_FLAG, from_mapping_file('vendors/micsft/windows/cp1255.txt', 1255)),
    (1256, 'Arabic (Windows)', ASCII_FLAG, from_mapping_file('vendors/micsft/windows/cp1256.txt', 1256)),
    (1257, 'Baltic (Windows)', ASCII_FLAG, from_mapping_file('vendors/micsft/windows/cp1257.txt', 1257)),
    (1258, 'Vietnamese (Windows)', ASCII_FLAG, from_mapping_file('vendors/micsft/windows/cp1258.txt', 1258)),
    (10000, 'Mac Roman', ASCII_FLAG, from_mapping_file('vendors/micsft/mac/roman.txt')),
    (10004, 'Mac Arabic', ASCII_FLAG, from_wine(10004)),
    (10005, 'Mac Hebrew', ASCII_FLAG, from_wine(10005)),
    (10006, 'Mac Greek', ASCII_FLAG, from_mapping_file('vendors/micsft/mac/greek.txt')),
    (10007, 'Mac Cyrillic', ASCII_FLAG, from_mapping_file('vendors/micsft/mac/cyrillic.txt')),
    (10010, 'Mac Romanian', ASCII_FLAG, from_wine(10010)),
    (10017, 'Mac Ukrainian', ASCII_FLAG, from_wine(10017)),
    (10021, 'Mac Thai', NO_ASCII_FLAG, from_wine(10021)),
    (10029, 'Mac Central European', ASCII_FLAG, from_mapping_file('vendors/micsft/mac/latin2.txt')),
    (10079, 'Mac Icelandic', ASCII_FLAG, from_mapping_file('vendors/micsft/mac/iceland.txt')),
    (10081, 'Mac Turkish', ASCII_FLAG, from_mapping_file('vendors/micsft/mac/turkish.txt')),
    (10082, 'Mac Croatian', ASCII_FLAG, from_wine(10082)),
    (20105, 'IA5 IRV International Alphabet No. 5 (7-bit)', NO_ASCII_FLAG, from_charmap('ISO_646.IRV', seven_bit=True)),
    (20106, 'IA5 German (7-bit)', NO_ASCII_FLAG, from_charmap('DIN_66003', seven_bit=True)),
    (20107, 'IA5 Swedish (7-bit)', NO_ASCII_FLAG, from_charmap('SEN_850200_B', seven_bit=True)),
    (20108, 'IA5 Norwegian (7-bit)', NO_ASCII_FLAG, from_charmap('NS_4551-1', seven_bit=True)),
    (20127, 'US-ASCII (7-bit)', ASCII_FLAG, us_ascii),
    (20261, 'T.61', ASCII_FLAG, from_charmap('T.61-8BIT')),
    (20269, 'ISO 6937 Non-Spacing Accent', ASCII_FLAG, from_charmap('ISO_6937')),
    (20273, 'IBM EBCDIC Germany', NO_ASCII_FLAG, from_charmap('IBM273')),
    (20277, 'IBM EBCDIC Denmark-Norway', NO_ASCII_FLAG, from_charmap('IBM277')),
    (20278, 'IBM EBCDIC Finland-Sweden', NO_ASCII_FLAG, from_charmap('IBM278')),
    (20280, 'IBM EBCDIC Italy', NO_ASCII_FLAG, from_charmap('IBM280')),
    (20284, 'IBM EBCDIC Latin America-Spain', NO_ASCII_FLAG, from_charmap('IBM284')),
    (20285, 'IBM EBCDIC United Kingdom', NO_ASCII_FLAG, from_charmap('IBM285')),
    (20290, 'IBM EBCDIC Japanese Katakana Extended', NO_ASCII_FLAG, from_icu('ibm-290')),
    (20297, 'IBM EBCDIC France', NO_ASCII_FLAG, from_charmap('IBM297')),
    (20420, 'IBM EBCDIC Arabic', NO_ASCII_FLAG, from_charmap('IBM420')),
    (20423, 'IBM EBCDIC Greek', NO_ASCII_FLAG, from_charmap('IBM423')),
    (20424, 'IBM EBCDIC Hebrew', NO_ASCII_FLAG, from_mapping_file('vendors/misc/CP424.TXT')),
    (20838, 'IBM EBCDIC Thai', NO_ASCII_FLAG, from_icu('ibm-838')),
    (20866, 'Russian (KOI8-R)', ASCII_FLAG, from_mapping_file('vendors/misc/KOI8-R.TXT')),
    (20871, 'IBM EBCDIC Icelandic', NO_ASCII_FLAG, from_charmap('IBM871')),
    (20880, 'IBM EBCDIC Cyrillic Russian', NO_ASCII_FLAG, from_charmap('IBM880')),
    (20905, 'IBM EBCDIC Turkish', NO_ASCII_FLAG, from_charmap('IBM905')),
    (20924, 'IBM EBCDIC Latin 1/Open System + Euro', NO_ASCII_FLAG, latin9_ebcdic),
    (21025, 'IBM EBCDIC Cyrillic Serbian-Bulgarian', NO_ASCII_FLAG, from_iconv('IBM1025')),
    (21866, 'Ukrainian (KOI8-U)', ASCII_FLAG, from_mapping_file('vendors/misc/KOI8-U.TXT')),
    (28591, 'ISO 8859-1 Latin 1', ASCII_FLAG, iso8859(1, euro_at_80=True)),
    (28592, 'ISO 8859-2 Central European', ASCII_FLAG, iso8859(2, euro_at_80=True)),
    (28593, 'ISO 8859-3 Latin 3', ASCII_FLAG, iso8859(3, euro_at_80=True)),
    (28594, 'ISO 8859-4 Baltic', ASCII_FLAG, iso8859(4, euro_at_80=True)),
    (28595, 'ISO 8859-5 Cyrillic', ASCII_FLAG, iso8859(5, euro_at_80=True)),
    (28596, 'ISO 8859-6 Arabic', ASCII_FLAG, iso8859(6, euro_at_80=True)),
    (28597, 'ISO 8859-7 Greek', ASCII_FLAG, iso8859(7, euro_at_80=True, drop=(0xA4, 0xA5, 0xAA))),
    (28598, 'ISO 8859-8 Hebrew (visual)', ASCII_FLAG, iso8859(8, euro_at_80=True)),
    (28599, 'ISO 8859-9 Turkish', ASCII_FLAG, iso8859(9, euro_at_80=True)),
    (28603, 'ISO 8859-13 Estonian', ASCII_FLAG, iso8859(13)),
    (28605, 'ISO 8859-15 Latin 9', ASCII_FLAG, iso8859(15)),
    (38598, 'ISO 8859-8 Hebrew (logical)', ASCII_FLAG, iso8859(8, euro_at_80=True)),
]


def single_byte_table(inputs, code_page, name, ascii_flag, recipe):
    mapping, preferred, source = recipe(inputs)
    if any(c >= 0x100 for c in mapping):
        raise SourceError('%d: not a single-byte source' % code_page)
    extras = EXTRA_SPACE if code_page == 20127 else ()
    return Table(code_page, name, ascii_flag, mapping, preferred, source, extras=extras)


# --- double-byte recipes -------------------------------------------------

# Records every double-byte table holds besides its source's: U+00A0 encodes
# to a space, and in the two Japanese tables U+00A5 to 0x5C.
EXTRA_SPACE = [(0x20, 0x00A0)]
EXTRA_YEN = [(0x5C, 0x00A5)]


def bestfit_mapping(inputs, cp):
    bf = inputs.bestfit(cp)
    mapping = {c: u for c, u in bf.single.items() if c >= 0x80}
    mapping.update(bf.double)
    return mapping, bf.preferred


def bestfit_table(extras):
    def make(inputs, code_page, name):
        mapping, preferred = bestfit_mapping(inputs, code_page)
        return Table(code_page, name, ASCII_FLAG, mapping, preferred,
                     'shared mappings vendors/micsft/WindowsBestFit/bestfit%d.txt '
                     '(MBTABLE and DBCSTABLE; WCTABLE orders shared units)' % code_page,
                     double_byte=True, extras=extras)
    return make


def sjis_to_euc(code):
    """The EUC-JP code of a Shift_JIS code in JIS X 0208 rows 1-94 (also
    NEC's row 13 and rows 89-92), the half-width katakana behind 0x8E, or
    None for codes EUC-JP cannot hold (user-defined and IBM rows, controls)."""
    if 0xA1 <= code <= 0xDF:
        return 0x8E00 | code
    lead, trail = code >> 8, code & 0xFF
    if 0x81 <= lead <= 0x9F:
        row = (lead - 0x81) * 2 + 1
    elif 0xE0 <= lead <= 0xEF:
        row = (lead - 0xC1) * 2 + 1
    else:
        return None
    if 0x40 <= trail <= 0x7E:
        cell = trail - 0x3F
    elif 0x80 <= trail <= 0x9E:
        cell = trail - 0x40
    elif 0x9F <= trail <= 0xFC:
        row += 1
        cell = trail - 0x9E
    else:
        return None
    return ((row + 0xA0) << 8) | (cell + 0xA0)


def uhc_to_euc(code):
    """949's codes that are EUC-KR codes: both bytes in 0xA1-0xFE."""
    lead, trail = code >> 8, code & 0xFF
    return code if 0xA1 <= lead <= 0xFE and 0xA1 <= trail <= 0xFE else None


def euc_table(base_cp, convert, extras):
    def make(inputs, code_page, name):
        mapping, preferred = bestfit_mapping(inputs, base_cp)
        out = {}
        for code, unit in mapping.items():
            euc = convert(code)
            if euc is not None:
                out[euc] = unit
        out_preferred = {}
        for unit, code in preferred.items():
            euc = convert(code) if code in mapping else None
            if euc is not None:
                out_preferred[unit] = euc
        return Table(code_page, name, ASCII_FLAG, out, out_preferred,
                     'derived from shared mappings vendors/micsft/WindowsBestFit/bestfit%d.txt '
                     '(%s)' % (base_cp, convert.__doc__.split('\n')[0].strip()),
                     double_byte=True, extras=extras)
    return make


DOUBLE_BYTE = [
    (932, 'Japanese (Shift_JIS)', bestfit_table(EXTRA_SPACE + EXTRA_YEN)),
    (936, 'Chinese Simplified (GBK)', bestfit_table(EXTRA_SPACE)),
    (949, 'Korean (Unified Hangul Code)', bestfit_table(EXTRA_SPACE)),
    (950, 'Chinese Traditional (Big5)', bestfit_table(EXTRA_SPACE)),
    (1361, 'Korean (Johab)', bestfit_table(EXTRA_SPACE)),
    (51932, 'Japanese (EUC-JP)', euc_table(932, sjis_to_euc, EXTRA_SPACE + EXTRA_YEN)),
    (51949, 'Korean (EUC-KR)', euc_table(949, uhc_to_euc, EXTRA_SPACE)),
]


# --- 10001: Mac Japanese as a difference on 932 ---------------------------

EXPECTED_10001 = {
    'removals': [0x00A5, 0x2211, 0xF8F0, 0xF8F1, 0xF8F2, 0xF8F3],
    'singles': [(0xA0, 0x00A0), (0xFD, 0x00A9), (0xFE, 0x2122)],
    'doubles': 81,
}


def encoding_view(records):
    """unit -> the code a Unicode-keyed table built from `records` finds."""
    out = {}
    for code, unit in records:
        out.setdefault(unit, code)
    return out


def mac_japanese(inputs, table932):
    """Compares what 932's table encodes each unit to with what Wine's Mac
    Japanese table encodes it to (round trips only): units Mac Japanese
    lacks are removed, units it encodes elsewhere are remapped."""
    wine = inputs.wine(10001)
    ours = encoding_view(table932.records)
    removals, singles, doubles = [], [], []
    for unit in range(1, 0x10000):
        code = wine.round_trip_code(unit)
        if code is not None and unit < 0x80 and code == unit:
            continue  # the ASCII flag covers it
        mine = ours.get(unit)
        if code == mine:
            continue
        if code is None:
            removals.append(unit)
        elif code < 0x100:
            singles.append((code, unit))
        else:
            doubles.append((code, unit))
    found = {'removals': removals, 'singles': singles, 'doubles': len(doubles)}
    if found != EXPECTED_10001:
        raise SourceError('Mac Japanese derivation differs from the expected difference: %r' % found)
    return removals, singles, doubles


def apple_agreement(inputs, doubles):
    """How many of the remapped double-byte codes Apple's JAPANESE.TXT maps
    to the same unit (a cross-check reported in the generated header)."""
    apple = inputs.mapping_file('vendors/apple/JAPANESE.TXT')
    return sum(1 for code, unit in doubles if apple.get(code) == unit)


class DifferenceTable(PackedTable):
    def __init__(self, code_page, name, removals, singles, doubles, source):
        super().__init__(code_page, name, source, double_byte=True)
        self.removals = removals
        self.singles = singles
        self.doubles = doubles

    def kind(self):
        return 'difference table applied to the Unicode-keyed table of code page 932'

    def record_count(self):
        return len(self.removals) + len(self.singles) + len(self.doubles)

    def payload(self):
        return packing.difference_payload(self.removals, self.singles, self.doubles)


def all_tables(inputs):
    tables = [single_byte_table(inputs, *row) for row in SINGLE_BYTE]
    for code_page, name, make in DOUBLE_BYTE:
        tables.append(make(inputs, code_page, name))
    table932 = next(t for t in tables if t.code_page == 932)
    removals, singles, doubles = mac_japanese(inputs, table932)
    agree = apple_agreement(inputs, doubles)
    tables.append(DifferenceTable(
        10001, 'Mac Japanese', removals, singles, doubles,
        'derived: Wine c_10001.nls against the 932 table (package libwine); '
        '%d of the %d double-byte mappings also in shared mappings vendors/apple/JAPANESE.TXT'
        % (agree, len(doubles))))
    return sorted(tables, key=lambda t: t.code_page)
