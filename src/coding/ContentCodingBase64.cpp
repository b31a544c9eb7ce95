// Base64, with fast paths. The rules are in ContentCoding.h; the fast
// paths give the same bytes as the plain per-character rules, which
// tests/coding proves against ReferenceCoding (tests/reference/):
//   EncodeBase64      the vector kernels (Base64Kernels.h) while they can,
//                     then whole lines at a time; three bytes -> two
//                     lookups in a table of character pairs (12 bits each).
//   DecodeBase64      at a group boundary, the vector kernels, then eight
//                     (or four) alphabet characters at once, stepping over
//                     CR LF between groups; anything else takes the
//                     per-character rule.
// Table indexes are always unsigned bytes.
#include "coding/ContentCoding.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "coding/Base64Kernels.h"
#include "coding/ContentCodingWords.h"
#include "core/DataBuffer.h"
#include "core/Memory.h"
#include "core/OutputCursor.h"
#include "core/StringBuffer.h"

namespace {

using namespace contentcoding;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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

// The block the decoder writes into for `count` characters: three bytes
// for every four, and room for a block's whole store at the end.
uint64_t DecodedRoom(uint64_t count) { return 3 * count / 4 + 4; }

// Decodes in[0, n) into `out`, which has DecodedRoom(n) bytes; the count of
// complete bytes, followed by the bits of an incomplete last group (or 0)
// and a 0 byte. The text is bytes, or UTF-16 units that stand for the
// bytes of their values while those are ASCII: at a unit from 0x80 up the
// decoding stops with `ascii` false (and nothing after the count written).
template <typename Char>
size_t DecodeInto(const Char* in, size_t n, uint8_t* out, bool& ascii) {
  ascii = true;
  size_t pos = 0;
  unsigned phase = 0;
  for (size_t i = 0; i < n;) {
    if (phase == 0) {
      i = base64kernels::DecodeBlocks(in, n, i, out, pos);
      if constexpr (sizeof(Char) == 1) i = DecodeCleanGroups(in, n, i, out, pos);
      if (i == n) break;
    }
    const auto c = static_cast<uint32_t>(in[i++]);
    if (c == '=' || c == 0) break;
    if (sizeof(Char) > 1 && c >= 0x80) {
      ascii = false;
      return pos;
    }
    if (base64kernels::IsSpace(c)) {
      while (i < n && base64kernels::IsSpace(in[i])) ++i;  // a line break, at once
      continue;
    }
    pos = CombineCharacter(out, pos, phase, kBase64Values[c]);
    phase = (phase + 1) % 4;
  }
  if (phase == 0) out[pos] = 0;
  out[pos + 1] = 0;
  return pos;
}

// The room for decoding `count` characters behind the content of `out`,
// all of it at once (the decoder writes a block at a time into it), or
// none: a buffer that cannot grow keeps its content and gives up.
uint8_t* DecodingRoom(uint64_t count, DataBuffer& out) {
  const uint64_t room = DecodedRoom(count);
  if (count > kQvMaxBlock || uint64_t{out.Size()} + room > kQvMaxBlock) {
    out.GiveUp();
    return nullptr;
  }
  out.Reserve(static_cast<uint32_t>(out.Size() + room));
  if (out.IsBorrowed() || out.ClaimedRoom() < room) {
    out.GiveUp();
    return nullptr;
  }
  return out.Claim(static_cast<uint32_t>(room));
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
  auto* out = static_cast<uint8_t*>(QvTryAlloc(DecodedRoom(count)));
  if (out == nullptr) return nullptr;
  bool ascii;
  *decodedCount =
      static_cast<uint32_t>(DecodeInto(reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(count), out, ascii));
  return out;
}

bool ContentCoding::DecodeBase64(const char* text, uint64_t count, DataBuffer& out) {
  if (count == 0) return !out.HasGivenUp();
  if (!text || out.HasGivenUp()) return false;
  uint8_t* const at = DecodingRoom(count, out);
  if (at == nullptr) return false;
  bool ascii;
  out.Commit(static_cast<uint32_t>(DecodeInto(reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(count), at, ascii)));
  return true;
}

bool ContentCoding::DecodeBase64Ascii(const char16_t* units, uint64_t count, DataBuffer& out) {
  if (count == 0) return !out.HasGivenUp();
  // Without the blocks the word paths of the byte text are faster.
  if (!units || out.HasGivenUp() || !base64kernels::HasDecodingBlocks()) return false;
  uint8_t* const at = DecodingRoom(count, out);
  if (at == nullptr) return false;
  bool ascii;
  const size_t decoded = DecodeInto(units, static_cast<size_t>(count), at, ascii);
  if (!ascii) return false;
  out.Commit(static_cast<uint32_t>(decoded));
  return true;
}
