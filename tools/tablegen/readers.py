"""Readers for the published mapping data the code page tables are built from.

Every reader returns plain Python data: a dict from code (an int; a
double-byte code is lead * 256 + trail) to a UTF-16 unit, and where the source
has one, a dict from unit to the code that the source's Unicode-to-bytes
direction prefers (used to order records that share a unit).

Sources and the Debian packages that provide them are listed in SOURCES.md.
"""

import ctypes
import ctypes.util
import gzip
import re
import struct


class SourceError(Exception):
    pass


def _lines(path):
    # Some of the older vendor files end their lines with CR alone; others
    # hold a raw CR inside a comment, so CR splits only files without LF.
    with open(path, 'rb') as f:
        data = f.read()
    if b'\n' not in data:
        return data.split(b'\r')
    return [line.rstrip(b'\r') for line in data.split(b'\n')]


def read_mapping_text(path):
    """Two-column mapping files: "0xCODE <ws> 0xUNIT", '#' starts a comment.

    Rows whose second column is not a single hex value (undefined bytes,
    Apple's direction-hinted sequences) are skipped.
    """
    out = {}
    for raw in _lines(path):
        fields = raw.split(b'#', 1)[0].split()
        if len(fields) < 2 or not fields[1].startswith(b'0x'):
            continue
        if not re.fullmatch(rb'0x[0-9A-Fa-f]+', fields[1]):
            continue
        code = int(fields[0], 16)
        if code in out:
            raise SourceError('%s: code 0x%X twice' % (path, code))
        out[code] = int(fields[1], 16)
    return out


class BestFit:
    """A WindowsBestFit description: CPINFO, MBTABLE, DBCSTABLE, WCTABLE."""

    def __init__(self, path):
        self.single = {}
        self.double = {}
        self.preferred = {}
        self.default_unit = None
        section = None
        lead = None
        lead_counts = {}
        for raw in _lines(path):
            text = raw.decode('latin-1')
            fields = text.split(';', 1)[0].split()
            if not fields:
                continue
            if 'Lead Byte Range' in text:
                # The second lead byte range follows the first range's tables.
                continue
            word = fields[0].upper()
            if word == 'CPINFO':
                self.default_unit = int(fields[3], 16)
            elif word in ('MBTABLE', 'DBCSRANGE', 'WCTABLE'):
                section = word
            elif word == 'DBCSTABLE':
                section = word
                lead = int(re.search(r'LeadByte = (0x[0-9a-fA-F]+)', text).group(1), 16)
                lead_counts[lead] = int(fields[1])
            elif word == 'ENDCODEPAGE':
                break  # some files end with a DOS end-of-file byte after it
            elif word == 'CODEPAGE' or section == 'DBCSRANGE':
                continue
            else:
                a, b = int(fields[0], 16), int(fields[1], 16)
                if section == 'MBTABLE':
                    self.single[a] = b
                elif section == 'DBCSTABLE':
                    self.double[(lead << 8) | a] = b
                elif section == 'WCTABLE':
                    self.preferred[a] = b
        # A lead byte without characters is described by a one-entry table
        # holding the default character (932: 0x85, 0x86, 0xEB, 0xEC, 0xEF);
        # that entry is a placeholder, not a mapping.
        for lead, count in lead_counts.items():
            if count == 1:
                for code in [c for c in self.double if c >> 8 == lead]:
                    if self.double[code] == self.default_unit:
                        del self.double[code]


class WineTable:
    """A code page table in the NLS format that Wine ships (c_NNN.nls).

    Layout (16-bit little-endian words): a header of `size` words (code page,
    maximum character size, default characters, lead byte ranges); then the
    offset of the Unicode table, 256 words of the byte table, a glyph table
    flag (and 256 words when set), a double-byte flag followed by 256 offsets
    of the lead bytes' trail tables; then the Unicode-to-bytes table (bytes
    for single-byte pages, words otherwise).
    """

    def __init__(self, path):
        with open(path, 'rb') as f:
            data = f.read()
        words = struct.unpack('<%dH' % (len(data) // 2), data[:len(data) // 2 * 2])
        header = words[0]
        self.max_char_size = words[2]
        pos = header
        unicode_table = pos + words[pos] + 1
        self.single = {b: words[pos + 1 + b] for b in range(256)}
        pos += 257
        glyphs = words[pos]
        pos += 1 + (256 if glyphs else 0)
        self.double = {}
        self.leads = []
        if words[pos]:
            offsets = pos + 1
            for lead in range(256):
                if words[offsets + lead]:
                    self.leads.append(lead)
                    base = offsets + words[offsets + lead]
                    for trail in range(256):
                        self.double[(lead << 8) | trail] = words[base + trail]
        if self.max_char_size == 1:
            start = unicode_table * 2
            self.encode = list(data[start:start + 65536])
        else:
            self.encode = list(words[unicode_table:unicode_table + 65536])

    def decode(self, code):
        if code < 0x100:
            return None if code in self.leads else self.single[code]
        return self.double.get(code)

    def round_trip_code(self, unit):
        """The code the table encodes `unit` to, when that code decodes back."""
        code = self.encode[unit]
        return code if self.decode(code) == unit else None


def read_charmap(path):
    """A glibc charmap: returns {bytes: (unit, comment)} for single units."""
    out = {}
    escape = '\\'
    in_map = False
    opener = gzip.open if path.endswith('.gz') else open
    with opener(path, 'rt', encoding='latin-1') as f:
        for line in f:
            if line.startswith('<escape_char>'):
                escape = line.split()[1]
            elif line.startswith('CHARMAP'):
                in_map = True
            elif line.startswith('END CHARMAP'):
                break
            elif in_map and not line.startswith('%'):
                m = re.match(r'<U([0-9A-Fa-f]{4,8})>\s+((?:%sx[0-9a-fA-F]{2})+)\s*(.*)'
                             % re.escape(escape), line)
                if not m:
                    continue
                unit = int(m.group(1), 16)
                code = bytes(int(x, 16) for x in re.findall(r'x([0-9a-fA-F]{2})', m.group(2)))
                if unit <= 0xFFFF and code not in out:
                    out[code] = (unit, m.group(3).strip())
    return out


_ICONV_FAIL = ctypes.c_size_t(-1).value


def read_iconv_single_byte(name):
    """Decodes every single byte with glibc's iconv converter `name`."""
    libc = ctypes.CDLL(ctypes.util.find_library('c'), use_errno=True)
    libc.iconv_open.restype = ctypes.c_void_p
    libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    libc.iconv.restype = ctypes.c_size_t
    libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
    libc.iconv_close.argtypes = [ctypes.c_void_p]
    out = {}
    for b in range(256):
        cd = libc.iconv_open(b'UTF-16LE', name.encode())
        if cd is None or cd == _ICONV_FAIL:
            raise SourceError('glibc iconv has no converter %s' % name)
        try:
            source = ctypes.create_string_buffer(bytes([b]), 1)
            target = ctypes.create_string_buffer(16)
            src_ptr = ctypes.c_void_p(ctypes.addressof(source))
            dst_ptr = ctypes.c_void_p(ctypes.addressof(target))
            src_left = ctypes.c_size_t(1)
            dst_left = ctypes.c_size_t(16)
            result = libc.iconv(cd, ctypes.byref(src_ptr), ctypes.byref(src_left),
                                ctypes.byref(dst_ptr), ctypes.byref(dst_left))
            produced = 16 - dst_left.value
            if result != _ICONV_FAIL and src_left.value == 0 and produced == 2:
                out[b] = int.from_bytes(target.raw[:2], 'little')
        finally:
            libc.iconv_close(cd)
    return out


def _icu_function(lib, name, restype, argtypes):
    for suffix in ['_%d' % v for v in range(80, 50, -1)] + ['']:
        try:
            fn = getattr(lib, name + suffix)
        except AttributeError:
            continue
        fn.restype = restype
        fn.argtypes = argtypes
        return fn
    raise SourceError('ICU has no %s' % name)


def read_icu_single_byte(name):
    """Decodes every single byte with the ICU converter `name`, stopping on
    unmapped bytes (no substitution, no fallbacks). Returns the mapping and,
    for units several bytes decode to, the byte ICU encodes them to."""
    path = ctypes.util.find_library('icuuc')
    if not path:
        raise SourceError('libicu is not installed')
    lib = ctypes.CDLL(path)
    err_t = ctypes.POINTER(ctypes.c_int)
    open_ = _icu_function(lib, 'ucnv_open', ctypes.c_void_p, [ctypes.c_char_p, err_t])
    close = _icu_function(lib, 'ucnv_close', None, [ctypes.c_void_p])
    reset = _icu_function(lib, 'ucnv_reset', None, [ctypes.c_void_p])
    set_cb = _icu_function(lib, 'ucnv_setToUCallBack', None,
                           [ctypes.c_void_p] * 5 + [err_t])
    to_u = _icu_function(lib, 'ucnv_toUChars', ctypes.c_int,
                         [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int,
                          ctypes.c_char_p, ctypes.c_int, err_t])
    from_u = _icu_function(lib, 'ucnv_fromUChars', ctypes.c_int,
                           [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int,
                            ctypes.c_void_p, ctypes.c_int, err_t])
    stop = _icu_function(lib, 'UCNV_TO_U_CALLBACK_STOP', None, [])
    err = ctypes.c_int(0)
    conv = open_(name.encode(), ctypes.byref(err))
    if err.value > 0 or not conv:
        raise SourceError('ICU has no converter %s' % name)
    out = {}
    try:
        set_cb(conv, ctypes.cast(stop, ctypes.c_void_p), None, None, None, ctypes.byref(err))
        for b in range(256):
            reset(conv)
            err = ctypes.c_int(0)
            units = (ctypes.c_uint16 * 8)()
            n = to_u(conv, units, 8, bytes([b]), 1, ctypes.byref(err))
            if err.value <= 0 and n == 1:
                out[b] = units[0]
        preferred = {}
        for unit in set(out.values()):
            reset(conv)
            err = ctypes.c_int(0)
            target = ctypes.create_string_buffer(8)
            n = from_u(conv, target, 8, (ctypes.c_uint16 * 1)(unit), 1, ctypes.byref(err))
            if err.value <= 0 and n == 1:
                preferred[unit] = target.raw[0]
    finally:
        close(conv)
    return out, preferred
