// Base64 and quoted-printable, with fast paths.
//
// The rules are in ContentCoding.h. Each coder has a fast path for the
// common case and takes the plain per-byte rule for everything else; both
// give the same bytes, which tests/coding proves against ReferenceCoding
// (tests/reference/), the plain rendering of the same rules:
//   EncodeBase64      the vector kernels (Base64Kernels.h) while they can,
//                     then whole lines at a time; three bytes -> two
//                     lookups in a table of character pairs (12 bits each).
//   DecodeBase64      at a group boundary, the vector kernels, then eight
//                     (or four) alphabet characters at once, stepping over
//                     CR LF between groups; anything else takes the
//                     per-character rule.
//   Quoted-printable  the encoder copies runs of unchanged bytes a block (or
//   encoding          a word) at a time and takes other bytes' forms from a
//                     table; only space, tab, CR, "F" and a line's first
//                     byte need the general rules.
//   Quoted-printable  one pass that copies blocks up to the next "=" or LF
//   decoding          and settles trailing white space when a line ends.
// Words are read with memcpy (no alignment assumed) and never past the
// input's end; table indexes are always unsigned bytes.
#include "coding/ContentCoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "coding/Base64Kernels.h"
#include "core/Memory.h"
#include "core/OutputCursor.h"
#include "core/StringBuffer.h"
#include "core/VectorLevel.h"

#if QV_X86_KERNELS
#include <immintrin.h>
#endif

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// The most output a coder writes per claim, and the least room it claims:
// it then writes into all the room the buffer has behind its content, up
// to kWindow, so the block grows only when it is full.
constexpr size_t kWindow = 16384;
constexpr uint32_t kLeastWindow = 64;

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

// The fast path's view: for each of the four places in a group, each
// alphabet character's six bits already shifted into place; any other byte
// sets the top eight bits, which no group of four fills.
constexpr uint32_t kNotAlphabet = 0xFF000000;
constexpr std::array<std::array<uint32_t, 256>, 4> kGroupBits = [] {
  std::array<std::array<uint32_t, 256>, 4> bits{};
  for (size_t place = 0; place < bits.size(); ++place) {
    bits[place].fill(kNotAlphabet);
    for (uint32_t v = 0; v < 64; ++v) bits[place][static_cast<uint8_t>(kAlphabet[v])] = v << (18 - 6 * place);
  }
  return bits;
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

// Words are read in memory order with the first byte lowest.
static_assert(std::endian::native == std::endian::little, "the word-at-a-time paths assume little-endian words");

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
size_t FirstFlagged(uint64_t flags) { return static_cast<size_t>(std::countr_zero(flags)) / 8; }

void StoreBigEndian(uint8_t* p, uint64_t value) {
  value = __builtin_bswap64(value);
  std::memcpy(p, &value, sizeof value);
}

void StoreBigEndian(uint8_t* p, uint32_t value) {
  value = __builtin_bswap32(value);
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
    const uint64_t word = __builtin_bswap64(LoadWord(in));
    EncodeGroup(static_cast<uint32_t>(word >> 40), out);
    EncodeGroup(static_cast<uint32_t>(word >> 16) & 0xFFFFFF, out + 4);
  }
  for (; g < groups; ++g, in += 3, out += 4) EncodeGroup(uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2], out);
}

// Groups in runs by the vector kernels, a window at a time, then the rest
// a batch at a time. The kernels write into the room the buffer has (the
// whole output was reserved): a claim of one byte gives all of it and
// never grows the block.
void EncodeLines(const uint8_t* in, size_t n, size_t groupsPerLine, TextCursor& area) {
  size_t groups = n / 3;
  size_t leftInLine = groupsPerLine;
  for (size_t done = 1; groups > 0 && done > 0;) {
    uint8_t* out = area.Claim(1);
    size_t written = 0;
    done = base64kernels::EncodeGroups(in, groups, n, groupsPerLine, leftInLine, out,
                                       std::min<size_t>(area.Room(), kWindow), written);
    area.Commit(static_cast<uint32_t>(written));
    in += 3 * done;
    n -= 3 * done;
    groups -= done;
  }
  constexpr size_t kMaxBatch = (kWindow - 2) / 4;
  while (groups > 0) {
    const size_t batch = std::min({groups, leftInLine, kMaxBatch});
    uint8_t* out = area.Claim(static_cast<uint32_t>(4 * batch + 2));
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
    area.Commit(static_cast<uint32_t>(written));
  }
}

// The padded last group of one or two bytes, if any, and the final CR LF.
void EncodeTail(const uint8_t* in, size_t rest, TextCursor& area) {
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
  area.Commit(static_cast<uint32_t>(written));
}

// ---- Base64 decoding --------------------------------------------------------

// The 24 bits of four alphabet characters, or a value with kNotAlphabet
// bits when any of them is outside the alphabet.
uint32_t GroupBits(const uint8_t* in) {
  return kGroupBits[0][in[0]] | kGroupBits[1][in[1]] | kGroupBits[2][in[2]] | kGroupBits[3][in[3]];
}

// Six bytes from two groups' bits, stored as a word whose spare bytes lie
// within the block and are overwritten before they count.
void StoreGroups(uint32_t first, uint32_t second, uint8_t* out) {
  StoreBigEndian(out, (uint64_t{first} << 24 | second) << 16);
}

// From a group boundary at in[i]: decodes groups of four alphabet
// characters into out[pos], eight characters at a time where it can, and
// steps over the CR LF pairs between them (a line break of the encoder's
// text). Stops before anything else; returns the position reached.
size_t DecodeCleanGroups(const uint8_t* in, size_t n, size_t i, uint8_t* out, size_t& pos) {
  for (;;) {
    if (n - i >= 4) {
      const uint32_t first = GroupBits(in + i);
      if (n - i >= 8) {
        const uint32_t second = GroupBits(in + i + 4);
        if (((first | second) & kNotAlphabet) == 0) {
          StoreGroups(first, second, out + pos);
          i += 8;
          pos += 6;
          continue;
        }
      }
      if ((first & kNotAlphabet) == 0) {
        StoreBigEndian(out + pos, first << 8);
        i += 4;
        pos += 3;
      }
    }
    if (n - i < 2 || in[i] != '\r' || in[i + 1] != '\n') return i;
    i += 2;
  }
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

// A column counts the bytes of one line of output, all in one block below
// the library's limit, so a ptrdiff_t holds it in either build (and the
// 32-bit one does not split every step on it in two).
using Column = ptrdiff_t;

// Whether the input holds `text` (of `length` bytes) at `i`.
bool BytesAt(const uint8_t* in, size_t n, size_t i, const char* text, size_t length) {
  return n - i >= length && std::memcmp(in + i, text, length) == 0;
}

// Bytes escaped although the general rules would copy them: "." and the "F"
// of "From " at the start of a line, and an "F" after the escape =FF that
// starts four "F" bytes (the decoder would read =FFFFFF.. as one escape).
bool MustEscape(const uint8_t* in, size_t n, size_t i, Column column) {
  const uint8_t c = in[i];
  if (column == 0) return c == '.' || BytesAt(in, n, i, "From ", 5);
  return c == 'F' && i > 0 && in[i - 1] == 0xFF && BytesAt(in, n, i, "FFFF", 4);
}

// Flags the bytes of a word that are not copied as they are: below 32 (so
// tab too), 127 and up, and "=". The first flag is exact (see ZeroBytes);
// spaces are left to the caller.
uint64_t QpStopBytes(uint64_t word) {
  const uint64_t below32 = (word - kEachByte * 32) & ~word;
  return (word | below32 | ZeroBytes(word ^ (kEachByte * 0x7F)) | ZeroBytes(word ^ (kEachByte * '='))) &
         kHighBits;
}

// A block type of the encoder: Copy(in, out) copies kBlock bytes of input
// to `out` and returns how many of them come before the first byte that is
// not copied as it is (kBlock if none). Like the decoder's, it is compiled
// once per vector level: SSE2 takes sixteen bytes at a time, and without
// vectors a 64-bit word takes eight. The 32-bit build has the SSE2 block
// too, where a 64-bit word is two registers and every step on it two
// instructions.
struct QpEncodeWordBlock {
  static constexpr size_t kBlock = 8;
  static size_t Copy(const uint8_t* in, uint8_t* out) {
    const uint64_t word = LoadWord(in);
    std::memcpy(out, &word, sizeof word);
    const uint64_t stops = QpStopBytes(word);
    return stops ? FirstFlagged(stops) : kBlock;
  }
};

#if QV_X86_KERNELS
struct QpEncodeSse2Block {
  static constexpr size_t kBlock = 16;
  QV_KERNEL_SSE2 static size_t Copy(const uint8_t* in, uint8_t* out) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    // A signed comparison: the bytes from 128 up are negative, so below 32 too.
    const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(32)),
                                      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)),
                                                   _mm_cmpeq_epi8(bytes, _mm_set1_epi8('='))));
    const auto stops = static_cast<unsigned>(_mm_movemask_epi8(stop));
    return stops ? static_cast<size_t>(std::countr_zero(stops)) : kBlock;
  }
};
#endif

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
size_t EncodeQpByRules(const uint8_t* in, size_t n, size_t i, Column& column, uint8_t*& out) {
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

// Copies the run of bytes from `i` that are copied unchanged, a block at a
// time, while it stays in the line. A space before the byte that ends the
// run is left to the general rules when that byte is a CR or the run ends
// the input. Only a run's first byte can follow an escaped 0xFF, and it is
// never an "F" at a line's start (so in[i - 1] exists when it is read).
// A block is written whole; only its run counts.
template <typename Block>
size_t CopyQpRun(const uint8_t* in, size_t n, size_t i, Column& column, Column lineLength, uint8_t*& out,
                 const uint8_t* limit) {
  while (n - i >= Block::kBlock && column < lineLength && out < limit) {
    size_t run = Block::Copy(in + i, out);
    // (The test that is mostly false comes first: a space is common.)
    if (run > 0 && (i + run == n || in[i + run] == '\r') && in[i + run - 1] == ' ') --run;
    run = static_cast<size_t>(std::min<Column>(static_cast<Column>(run), lineLength - column));
    if (run == 0 || (in[i] == 'F' && in[i - 1] == 0xFF)) break;
    out += run;
    column += static_cast<Column>(run);
    i += run;
    if (run < Block::kBlock) break;
  }
  return i;
}

// Writes the table forms of bytes that need no context until the line is
// full or a byte needs its neighbours.
size_t PutQpForms(const uint8_t* in, size_t n, size_t i, Column& column, Column lineLength, uint8_t*& out,
                  const uint8_t* limit) {
  for (; i < n && column < lineLength && out < limit; ++i) {
    const std::array<char, 4>& form = kQpForms[in[i]];
    if (form[3] == 0) break;
    std::memcpy(out, form.data(), 4);
    out += form[3];
    column += form[3];
  }
  return i;
}

// Encodes from `i` on: as many bytes as the fast loops take and the hard
// line break they stop at, else one byte (or a CR LF pair) by the general
// rules; so does a "." or "F" at a line's start. Returns the next position.
template <typename Block>
size_t EncodeQpStep(const uint8_t* in, size_t n, size_t i, Column& column, Column lineLength, uint8_t*& out,
                    const uint8_t* limit) {
  if (column != 0 || (in[i] != '.' && in[i] != 'F')) {
    size_t next = PutQpForms(in, n, CopyQpRun<Block>(in, n, i, column, lineLength, out, limit), column,
                             lineLength, out, limit);
    if (next != i) {
      if (IsCrLfAt(in, n, next)) {  // no soft break comes before a hard one
        out = PutText(out, "\r\n", 2);
        column = 0;
        next += 2;
      }
      return next;
    }
  }
  return EncodeQpByRules(in, n, i, column, out);
}

// False when the buffer refused the room for the output.
template <typename Block>
bool EncodeQpWith(const uint8_t* in, size_t n, Column lineLength, TextCursor& area) {
  // Past the limit there is room for what one step writes after passing
  // it (a block, or a form, and a hard line break) and a soft line break.
  constexpr size_t kSpare = Block::kBlock + 8;
  static_assert(kLeastWindow > kSpare, "a window must leave room for a step before its limit");
  Column column = 0;
  size_t i = 0;
  while (i < n) {
    uint8_t* const begin = area.Claim(kLeastWindow);
    if (begin == nullptr) return false;
    uint8_t* out = begin;
    const size_t window = std::min<size_t>(area.Room(), kWindow);
    for (const uint8_t* const limit = begin + window - kSpare; i < n && out < limit;) {
      i = EncodeQpStep<Block>(in, n, i, column, lineLength, out, limit);
      if (column >= lineLength && !IsCrLfAt(in, n, i)) {
        out = PutText(out, "=\r\n", 3);
        column = 0;
      }
    }
    area.Commit(static_cast<uint32_t>(out - begin));
  }
  return true;
}

using QpEncoder = bool (*)(const uint8_t*, size_t, Column, TextCursor&);

bool EncodeQpScalar(const uint8_t* in, size_t n, Column lineLength, TextCursor& area) {
  return EncodeQpWith<QpEncodeWordBlock>(in, n, lineLength, area);
}

#if QV_X86_KERNELS
QV_KERNEL_SSE2 QV_FLATTEN bool EncodeQpSse2(const uint8_t* in, size_t n, Column lineLength, TextCursor& area) {
  return EncodeQpWith<QpEncodeSse2Block>(in, n, lineLength, area);
}
constexpr QpEncoder kQpEncoders[kVectorLevels] = {EncodeQpScalar, EncodeQpSse2, EncodeQpSse2,
                                                  EncodeQpSse2,   EncodeQpSse2, EncodeQpSse2};
#else
constexpr QpEncoder kQpEncoders[kVectorLevels] = {EncodeQpScalar, EncodeQpScalar, EncodeQpScalar,
                                                  EncodeQpScalar, EncodeQpScalar, EncodeQpScalar};
#endif

bool EncodeQp(const uint8_t* in, size_t n, Column lineLength, TextCursor& area) {
  return ForActiveLevel(kQpEncoders)(in, n, lineLength, area);
}

// ---- Quoted-printable decoding ----------------------------------------------
//
// One pass, not line by line: the decoder copies the bytes (high bit
// cleared) up to an "=" or an LF, where it decodes the escape, or ends the
// line. A line's trailing white space is dropped from the output when the
// line ends: since the last escape (`runStart`) every byte was copied one
// for one, so the white space in front of the LF in the input is the same
// count of bytes at the end of the output.

constexpr uint64_t kLow7Bits = kEachByte * 0x7F;

bool IsQpSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// White space bytes (high bit cleared) just before in[to], back to in[from].
size_t TrailingSpace(const uint8_t* in, size_t from, size_t to) {
  size_t i = to;
  while (i > from && IsQpSpace(in[i - 1] & 0x7F)) --i;
  return to - i;
}

// The "=" at in[i]: a soft line break when only white space follows it on
// its line (that and the LF are skipped: no line break is written), else an
// escape of two hex digits, or of eight whose first six are F. Digits past
// the line count as 0 and the LF is never taken as one. Returns the next
// position.
size_t DecodeQpEquals(const uint8_t* in, size_t n, size_t i, uint8_t*& out) {
  size_t j = i + 1;
  while (j < n && in[j] != '\n' && IsQpSpace(in[j] & 0x7F)) ++j;
  if (j == n) return n;
  if (in[j] == '\n') return j + 1;

  // in[i + 1] is on the line; the end of the input reads as its end.
  auto raw = [in, n](size_t k) { return k < n ? in[k] : uint8_t{'\n'}; };
  auto digit = [&raw](size_t k) { return raw(k) == '\n' ? uint8_t{0} : kHexValues[raw(k) & 0x7F]; };
  auto isF = [&raw](size_t k) { return ((raw(k) & 0x7F) | 0x20) == 'f'; };
  auto isUpperF = [&raw](size_t k) { return (raw(k) & 0x7F) == 'F'; };
  size_t first = i + 1;  // the two digits that make the byte
  if (isF(i + 1) && isF(i + 2) && isUpperF(i + 3) && isUpperF(i + 4) && isUpperF(i + 5) && isUpperF(i + 6)) {
    first = i + 7;
  }
  *out++ = static_cast<uint8_t>(digit(first) << 4 | digit(first + 1));
  if (raw(first) == '\n') return first;
  return raw(first + 1) == '\n' ? first + 1 : first + 2;
}

// A block type of the decoder: Copy(in, out) copies kBlock bytes of input
// (high bits cleared) to `out` and returns how many of them come before the
// first "=" or LF (kBlock if none). The decoder is compiled once per vector
// level (core/VectorLevel.h): SSE2 takes sixteen bytes at a time (AVX2
// gains nothing on lines this short); without vectors a 64-bit word takes
// eight.
struct QpDecodeWordBlock {
  static constexpr size_t kBlock = 8;
  static size_t Copy(const uint8_t* in, uint8_t* out) {
    const uint64_t word = LoadWord(in);
    const uint64_t masked = word & kLow7Bits;
    std::memcpy(out, &masked, sizeof masked);
    const uint64_t stops = ZeroBytes(masked ^ (kEachByte * '=')) | ZeroBytes(word ^ (kEachByte * '\n'));
    return stops ? FirstFlagged(stops) : kBlock;
  }
};

#if QV_X86_KERNELS
struct QpDecodeSse2Block {
  static constexpr size_t kBlock = 16;
  QV_KERNEL_SSE2 static size_t Copy(const uint8_t* in, uint8_t* out) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i masked = _mm_and_si128(bytes, _mm_set1_epi8(0x7F));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), masked);
    const auto stops = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(masked, _mm_set1_epi8('=')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')))));
    return stops ? static_cast<size_t>(std::countr_zero(stops)) : kBlock;
  }
};
#endif

// Decodes from in[i]: the blocks copied before the first "=" or LF (up to
// `end`), else one byte; then that "=" or LF. Returns the next position.
template <typename Block>
size_t DecodeQpStep(const uint8_t* in, size_t n, size_t i, size_t end, uint8_t*& out, size_t& runStart) {
  size_t run = Block::kBlock;
  while (end - i >= Block::kBlock && run == Block::kBlock) {
    run = Block::Copy(in + i, out);
    out += run;
    i += run;
  }
  if (run == Block::kBlock) {  // no stop yet, and less than a block left before `end`
    if (i == end) return i;
    if (in[i] != '\n' && (in[i] & 0x7F) != '=') {
      *out++ = in[i] & 0x7F;
      return i + 1;
    }
  }
  if (in[i] == '\n') {
    out = PutText(out - TrailingSpace(in, runStart, i), "\r\n", 2);
    ++i;
  } else {
    i = DecodeQpEquals(in, n, i, out);
  }
  runStart = i;
  return i;
}

// At a window's end, white space copied last may yet turn out to be
// trailing. It is left to the next window (the input goes back by its
// length), unless it is all the window holds: then a look ahead settles it.
size_t SettleWindowEnd(const uint8_t* in, size_t n, size_t windowStart, size_t i, size_t& runStart,
                       const uint8_t* begin, uint8_t*& out) {
  const size_t pending = TrailingSpace(in, std::max(runStart, windowStart), i);
  if (pending < static_cast<size_t>(out - begin)) {
    out -= pending;
    return i - pending;
  }
  size_t j = i;
  while (j < n && in[j] != '\n' && IsQpSpace(in[j] & 0x7F)) ++j;
  if (j == n || in[j] == '\n') {
    out -= pending;  // trailing after all: dropped, and not counted again at the LF
    runStart = j;
    return j;
  }
  return i;
}

// Decodes the text in[0, n), which holds no 0 byte.
// False when the buffer refused the room for the output.
template <typename Block>
bool DecodeQpWith(const uint8_t* in, size_t n, TextCursor& area) {
  // Past the limit there is room for one step: a block and a line break.
  constexpr size_t kSpare = Block::kBlock + 8;
  static_assert(kLeastWindow > kSpare, "a window must leave room for a step before its limit");
  size_t i = 0, runStart = 0;
  while (i < n) {
    uint8_t* const begin = area.Claim(kLeastWindow);
    if (begin == nullptr) return false;
    uint8_t* out = begin;
    const size_t window = std::min<size_t>(area.Room(), kWindow);
    const size_t windowStart = i;
    for (const uint8_t* const limit = begin + window - kSpare; i < n && out < limit;) {
      // Input and output advance together in the block loop.
      const size_t end = i + std::min(n - i, static_cast<size_t>(limit - out));
      i = DecodeQpStep<Block>(in, n, i, end, out, runStart);
    }
    if (i < n) {
      i = SettleWindowEnd(in, n, windowStart, i, runStart, begin, out);
    } else {
      out -= TrailingSpace(in, std::max(runStart, windowStart), n);  // the last line's
    }
    area.Commit(static_cast<uint32_t>(out - begin));
  }
  return true;
}

using QpDecoder = bool (*)(const uint8_t*, size_t, TextCursor&);

bool DecodeQpScalar(const uint8_t* in, size_t n, TextCursor& area) { return DecodeQpWith<QpDecodeWordBlock>(in, n, area); }

#if QV_X86_KERNELS
QV_KERNEL_SSE2 QV_FLATTEN bool DecodeQpSse2(const uint8_t* in, size_t n, TextCursor& area) {
  return DecodeQpWith<QpDecodeSse2Block>(in, n, area);
}
constexpr QpDecoder kQpDecoders[kVectorLevels] = {DecodeQpScalar, DecodeQpSse2, DecodeQpSse2,
                                                       DecodeQpSse2,   DecodeQpSse2, DecodeQpSse2};
#else
constexpr QpDecoder kQpDecoders[kVectorLevels] = {DecodeQpScalar, DecodeQpScalar, DecodeQpScalar,
                                                       DecodeQpScalar, DecodeQpScalar, DecodeQpScalar};
#endif

bool DecodeQp(const uint8_t* in, size_t n, TextCursor& area) { return ForActiveLevel(kQpDecoders)(in, n, area); }

// Hands over the buffer's block, giving back the part it does not need when
// that is more than a quarter (escapes shrink a text to a third).
uint8_t* TrimmedBlock(StringBuffer& collected, uint32_t* length) {
  const uint64_t capacity = static_cast<uint64_t>(collected.Capacity());
  char* block = collected.Detach(length);
  if (capacity - *length > capacity / 4) {
    // A smaller block that cannot be had leaves the larger one.
    if (char* smaller = static_cast<char*>(QvTryRealloc(block, uint64_t{*length} + 1))) block = smaller;
  }
  return reinterpret_cast<uint8_t*>(block);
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
  if (count > kQvMaxBlock || !out.CanGrowBy(room)) return false;
  out.Reserve(static_cast<uint32_t>(room));
  // A buffer that gives up may not have had the room.
  if (out.ClaimedRoom() < room) return false;
  if (count == 0) return true;
  const auto* in = static_cast<const uint8_t*>(bytes);
  const size_t n = static_cast<size_t>(count);
  // The room reserved holds the whole output: no claim below grows it.
  TextCursor area(out);
  EncodeLines(in, n, GroupsPerLine(lineLength_), area);
  EncodeTail(in + n / 3 * 3, n % 3, area);
  return true;
}

uint8_t* ContentCoding::DecodeBase64(const char* text, uint64_t count, uint32_t* decodedCount) {
  if (!decodedCount) return nullptr;
  *decodedCount = 0;
  if (!text || count == 0 || count > kQvMaxBlock) return nullptr;
  const auto* in = reinterpret_cast<const uint8_t*>(text);
  const size_t n = static_cast<size_t>(count);
  auto* out = static_cast<uint8_t*>(QvTryAlloc(3 * count / 4 + 4));
  if (out == nullptr) return nullptr;
  size_t pos = 0;
  unsigned phase = 0;
  for (size_t i = 0; i < n;) {
    if (phase == 0) {
      i = DecodeCleanGroups(in, n, base64kernels::DecodeBlocks(in, n, i, out, pos), out, pos);
      if (i == n) break;
    }
    const uint8_t c = in[i++];
    if (c == '=' || c == 0) break;
    if (base64kernels::IsSpace(c)) {
      while (i < n && base64kernels::IsSpace(in[i])) ++i;  // a line break, at once
      continue;
    }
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
  if (count > kQvMaxBlock || !out.CanGrowBy(count)) return false;
  out.Reserve(static_cast<uint32_t>(count));
  if (count == 0) return true;
  const uint32_t before = out.Length();
  bool complete;
  {
    TextCursor area(out);
    complete = EncodeQp(static_cast<const uint8_t*>(bytes), static_cast<size_t>(count), lineLength_, area);
  }
  if (complete) return true;
  out.Shorten(out.Length() - before);  // what was written before the refusal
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

  // Room for the input's size first, when the block can have it: text with
  // CR LF line breaks decodes to at most that much, and the buffer then
  // never moves. (Beyond that the cursor grows it, or it refuses.)
  StringBuffer collected(3000);
  collected.SetGivesUpBeyondLimit();
  if (collected.CanGrowBy(n)) collected.Reserve(static_cast<uint32_t>(n));
  {
    TextCursor area(collected);
    if (!DecodeQp(in, n, area)) return nullptr;
  }
  return TrimmedBlock(collected, decodedCount);
}
