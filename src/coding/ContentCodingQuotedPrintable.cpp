// Quoted-printable, with fast paths. The rules are in ContentCoding.h; the
// fast paths give the same bytes as the plain per-byte rules, which
// tests/coding proves against ReferenceCoding (tests/reference/):
//   encoding  copies runs of unchanged bytes a block (or a word) at a time
//             and takes other bytes' forms from a table; only space, tab,
//             CR, "F" and a line's first byte need the general rules.
//   decoding  one pass that copies blocks up to the next "=" or LF and
//             settles trailing white space when a line ends.
// The loops are templates over the block types of QuotedPrintableKernels.h
// and are compiled once per vector level. Table indexes are always
// unsigned bytes.
#include "coding/ContentCoding.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "coding/ContentCodingWords.h"
#include "coding/QuotedPrintableKernels.h"
#include "core/DataBuffer.h"
#include "core/Memory.h"
#include "core/OutputCursor.h"
#include "core/StringBuffer.h"
#include "core/VectorLevel.h"

namespace {

using namespace contentcoding;

constexpr char kHexDigits[] = "0123456789ABCDEF";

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
  return EncodeQpWith<qpkernels::EncodeWordBlock>(in, n, lineLength, area);
}

#if QV_X86_KERNELS
QV_KERNEL_SSE2 QV_FLATTEN bool EncodeQpSse2(const uint8_t* in, size_t n, Column lineLength, TextCursor& area) {
  return EncodeQpWith<qpkernels::EncodeSse2Block>(in, n, lineLength, area);
}
#endif

constexpr auto kQpEncoders = LevelTable<QpEncoder>(EncodeQpScalar)
#if QV_X86_KERNELS
                                 .With(VectorLevel::kSse2, EncodeQpSse2)
#endif
    ;

bool EncodeQp(const uint8_t* in, size_t n, Column lineLength, TextCursor& area) {
  return kQpEncoders.Active()(in, n, lineLength, area);
}

// ---- Quoted-printable decoding ----------------------------------------------
//
// One pass, not line by line: the decoder copies the bytes (high bit
// cleared) up to an "=" or an LF, where it decodes the escape, or ends the
// line. A line's trailing white space is dropped from the output when the
// line ends: since the last escape (`runStart`) every byte was copied one
// for one, so the white space in front of the LF in the input is the same
// count of bytes at the end of the output.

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

// Decodes the text in[0, n), which holds no 0 byte, into a buffer that
// gives up when the output cannot be held (and then takes it in a spare
// block: the loop runs on unchanged).
template <typename Block>
void DecodeQpWith(const uint8_t* in, size_t n, OutputCursor& area) {
  // Past the limit there is room for one step: a block and a line break.
  constexpr size_t kSpare = Block::kBlock + 8;
  static_assert(kLeastWindow > kSpare, "a window must leave room for a step before its limit");
  size_t i = 0, runStart = 0;
  while (i < n) {
    uint8_t* const begin = area.Claim(kLeastWindow);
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
}

using QpDecoder = void (*)(const uint8_t*, size_t, OutputCursor&);

void DecodeQpScalar(const uint8_t* in, size_t n, OutputCursor& area) {
  DecodeQpWith<qpkernels::DecodeWordBlock>(in, n, area);
}

#if QV_X86_KERNELS
QV_KERNEL_SSE2 QV_FLATTEN void DecodeQpSse2(const uint8_t* in, size_t n, OutputCursor& area) {
  DecodeQpWith<qpkernels::DecodeSse2Block>(in, n, area);
}
#endif

constexpr auto kQpDecoders = LevelTable<QpDecoder>(DecodeQpScalar)
#if QV_X86_KERNELS
                                 .With(VectorLevel::kSse2, DecodeQpSse2)
#endif
    ;

void DecodeQp(const uint8_t* in, size_t n, OutputCursor& area) { kQpDecoders.Active()(in, n, area); }

// The length of the text before its first 0 byte, at most `count`.
size_t TextLength(const uint8_t* in, uint64_t count) {
  const auto* nul = static_cast<const uint8_t*>(std::memchr(in, 0, static_cast<size_t>(count)));
  return nul ? static_cast<size_t>(nul - in) : static_cast<size_t>(count);
}

// Hands over the buffer's block, giving back the part it does not need when
// that is more than a quarter (escapes shrink a text to a third).
uint8_t* TrimmedBlock(DataBuffer& collected) {
  const uint64_t capacity = collected.Capacity();
  const uint64_t length = collected.Size();
  uint8_t* block = collected.Detach();
  if (capacity - length > capacity / 4) {
    // A smaller block that cannot be had leaves the larger one.
    if (auto* smaller = static_cast<uint8_t*>(QvTryRealloc(block, length))) block = smaller;
  }
  return block;
}

}  // namespace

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
  if (TextLength(reinterpret_cast<const uint8_t*>(text), count) == 0) return nullptr;
  DataBuffer collected;
  collected.SetGivesUpBeyondLimit();
  if (!DecodeQuotedPrintable(text, count, collected)) return nullptr;
  // The 0 byte after the bytes; the block then holds at least it.
  collected.AppendByte(0);
  if (collected.HasGivenUp()) return nullptr;
  *decodedCount = collected.Size() - 1;
  return TrimmedBlock(collected);
}

bool ContentCoding::DecodeQuotedPrintable(const char* text, uint64_t count, DataBuffer& out) {
  if (count == 0) return !out.HasGivenUp();
  if (!text || out.HasGivenUp()) return false;
  if (count > kQvMaxBlock) {
    out.GiveUp();
    return false;
  }
  const auto* in = reinterpret_cast<const uint8_t*>(text);
  const size_t n = TextLength(in, count);
  if (n == 0) return true;
  // Room for the input's size first, when the block can have it: text with
  // CR LF line breaks decodes to at most that much, and the buffer then
  // never moves. (Beyond that the cursor grows it, or it gives up.)
  if (uint64_t{out.Size()} + n <= kQvMaxBlock) out.Reserve(static_cast<uint32_t>(out.Size() + n));
  {
    OutputCursor area(out);
    DecodeQp(in, n, area);
  }
  return !out.HasGivenUp();
}
