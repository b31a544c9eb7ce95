/*
 * Turns bytes into Base64 or quoted-printable text and back. Both encoders write into a temporary
 * block sized for their worst case and append only the written part to the caller's buffer. Base64
 * decoding fills its result block directly, while quoted-printable decoding goes line by line
 * through such a temporary block first. The encoders break lines by a counter checked after a unit
 * is written, so a line can run past the configured length.
 */
#include "ReferenceCoding.h"

#include <memory>

#include "core/Memory.h"
#include "core/StringBuffer.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kHexDigits[] = "0123456789ABCDEF";

// The decoding value of a Base64 character, from the alphabet's ranges.
uint8_t Base64Value(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  // Characters outside the alphabet are not rejected. Those between '+' and 'z', such as '-',
  // yield 127, whose seventh bit spills into a neighbouring value's bits when the decoder packs
  // it; the rest yield 62, the same as '+'.
  return (c >= '+' && c <= 'z') ? 127 : 62;
}

uint8_t HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Output goes through a plain pointer.
char* PutEscape(char* out, uint8_t c) {
  *out++ = '=';
  *out++ = kHexDigits[c / 16];
  *out++ = kHexDigits[c % 16];
  return out;
}

char* Put(char* out, const char* text) {
  while (*text) *out++ = *text++;
  return out;
}

bool IsCrLfAt(const uint8_t* bytes, size_t count, size_t i) {
  return i + 1 < count && bytes[i] == '\r' && bytes[i + 1] == '\n';
}

bool FollowedBy(const uint8_t* bytes, size_t count, size_t i, const char* what) {
  for (size_t k = 0; what[k]; ++k) {
    if (i + 1 + k >= count || bytes[i + 1 + k] != static_cast<uint8_t>(what[k])) return false;
  }
  return true;
}

// A block for the worst case, left uninitialized so that only the pages
// written are ever touched.
std::unique_ptr<char[]> OutputBlock(size_t size) { return std::unique_ptr<char[]>(new char[size]); }

void AppendWritten(const std::unique_ptr<char[]>& block, const char* end, StringBuffer& out) {
  out.AppendBytes(block.get(), static_cast<int32_t>(end - block.get()));
}

}  // namespace

void ReferenceCoding::EncodeBase64(const uint8_t* bytes, size_t count, StringBuffer& out) const {
  if (!bytes || count == 0) return;
  // A full group takes at most 6 characters, 4 plus a CRLF, and so does the tail with the closing
  // CRLF; 4 bytes need at most 12 of the 18 reserved.
  const auto block = OutputBlock((count / 3 + 2) * 6);
  char* text = block.get();
  int64_t counter = 0;
  size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const uint8_t b1 = bytes[i], b2 = bytes[i + 1], b3 = bytes[i + 2];
    *text++ = kAlphabet[b1 / 4];
    *text++ = kAlphabet[(b1 % 4) * 16 + b2 / 16];
    *text++ = kAlphabet[(b2 % 16) * 4 + b3 / 64];
    *text++ = kAlphabet[b3 % 64];
    counter += 4;
    // At length 72 a break follows 18 groups, or 54 input bytes. The closing CRLF below is added
    // regardless, so exactly 54 bytes end in two CRLFs.
    if (counter >= lineLength_) {
      text = Put(text, "\r\n");
      counter = 0;
    }
  }
  if (count - i == 1) {
    *text++ = kAlphabet[bytes[i] / 4];
    *text++ = kAlphabet[(bytes[i] % 4) * 16];
    text = Put(text, "==");
  } else if (count - i == 2) {
    *text++ = kAlphabet[bytes[i] / 4];
    *text++ = kAlphabet[(bytes[i] % 4) * 16 + bytes[i + 1] / 16];
    *text++ = kAlphabet[(bytes[i + 1] % 16) * 4];
    *text++ = '=';
  }
  text = Put(text, "\r\n");
  AppendWritten(block, text, out);
}

uint8_t* ReferenceCoding::DecodeBase64(const char* text, size_t count, uint32_t* decodedCount) {
  if (!decodedCount) return nullptr;
  *decodedCount = 0;
  if (!text || count == 0) return nullptr;
  auto* out = static_cast<uint8_t*>(QvAlloc(3 * static_cast<uint64_t>(count) / 4 + 4));
  size_t pos = 0;
  size_t accepted = 0;
  for (size_t i = 0; i < count; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c == '=' || c == 0) break;
    if (c == '\r' || c == '\n' || c == '\t' || c == ' ') continue;
    const uint8_t v = Base64Value(c);
    switch (accepted % 4) {
      case 0:
        out[pos] = static_cast<uint8_t>(v * 4);
        break;
      case 1:
        out[pos] |= v / 16;
        out[++pos] = static_cast<uint8_t>(v * 16);
        break;
      case 2:
        out[pos] |= v / 4;
        out[++pos] = static_cast<uint8_t>(v * 64);
        break;
      case 3:
        out[pos++] |= v;
        break;
    }
    ++accepted;
  }
  // After a partial group out[pos] holds leftover bits that are not counted; after a whole group
  // it is still unwritten and needs its own zero. "TWE=" gives 'M' and 'a' with pos 2.
  if (accepted % 4 == 0) out[pos] = 0;
  out[pos + 1] = 0;
  *decodedCount = static_cast<uint32_t>(pos);
  return out;
}

void ReferenceCoding::EncodeQuotedPrintable(const uint8_t* bytes, size_t count, StringBuffer& out) const {
  out.Reserve(static_cast<uint32_t>(count));
  if (!bytes || count == 0) return;
  const auto block = OutputBlock(6 * count);  // at most an escape and a soft break per byte
  char* text = block.get();
  int64_t counter = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t c = bytes[i];
    const bool lineStart = counter == 0;
    // Soft breaks also reset the counter, so this covers every output line: "From " at its start
    // becomes "=46rom ".
    if (lineStart && (c == '.' || (c == 'F' && FollowedBy(bytes, count, i, "rom ")))) {
      text = PutEscape(text, c);
      counter = 3;
    } else if (!lineStart && c == 'F' && i > 0 && bytes[i - 1] == 0xFF &&
               FollowedBy(bytes, count, i, "FFF")) {
      // 0xFF was written as "=FF", and four plain F's after it would form the prefix of the
      // decoder's nine-character escape. Escaping the first one gives "=FF=46FFF" instead.
      text = PutEscape(text, c);
      counter += 3;
    } else if ((c >= 33 && c <= 60) || (c >= 62 && c <= 126)) {
      *text++ = static_cast<char>(c);
      counter += 1;
    } else if ((c == ' ' || c == '\t') && i + 1 < count && !IsCrLfAt(bytes, count, i + 1)) {
      *text++ = static_cast<char>(c);
      counter += 1;
    } else if (IsCrLfAt(bytes, count, i)) {
      text = Put(text, "\r\n");
      ++i;
      counter = 0;
    } else {
      // Reached by '=', control and 8-bit bytes, a CR or LF outside a pair, and a blank before
      // CRLF or at the end of the input, which the decoder would otherwise trim.
      text = PutEscape(text, c);
      counter += 3;
    }
    // An escape written at count 71 brings the line to 74, and the '=' makes it 75. Before a CRLF
    // no soft break is needed, since the line ends there anyway.
    if (counter >= lineLength_ && !IsCrLfAt(bytes, count, i + 1)) {
      text = Put(text, "=\r\n");
      counter = 0;
    }
  }
  AppendWritten(block, text, out);
}

uint8_t* ReferenceCoding::DecodeQuotedPrintable(const char* text, size_t count, uint32_t* decodedCount) {
  if (!decodedCount) return nullptr;
  *decodedCount = 0;
  if (!text) return nullptr;
  size_t length = 0;
  while (length < count && text[length] != 0) ++length;
  if (length == 0) return nullptr;

  auto masked = [text](size_t i) { return static_cast<uint8_t>(text[i] & 0x7F); };
  const auto block = OutputBlock(2 * length);  // an LF becomes CR LF; nothing else grows
  char* decoded = block.get();
  size_t lineStart = 0;
  while (lineStart < length) {
    size_t lineEnd = lineStart;  // one past the line's last byte, its LF included
    while (lineEnd < length && text[lineEnd] != '\n') ++lineEnd;
    const bool endsWithLf = lineEnd < length;
    if (endsWithLf) ++lineEnd;
    size_t trimmed = lineEnd;
    while (trimmed > lineStart) {
      const uint8_t c = masked(trimmed - 1);
      // The mask applies here but not in the search for LF, so 0x8A is trimmed like a line feed
      // yet does not end a line.
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
      --trimmed;
    }
    // Reads past the trimmed end give 0, so a cut-off "=4" decodes to 0x40 without touching the
    // next line.
    auto at = [&](size_t i) { return i < trimmed ? masked(i) : uint8_t{0}; };
    auto isF = [&](size_t i) { return at(i) == 'F' || at(i) == 'f'; };

    bool softBreak = false;
    size_t i = lineStart;
    while (i < trimmed) {
      const uint8_t c = masked(i);
      if (c != '=') {
        *decoded++ = static_cast<char>(c);
        ++i;
      } else if (i + 1 == trimmed) {
        // Blanks after the '=' are already trimmed, so they do not stop it from joining this line
        // to the next.
        softBreak = true;
        ++i;
      } else if (isF(i + 1) && isF(i + 2) && at(i + 3) == 'F' && at(i + 4) == 'F' && at(i + 5) == 'F' &&
                 at(i + 6) == 'F') {
        *decoded++ = static_cast<char>(HexValue(at(i + 7)) * 16 + HexValue(at(i + 8)));
        i += 9;
      } else {
        *decoded++ = static_cast<char>(HexValue(at(i + 1)) * 16 + HexValue(at(i + 2)));
        i += 3;
      }
    }
    if (endsWithLf && !softBreak) decoded = Put(decoded, "\r\n");
    lineStart = lineEnd;
  }
  StringBuffer collected(3000);
  AppendWritten(block, decoded, collected);
  return reinterpret_cast<uint8_t*>(collected.Detach(decodedCount));
}
