"""The packed form of a code page table, as the library's unpacker reads it.

Container text: a marker character, then standard Base64 (with "=" fill).
Marker "x": the Base64 decodes to the payload itself. Marker "c": it decodes
to a compressed block: the magic number B394A7E1 (4 bytes little-endian), the
payload length (4 bytes little-endian), then a complete bzip2 stream.

Payload: byte 0 is "a" when bytes 0x00-0x7F are ASCII and have no records,
"x" otherwise; byte 1 is "u" for a full table or "d" for a difference table.

Full table: two sections of records sorted by unit. Each section keeps a code
and a unit accumulator starting at 0, and every record adds its deltas to
them (the unit wraps at 16 bits, the code at 8 bits in section 1 and at 16
bits in section 2):
  section 1, single-byte codes: code delta (1 byte, never 0), unit delta
             (2 bytes); ends with one 0 byte;
  section 2, double-byte codes: code delta (2 bytes, never 0), unit delta
             (2 bytes); ends with two 0 bytes.

Difference table (absolute values, applied to a Unicode-keyed table):
  removals: unit (2 bytes, never 0); ends with two 0 bytes;
  single-byte mappings: code (1 byte, never 0), unit (2 bytes); ends with 0;
  double-byte mappings: code (2 bytes, lead byte first), unit (2 bytes);
             ends with two 0 bytes.
Multi-byte numbers are little-endian unless said otherwise.
"""

import base64
import bz2
import struct

MAGIC = 0xB394A7E1
FIRST_PIECE = 401
PIECE = 400


class PackError(Exception):
    pass


def full_payload(ascii_flag, records):
    """records: (code, unit) pairs in the order the unpacker must insert them
    (sorted by unit). Codes below 0x100 are single-byte."""
    singles = [(c, u) for c, u in records if c < 0x100]
    doubles = [(c, u) for c, u in records if c >= 0x100]
    out = bytearray(b'a' if ascii_flag else b'x')
    out += b'u'
    for section, code_bits, fmt in ((singles, 8, '<BH'), (doubles, 16, '<HH')):
        code_acc = unit_acc = 0
        last_unit = -1
        for code, unit in section:
            if unit < last_unit:
                raise PackError('records are not sorted by unit')
            last_unit = unit
            code_delta = (code - code_acc) % (1 << code_bits)
            if code_delta == 0:
                raise PackError('code 0x%X repeats its predecessor' % code)
            out += struct.pack(fmt, code_delta, (unit - unit_acc) & 0xFFFF)
            code_acc, unit_acc = code, unit
        out += b'\0' * (code_bits // 8)
    return bytes(out)


def difference_payload(removals, singles, doubles):
    out = bytearray(b'ad')
    for unit in removals:
        if unit == 0:
            raise PackError('unit 0 cannot be removed')
        out += struct.pack('<H', unit)
    out += b'\0\0'
    for code, unit in singles:
        if not 0 < code < 0x100:
            raise PackError('bad single-byte code 0x%X' % code)
        out += struct.pack('<BH', code, unit)
    out += b'\0'
    for code, unit in doubles:
        if not 0x100 <= code <= 0xFFFF:
            raise PackError('bad double-byte code 0x%X' % code)
        out += struct.pack('>H', code) + struct.pack('<H', unit)
    out += b'\0\0'
    return bytes(out)


def container(payload, compress):
    if not compress:
        return 'x' + base64.b64encode(payload).decode('ascii')
    block = struct.pack('<II', MAGIC, len(payload)) + bz2.compress(payload, 9)
    return 'c' + base64.b64encode(block).decode('ascii')


def pieces(text):
    """Splits a container text: 401 characters (marker included), then 400."""
    out = [text[:FIRST_PIECE]]
    rest = text[FIRST_PIECE:]
    while rest:
        out.append(rest[:PIECE])
        rest = rest[PIECE:]
    return out
