// Base64 and quoted-printable, with fast paths.
//
// The rules are in ContentCoding.h. Each coder here has a fast path for the
// common case and falls back to the plain per-byte rule for everything else;
// the two always give the same bytes, which tests/coding proves against
// ReferenceCoding (bench/), the plain rendering of the same rules:
//   EncodeBase64     whole lines at a time, three bytes -> two lookups in a
//                    table of character pairs (12 bits each).
//   DecodeBase64     at a group boundary, eight (or four) alphabet characters
//                    at once; whitespace, "=", 0 bytes and characters outside
//                    the alphabet take the per-character rule.
//   Quoted-printable runs of bytes that are copied unchanged are found eight
//                    at a time and copied in one piece.
// Words are read with memcpy (no alignment assumed) and never past the
// input's end; table indexes are always unsigned bytes.
#include "coding/ContentCoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "coding/OutputArea.h"
#include "core/Memory.h"
#include "core/StringBuffer.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Inputs up to here have an exact Base64 estimate in 64 bits.
constexpr uint64_t kMaxEstimatedCount = uint64_t{1} << 60;

// Two Base64 characters for each 12-bit value.
constexpr std::array<std::array<char, 2>, 4096> kCharacterPairs = [] {
  std::array<std::array<char, 2>, 4096> pairs{};
  for (size_t v = 0; v < pairs.size(); ++v) pairs[v] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
  return pairs;
}();

// The decoding value of every byte: the alphabet's values, 127 for the other
// bytes from "+" to "z", 62 for all the rest.
constexpr std::array<uint8_t, 256> kBase64Values = [] {
  std::array<uint8_t, 256> values{};
  for (size_t c = 0; c < values.size(); ++c) values[c] = (c >= '+' && c <= 'z') ? 127 : 62;
  for (uint8_t v = 0; v < 64; ++v) values[static_cast<uint8_t>(kAlphabet[v])] = v;
  return values;
}();

// The fast path's view: alphabet values, and kNotAlphabet for any other byte.
constexpr uint8_t kNotAlphabet = 0x80;
constexpr std::array<uint8_t, 256> kAlphabetValues = [] {
  std::array<uint8_t, 256> values{};
  values.fill(kNotAlphabet);
  for (uint8_t v = 0; v < 64; ++v) values[static_cast<uint8_t>(kAlphabet[v])] = v;
  return values;
}();

// Hexadecimal digit values for the quoted-printable decoder; any other
// character counts as 0.
constexpr std::array<uint8_t, 128> kHexValues = [] {
  std::array<uint8_t, 128> values{};
  for (uint8_t d = 0; d < 10; ++d) values['0' + d] = d;
  for (uint8_t d = 0; d < 6; ++d) values['A' + d] = values['a' + d] = 10 + d;
  return values;
}();

// Bytes the quoted-printable encoder copies wherever they stand.
constexpr bool IsQpPrintable(size_t c) { return c >= 33 && c <= 126 && c != '='; }

// The quoted-printable form of each byte where it needs no context: the
// byte itself or its escape, padded to four bytes, with its length in the
// fourth; 0 there for space, tab, CR and "F", whose form depends on their
// neighbours. (The start-of-line rules are applied before this table.)
constexpr std::array<std::array<char, 4>, 256> kQpForms = [] {
  std::array<std::array<char, 4>, 256> forms{};
  for (size_t c = 0; c < forms.size(); ++c) {
    if (IsQpPrintable(c)) {
      forms[c] = {static_cast<char>(c), 0, 0, 1};
    } else {
      forms[c] = {'=', kHexDigits[c >> 4], kHexDigits[c & 15], 3};
    }
  }
  for (size_t c : {' ', '\t', '\r', 'F'}) forms[c][3] = 0;
  return forms;
}();

// ---- Words of eight bytes ---------------------------------------------------

constexpr uint64_t kEachByte = 0x0101010101010101ull;
constexpr uint64_t kHighBits = kEachByte * 0x80;

uint64_t LoadWord(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// High bit set in the first byte of `word` (in memory order) that is 0, and
// maybe in later ones; 0 when no byte is 0.
uint64_t ZeroBytes(uint64_t word) { return (word - kEachByte) & ~word & kHighBits; }

// Index, in memory order, of the first byte flagged by ZeroBytes.
size_t FirstFlagged(uint64_t flags) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<size_t>(std::countr_zero(flags)) / 8;
  } else {
    return static_cast<size_t>(std::countl_zero(flags)) / 8;
  }
}

void StoreBigEndian(uint8_t* p, uint64_t value) {
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
  std::memcpy(p, &value, sizeof value);
}

void StoreBigEndian(uint8_t* p, uint32_t value) {
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap32(value);
  std::memcpy(p, &value, sizeof value);
}

// ---- Base64 encoding --------------------------------------------------------

// Groups after which a line breaks: the counter grows by 4 a group and
// breaks once it reaches the line length, so any length up to 4 gives 1.
size_t GroupsPerLine(int32_t lineLength) {
  return lineLength <= 4 ? 1 : (static_cast<size_t>(lineLength) + 3) / 4;
}

void EncodeGroup(uint32_t bits, uint8_t* out) {
  std::memcpy(out, kCharacterPairs[bits >> 12].data(), 2);
  std::memcpy(out + 2, kCharacterPairs[bits & 0xFFF].data(), 2);
}

// Writes 4 * groups characters for 3 * groups input bytes. Pairs of groups
// are read as one word while a third group follows, so the word's two
// spare bytes are still part of the input.
void EncodeGroups(const uint8_t* in, size_t groups, uint8_t* out) {
  size_t g = 0;
  for (; g + 3 <= groups; g += 2, in += 6, out += 8) {
    uint64_t word = LoadWord(in);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    EncodeGroup(static_cast<uint32_t>(word >> 40), out);
    EncodeGroup(static_cast<uint32_t>(word >> 16) & 0xFFFFFF, out + 4);
  }
  for (; g < groups; ++g, in += 3, out += 4) EncodeGroup(uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2], out);
}

void EncodeLines(const uint8_t* in, size_t groups, size_t groupsPerLine, OutputArea& area) {
  constexpr size_t kMaxBatch = (OutputArea::kCapacity - 2) / 4;
  size_t leftInLine = groupsPerLine;
  while (groups > 0) {
    const size_t batch = std::min({groups, leftInLine, kMaxBatch});
    uint8_t* out = area.Claim(4 * batch + 2);
    EncodeGroups(in, batch, out);
    in += 3 * batch;
    groups -= batch;
    leftInLine -= batch;
    size_t written = 4 * batch;
    if (leftInLine == 0) {
      out[written++] = '\r';
      out[written++] = '\n';
      leftInLine = groupsPerLine;
    }
    area.Commit(written);
  }
}

// The padded last group of one or two bytes, if any, and the final CR LF.
void EncodeTail(const uint8_t* in, size_t rest, OutputArea& area) {
  uint8_t* out = area.Claim(6);
  size_t written = 0;
  if (rest > 0) {
    const uint8_t second = rest == 2 ? in[1] : 0;
    out[0] = kAlphabet[in[0] >> 2];
    out[1] = kAlphabet[(in[0] & 3) << 4 | second >> 4];
    out[2] = rest == 2 ? kAlphabet[(second & 15) << 2] : '=';
    out[3] = '=';
    written = 4;
  }
  out[written++] = '\r';
  out[written++] = '\n';
  area.Commit(written);
}

// ---- Base64 decoding --------------------------------------------------------

bool IsBase64Space(uint8_t c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; }

// At a group boundary: decodes eight (else four) alphabet characters at
// `in` into six (three) bytes at `out` and returns how many characters it
// took, or 0 when the first four are not all in the alphabet. The store is
// a whole word; its spare bytes lie within the block and are overwritten
// before they count.
size_t DecodeGroups(const uint8_t* in, size_t available, uint8_t* out) {
  const uint32_t a = kAlphabetValues[in[0]], b = kAlphabetValues[in[1]];
  const uint32_t c = kAlphabetValues[in[2]], d = kAlphabetValues[in[3]];
  if ((a | b | c | d) & kNotAlphabet) return 0;
  const uint32_t first = a << 18 | b << 12 | c << 6 | d;
  if (available >= 8) {
    const uint32_t e = kAlphabetValues[in[4]], f = kAlphabetValues[in[5]];
    const uint32_t g = kAlphabetValues[in[6]], h = kAlphabetValues[in[7]];
    if (!((e | f | g | h) & kNotAlphabet)) {
      const uint32_t second = e << 18 | f << 12 | g << 6 | h;
      StoreBigEndian(out, (uint64_t{first} << 24 | second) << 16);
      return 8;
    }
  }
  StoreBigEndian(out, first << 8);
  return 4;
}

// The per-character rule: the k-th accepted character (phase = k mod 4)
// goes into the output with 8-bit arithmetic. Returns the new position.
size_t CombineCharacter(uint8_t* out, size_t pos, unsigned phase, uint8_t v) {
  switch (phase) {
    case 0:
      out[pos] = static_cast<uint8_t>(v << 2);
      return pos;
    case 1:
      out[pos] |= v >> 4;
      out[pos + 1] = static_cast<uint8_t>(v << 4);
      return pos + 1;
    case 2:
      out[pos] |= v >> 2;
      out[pos + 1] = static_cast<uint8_t>(v << 6);
      return pos + 1;
    default:
      out[pos] |= v;
      return pos + 1;
  }
}

// ---- Quoted-printable encoding ----------------------------------------------

bool IsCrLfAt(const uint8_t* in, size_t n, size_t i) { return i + 1 < n && in[i] == '\r' && in[i + 1] == '\n'; }

// Whether the input holds `text` (of `length` bytes) at `i`.
bool BytesAt(const uint8_t* in, size_t n, size_t i, const char* text, size_t length) {
  return n - i >= length && std::memcmp(in + i, text, length) == 0;
}

// Bytes escaped although the general rules would copy them: "." and the "F"
// of "From " at the start of a line, and an "F" after the escape =FF that
// starts four "F" bytes (the decoder would read =FFFFFF.. as one escape).
bool MustEscape(const uint8_t* in, size_t n, size_t i, int64_t column) {
  const uint8_t c = in[i];
  if (column == 0) return c == '.' || BytesAt(in, n, i, "From ", 5);
  return c == 'F' && i > 0 && in[i - 1] == 0xFF && BytesAt(in, n, i, "FFFF", 4);
}

// Eight bytes from 32 to 126 except "=": copied unchanged, spaces included,
// since each space but the last is followed by one of them.
bool IsPrintableWord(uint64_t word) {
  const uint64_t below32 = (word - kEachByte * 32) & ~word;
  return ((word | below32 | ZeroBytes(word ^ (kEachByte * 0x7F)) | ZeroBytes(word ^ (kEachByte * '='))) &
          kHighBits) == 0;
}

uint8_t* PutText(uint8_t* out, const char* text, size_t length) {
  std::memcpy(out, text, length);
  return out + length;
}

uint8_t* PutEscape(uint8_t* out, uint8_t c) {
  out[0] = '=';
  out[1] = kHexDigits[c >> 4];
  out[2] = kHexDigits[c & 15];
  return out + 3;
}

// The general rules for the byte at `i` (a CR LF pair is taken whole).
size_t EncodeQpByRules(const uint8_t* in, size_t n, size_t i, int64_t& column, uint8_t*& out) {
  const uint8_t c = in[i];
  if (!MustEscape(in, n, i, column)) {
    const bool copied =
        IsQpPrintable(c) || ((c == ' ' || c == '\t') && i + 1 < n && !IsCrLfAt(in, n, i + 1));
    if (copied) {
      *out++ = c;
      column += 1;
      return i + 1;
    }
    if (IsCrLfAt(in, n, i)) {
      out = PutText(out, "\r\n", 2);
      column = 0;
      return i + 2;
    }
  }
  out = PutEscape(out, c);
  column += 3;
  return i + 1;
}

// Encodes what starts at `i` (one byte, a CR LF pair, or eight bytes that
// are copied and stay within the line) and returns the next position. The
// start-of-line rules and the bytes that depend on their neighbours take
// the general rules; the others their form from the table.
size_t EncodeQpStep(const uint8_t* in, size_t n, size_t i, int64_t& column, int64_t lineLength, uint8_t*& out) {
  if (column == 0) return EncodeQpByRules(in, n, i, column, out);
  if (n - i >= 8 && lineLength - column >= 8) {
    const uint64_t word = LoadWord(in + i);
    // Only the first byte can follow an escaped 0xFF; the last may be a
    // space, copied unless CR follows.
    if (IsPrintableWord(word) && (in[i] != 'F' || in[i - 1] != 0xFF) &&
        (in[i + 7] != ' ' || (i + 8 < n && in[i + 8] != '\r'))) {
      std::memcpy(out, &word, sizeof word);
      out += 8;
      column += 8;
      return i + 8;
    }
  }
  const std::array<char, 4>& form = kQpForms[in[i]];
  if (form[3] == 0) return EncodeQpByRules(in, n, i, column, out);
  std::memcpy(out, form.data(), 4);
  out += form[3];
  column += form[3];
  return i + 1;
}

void EncodeQp(const uint8_t* in, size_t n, int64_t lineLength, OutputArea& area) {
  // One step writes at most 8 bytes, and a soft line break 3 more.
  constexpr size_t kWindow = OutputArea::kCapacity, kMaxStep = 16;
  int64_t column = 0;
  size_t i = 0;
  while (i < n) {
    uint8_t* const begin = area.Claim(kWindow);
    uint8_t* out = begin;
    for (uint8_t* const limit = begin + kWindow - kMaxStep; i < n && out < limit;) {
      i = EncodeQpStep(in, n, i, column, lineLength, out);
      if (column >= lineLength && !IsCrLfAt(in, n, i)) {
        out = PutText(out, "=\r\n", 3);
        column = 0;
      }
    }
    area.Commit(static_cast<size_t>(out - begin));
  }
}

// ---- Quoted-printable decoding ----------------------------------------------

constexpr uint64_t kLow7Bits = kEachByte * 0x7F;

bool IsQpTrailing(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Decodes the escape at line[i] ("=" that is not the line's last byte) into
// *out and returns the position after it. Characters past `stop`, the end
// of the trimmed line, count as 0.
size_t DecodeEscape(const uint8_t* line, size_t stop, size_t i, uint8_t* out) {
  auto at = [line, stop](size_t k) { return k < stop ? static_cast<uint8_t>(line[k] & 0x7F) : uint8_t{0}; };
  auto digit = [&at](size_t k) { return kHexValues[at(k)]; };
  auto isF = [&at](size_t k) { return (at(k) | 0x20) == 'f'; };
  if (isF(i + 1) && isF(i + 2) && at(i + 3) == 'F' && at(i + 4) == 'F' && at(i + 5) == 'F' && at(i + 6) == 'F') {
    *out = static_cast<uint8_t>(digit(i + 7) << 4 | digit(i + 8));
    return i + 9;
  }
  *out = static_cast<uint8_t>(digit(i + 1) << 4 | digit(i + 2));
  return i + 3;
}

// Decodes line[from, to) of a line trimmed to `stop` into `out`, which has
// room for to - from bytes (no character gives more than one byte). Returns
// the position reached; a final "=" sets softBreak.
size_t DecodeSegment(const uint8_t* line, size_t from, size_t to, size_t stop, uint8_t*& out, bool& softBreak) {
  size_t i = from;
  while (i < to) {
    if (to - i >= 8) {
      const uint64_t word = LoadWord(line + i) & kLow7Bits;
      std::memcpy(out, &word, sizeof word);
      const uint64_t equals = ZeroBytes(word ^ (kEachByte * '='));
      const size_t plain = equals ? FirstFlagged(equals) : 8;
      out += plain;
      i += plain;
      if (plain == 8) continue;
    } else {
      const auto c = static_cast<uint8_t>(line[i] & 0x7F);
      if (c != '=') {
        *out++ = c;
        ++i;
        continue;
      }
    }
    if (i + 1 == stop) {
      softBreak = true;
      return stop;
    }
    i = DecodeEscape(line, stop, i, out++);
  }
  return i;
}

void DecodeQpLine(const uint8_t* line, size_t length, bool endsWithLf, OutputArea& area) {
  constexpr size_t kSegment = OutputArea::kCapacity;
  size_t stop = length;
  while (stop > 0 && IsQpTrailing(line[stop - 1] & 0x7F)) --stop;
  bool softBreak = false;
  for (size_t i = 0; i < stop;) {
    const size_t to = i + std::min(stop - i, kSegment);
    uint8_t* const begin = area.Claim(to - i);
    uint8_t* out = begin;
    i = DecodeSegment(line, i, to, stop, out, softBreak);
    area.Commit(static_cast<size_t>(out - begin));
  }
  if (endsWithLf && !softBreak) area.Append("\r\n", 2);
}

}  // namespace

uint64_t ContentCoding::EstimateBase64Size(uint64_t count) const {
  if (count > kMaxEstimatedCount) return UINT64_MAX;
  const uint64_t q = (5 * count + 10) / 3;
  return q + 2 * q / static_cast<uint64_t>(std::max(lineLength_, 1)) + 3;
}

bool ContentCoding::EncodeBase64(const void* bytes, uint64_t count, StringBuffer& out) const {
  if (!bytes && count != 0) return false;
  const uint64_t room = EstimateBase64Size(count);
  if (count > kQvMaxBlock || !OutputArea::CanTake(out, room)) return false;
  out.Reserve(static_cast<uint32_t>(room));
  if (count == 0) return true;
  const auto* in = static_cast<const uint8_t*>(bytes);
  const size_t n = static_cast<size_t>(count);
  OutputArea area(out);
  EncodeLines(in, n / 3, GroupsPerLine(lineLength_), area);
  EncodeTail(in + n / 3 * 3, n % 3, area);
  return area.Finish();
}

uint8_t* ContentCoding::DecodeBase64(const char* text, uint64_t count, uint32_t* decodedCount) {
  if (!decodedCount) return nullptr;
  *decodedCount = 0;
  if (!text || count == 0 || count > kQvMaxBlock) return nullptr;
  const auto* in = reinterpret_cast<const uint8_t*>(text);
  const size_t n = static_cast<size_t>(count);
  auto* out = static_cast<uint8_t*>(QvAlloc(3 * count / 4 + 4));
  size_t pos = 0;
  unsigned phase = 0;
  for (size_t i = 0; i < n;) {
    if (phase == 0 && n - i >= 4) {
      const size_t taken = DecodeGroups(in + i, n - i, out + pos);
      if (taken > 0) {
        i += taken;
        pos += taken / 4 * 3;
        continue;
      }
    }
    const uint8_t c = in[i++];
    if (c == '=' || c == 0) break;
    if (IsBase64Space(c)) continue;
    pos = CombineCharacter(out, pos, phase, kBase64Values[c]);
    phase = (phase + 1) % 4;
  }
  if (phase == 0) out[pos] = 0;
  out[pos + 1] = 0;
  *decodedCount = static_cast<uint32_t>(pos);
  return out;
}

bool ContentCoding::EncodeQuotedPrintable(const void* bytes, uint64_t count, StringBuffer& out) const {
  if (!bytes && count != 0) return false;
  if (count > kQvMaxBlock || !OutputArea::CanTake(out, count)) return false;
  out.Reserve(static_cast<uint32_t>(count));
  if (count == 0) return true;
  const uint32_t before = out.Length();
  OutputArea area(out);
  EncodeQp(static_cast<const uint8_t*>(bytes), static_cast<size_t>(count), lineLength_, area);
  if (area.Finish()) return true;
  out.Shorten(out.Length() - before);
  return false;
}

uint8_t* ContentCoding::DecodeQuotedPrintable(const char* text, uint64_t count, uint32_t* decodedCount) {
  if (!decodedCount) return nullptr;
  *decodedCount = 0;
  if (!text || count == 0 || count > kQvMaxBlock) return nullptr;
  const auto* in = reinterpret_cast<const uint8_t*>(text);
  const auto* nul = static_cast<const uint8_t*>(std::memchr(in, 0, static_cast<size_t>(count)));
  const size_t n = nul ? static_cast<size_t>(nul - in) : static_cast<size_t>(count);
  if (n == 0) return nullptr;

  StringBuffer collected(3000);
  OutputArea area(collected);
  for (size_t start = 0; start < n;) {
    const auto* lf = static_cast<const uint8_t*>(std::memchr(in + start, '\n', n - start));
    const size_t end = lf ? static_cast<size_t>(lf - in) : n;
    DecodeQpLine(in + start, end - start, lf != nullptr, area);
    start = lf ? end + 1 : n;
  }
  if (!area.Finish()) return nullptr;
  return reinterpret_cast<uint8_t*>(collected.Detach(decodedCount));
}
