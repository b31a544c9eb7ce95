#include "charset/Iso2022Jp.h"

#include "core/OutputCursor.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kVoicedMark = 0xDE;
constexpr uint8_t kSemiVoicedMark = 0xDF;

// The Shift_JIS code of the full-width character of each half-width
// katakana byte 0xA1-0xDF: Unicode's compatibility equivalent of
// U+FF61-U+FF9F, except that the two sound marks become the spacing marks
// U+309B and U+309C (81 4A, 81 4B) instead of the combining ones.
constexpr uint16_t kFullWidth[63] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342,
    0x8344, 0x8346, 0x8348, 0x8383, 0x8385, 0x8387, 0x8362, 0x815B,
    0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E,
    0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E,
    0x8360, 0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B, 0x836C,
    0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D, 0x837E,
    0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389, 0x838A,
    0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B,
};

bool IsLeadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF); }
bool IsHalfWidthKatakana(uint8_t c) { return c >= 0xA1 && c <= 0xDF; }
bool IsLineEnd(uint8_t c) { return c == kCr || c == kLf; }

// KA to TO and HA to HO take the voiced mark, and so does U (to VU).
bool TakesVoicedMark(uint8_t h) { return (h >= 0xB6 && h <= 0xC4) || (h >= 0xCA && h <= 0xCE) || h == 0xB3; }
// HA to HO take the semi-voiced mark.
bool TakesSemiVoicedMark(uint8_t h) { return h >= 0xCA && h <= 0xCE; }

// Shift_JIS lead and trail byte to the JIS X 0208 row and cell bytes
// (0x21-0x7E for valid input; arithmetic is modulo 256 either way).
void ShiftJisToJis(uint8_t c1, uint8_t c2, uint8_t jis[2]) {
  const int adjust = c2 < 0x9F ? 1 : 0;
  const int rowOffset = c1 < 0xA0 ? 112 : 176;
  const int cellOffset = adjust == 0 ? 126 : (c2 > 0x7F ? 32 : 31);
  jis[0] = static_cast<uint8_t>((c1 - rowOffset) * 2 - adjust);
  jis[1] = static_cast<uint8_t>(c2 - cellOffset);
}

// JIS X 0208 row and cell bytes to the Shift_JIS lead and trail byte.
void JisToShiftJis(uint8_t j1, uint8_t j2, uint8_t sjis[2]) {
  sjis[0] = static_cast<uint8_t>((j1 + 1) / 2 + (j1 < 0x5F ? 112 : 176));
  const int cellOffset = (j1 & 1) == 0 ? 126 : (j2 > 0x5F ? 32 : 31);
  sjis[1] = static_cast<uint8_t>(j2 + cellOffset);
}

// The two-byte mode of the encoder: ESC $ B opens it, ESC ( B closes it.
class KanjiMode {
 public:
  explicit KanjiMode(OutputCursor& out) : out_(out) {}
  void Enter() {
    if (on_) return;
    out_.Put3(kEsc, '$', 'B');
    on_ = true;
  }
  void Leave() {
    if (!on_) return;
    out_.Put3(kEsc, '(', 'B');
    on_ = false;
  }
  void PutJis(uint8_t c1, uint8_t c2) {
    uint8_t jis[2];
    ShiftJisToJis(c1, c2, jis);
    Enter();
    out_.Put2(jis[0], jis[1]);
  }

 private:
  OutputCursor& out_;
  bool on_ = false;
};

}  // namespace

uint32_t Iso2022Jp::HalfToFullWidth(const uint8_t* next, uint32_t remaining, uint8_t code,
                                   uint8_t fullWidth[2]) const {
  const uint16_t pair = kFullWidth[code - 0xA1];
  fullWidth[0] = static_cast<uint8_t>(pair >> 8);
  fullWidth[1] = static_cast<uint8_t>(pair);
  if (remaining == 0 || !next) return 0;
  if (next[0] == kVoicedMark && TakesVoicedMark(code)) {
    const uint8_t trail = fullWidth[1];
    if ((trail >= 0x4A && trail <= 0x67) || (trail >= 0x6E && trail <= 0x7A)) {
      fullWidth[1] = static_cast<uint8_t>(trail + 1);
    } else if (pair == 0x8345) {
      fullWidth[1] = 0x94;  // U to VU
    }
    return 1;
  }
  if (next[0] == kSemiVoicedMark && TakesSemiVoicedMark(code)) {
    fullWidth[1] = static_cast<uint8_t>(fullWidth[1] + 2);
    return 1;
  }
  return 0;
}

void Iso2022Jp::Encode(const uint8_t* bytes, uint32_t length, DataBuffer& out) const {
  if (!bytes || length == 0) return;
  OutputCursor cursor(out);
  KanjiMode kanji(cursor);
  uint32_t i = 0;
  while (i < length) {
    const uint8_t c1 = bytes[i];
    if (IsLineEnd(c1)) {
      kanji.Leave();
      cursor.Put(c1);
      i += 1;
    } else if (IsLeadByte(c1)) {
      if (i + 1 == length) break;  // a lead byte without its trail byte is dropped
      const uint8_t c2 = bytes[i + 1];
      if (c2 >= 0x40 && c2 <= 0xFC) {
        kanji.PutJis(c1, c2);
      } else {
        cursor.Put2(c1, c2);  // not Shift_JIS: passed through, mode unchanged
      }
      i += 2;
    } else if (!IsHalfWidthKatakana(c1)) {
      kanji.Leave();
      cursor.Put(c1);
      i += 1;
    } else {
      uint8_t full[2];
      const uint32_t consumed = HalfToFullWidth(bytes + i + 1, length - i - 1, c1, full);
      kanji.PutJis(full[0], full[1]);
      i += 1 + consumed;
    }
  }
  kanji.Leave();
}

void Iso2022Jp::Decode(const uint8_t* bytes, uint32_t length, DataBuffer& out) const {
  if (!bytes || length == 0) return;
  OutputCursor cursor(out);
  bool kanji = false;
  uint32_t i = 0;
  while (i < length) {
    const uint8_t b = bytes[i];
    const uint32_t remaining = length - i;
    if (b == kEsc) {
      if (remaining < 2) break;
      const uint8_t n = bytes[i + 1];
      if (n != '$' && n != '(') {
        i += 2;  // an unknown escape: skipped
        continue;
      }
      if (remaining < 3) break;
      const uint8_t f = bytes[i + 2];
      if (n == '$' && (f == '@' || f == 'B')) kanji = true;
      if (n == '(' && (f == 'B' || f == 'J')) kanji = false;
      i += 3;  // ESC ( I and other designations: consumed without effect
    } else if (IsLineEnd(b)) {
      kanji = false;
      cursor.Put(b);
      i += 1;
    } else if (kanji) {
      if (remaining < 2) break;  // half a character: dropped
      uint8_t sjis[2];
      JisToShiftJis(b, bytes[i + 1], sjis);
      cursor.Put2(sjis[0], sjis[1]);
      i += 2;
    } else {
      cursor.Put(b);
      i += 1;
    }
  }
}
