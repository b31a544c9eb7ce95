/*
 * Converts between UTF-16LE and UTF-7 with one small state machine per direction, fed a unit or a
 * byte at a time. Both keep a bit buffer that regroups 16-bit units and 6-bit Base64 values, and a
 * flag that says whether a base64 run is open. Finish must follow the last input, since it closes
 * an open run; when reading, it also gives the result.
 */
#include "charset/Utf7Converter.h"

#include "charset/Utf7Tables.h"
#include "core/OutputCursor.h"

namespace {

constexpr uint16_t kByteOrderMark = 0xFEFF;
constexpr uint16_t kReplacement = 0xFFFD;

// The bit buffer of a base64 run: `count` bits at the most significant end
// of `bits`, the rest zero.
struct BitBuffer {
  uint32_t bits = 0;
  uint32_t count = 0;

  // Needs count + width <= 32. The writer holds under 6 bits before it adds 16, and the reader
  // under 16 before it adds 6, so 21 is the most either reaches.
  void Add(uint32_t value, uint32_t width) {
    bits |= value << (32 - count - width);
    count += width;
  }
  uint32_t Take(uint32_t width) {
    const uint32_t value = bits >> (32 - width);
    bits <<= width;
    count -= width;
    return value;
  }
};

class Utf7Writer {
 public:
  explicit Utf7Writer(DataBuffer& out) : cursor_(out) {}

  void Unit(uint16_t unit) {
    // The range test comes first because the table has only 128 entries.
    if (unit > 0x7F || tables_.MustShift(static_cast<uint8_t>(unit))) {
      Shifted(unit);
    } else {
      if (inRun_) CloseRun();
      cursor_.Put(static_cast<uint8_t>(unit));
    }
  }

  void Finish() {
    if (inRun_) CloseRun();
  }

 private:
  void Shifted(uint16_t unit) {
    if (!inRun_) {
      cursor_.Put('+');
      // Only outside a run is '+' written as "+-"; inside one it is encoded like any other unit.
      if (unit == '+') {
        cursor_.Put('-');
        return;
      }
      inRun_ = true;
    }
    // U+00E9 gives the groups 0 and 14 ("AO") here and leaves 4 bits, which CloseRun pads to 36
    // ("k"): "+AOk-".
    buffer_.Add(unit, 16);
    while (buffer_.count >= 6) cursor_.Put(Utf7Tables::kAlphabet[buffer_.Take(6)]);
  }

  void CloseRun() {
    // The last group is padded with zero bits, which the buffer already
    // holds below its content.
    if (buffer_.count > 0) cursor_.Put(Utf7Tables::kAlphabet[buffer_.Take(6)]);
    // Taking 6 bits when only 2 or 4 were held wraps the unsigned count, so the reset is needed
    // before the next run.
    buffer_ = BitBuffer{};
    cursor_.Put('-');
    inRun_ = false;
  }

  const Utf7Tables& tables_ = Utf7Tables::Get();
  OutputCursor cursor_;
  BitBuffer buffer_;
  bool inRun_ = false;
};

class Utf7Reader {
 public:
  explicit Utf7Reader(DataBuffer& out) : cursor_(out) {}

  void Byte(uint8_t c) {
    if (inRun_) {
      if (c < 0x80 && tables_.Value(c) >= 0) {
        AddGroup(static_cast<uint32_t>(tables_.Value(c)));
        return;
      }
      const bool absorbed = c == '-';
      EndRun(absorbed);
      if (absorbed) return;
    }
    Direct(c);
  }

  // The end of the input ends an open run like any non-Base64 byte.
  bool Finish() {
    if (inRun_) EndRun(false);
    return lossless_;
  }

 private:
  void AddGroup(uint32_t value) {
    buffer_.Add(value, 6);
    first_ = false;
    while (buffer_.count >= 16) {
      Put(static_cast<uint16_t>(buffer_.Take(16)));
      wroteOne_ = true;
    }
  }

  void EndRun(bool byMinus) {
    // `first_` is still set only when no Base64 character followed the '+'.
    if (byMinus && first_) {
      Put('+');  // "+-"
    } else if (!wroteOne_) {
      lossless_ = false;  // a run without a whole unit in it
    }
    // "AOk" holds 18 bits: one unit and two zero bits of padding, which lose nothing.
    if (buffer_.bits != 0) lossless_ = false;  // 1 bits left in the last group
    buffer_ = BitBuffer{};
    inRun_ = false;
  }

  void Direct(uint8_t c) {
    // Nothing is written yet: the next byte decides between a literal '+' and encoded text.
    if (c == '+') {
      inRun_ = true;
      first_ = true;
      wroteOne_ = false;
      return;
    }
    if (c >= 0x80) {
      Put(kReplacement);
      lossless_ = false;
      return;
    }
    Put(c);
  }

  void Put(uint16_t unit) {
    uint8_t* at = cursor_.Claim(2);
    at[0] = static_cast<uint8_t>(unit);
    at[1] = static_cast<uint8_t>(unit >> 8);
    cursor_.Commit(2);
  }

  const Utf7Tables& tables_ = Utf7Tables::Get();
  OutputCursor cursor_;
  BitBuffer buffer_;
  bool inRun_ = false;
  bool first_ = false;
  bool wroteOne_ = false;
  bool lossless_ = true;
};

}  // namespace

void Utf7Converter::Encode(const uint8_t* units, uint32_t length, DataBuffer& out) {
  const uint32_t count = length / 2;
  uint32_t i = 0;
  if (count > 0 && (units[0] | units[1] << 8) == kByteOrderMark) i = 1;
  // Empty input, or a byte order mark alone, writes nothing.
  if (i == count) return;
  Utf7Writer writer(out);
  for (; i < count; ++i) writer.Unit(static_cast<uint16_t>(units[2 * i] | units[2 * i + 1] << 8));
  writer.Finish();
}

bool Utf7Converter::Decode(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  Utf7Reader reader(out);
  for (uint32_t i = 0; i < length; ++i) reader.Byte(bytes[i]);
  return reader.Finish();
}
