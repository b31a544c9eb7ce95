// ContentCoding: Base64 and quoted-printable text forms of bytes, and back.
//
// These two forms are stored (serialized string arrays, packed tables,
// scripts' saved data), so every byte of the encoders' output and every
// decision of the decoders on malformed input is fixed:
//
// Base64 (RFC 2045 alphabet, "=" fill). The encoder writes four characters
// per group of three bytes and breaks the line with CR LF after the group
// that brings the line to `lineLength` characters or more; so lines hold the
// next multiple of 4 at or above the line length (10 gives 12), and any line
// length up to 4 gives one group per line. The last one or two bytes become
// a final group padded with "=" (it never causes a break), and the text
// always ends in CR LF: after a group that filled its line exactly, two CR LF
// follow each other. The decoder reads until the first "=" or 0 byte, skips
// CR, LF, tab and space, and combines every other byte with the 8-bit
// arithmetic of the four positions of a group; a byte outside the alphabet is
// not skipped but contributes 127 (from "+" to "z") or 62 (anything else).
//
// Quoted-printable (RFC 2045 with fixed choices). The encoder copies the
// printable bytes 33-60 and 62-126, copies space and tab unless they are the
// last byte or stand directly before CR LF (then =20 / =09), keeps CR LF as a
// hard line break, escapes every other byte as "=" and two upper-case hex
// digits, escapes "." and the "F" of "From " at the start of a line, and
// writes a soft break "=" CR LF once the line has `lineLength` characters or
// more, unless CR LF comes next. An "F" right after the escape =FF that
// starts four "F" bytes is escaped too (=46): the decoder reads
// "=FFFFFF" plus two digits as one byte, so copying it would lose data.
// The decoder works line by line (a line ends after an LF byte), reads every
// byte with its high bit cleared, drops the line's trailing space, tab, CR
// and LF, treats a final "=" as a soft break, decodes "=" plus two hex digits
// (either case; anything else counts as 0, and so do characters past the end
// of the line) and "=FFFFFF" plus two digits as one byte, and ends every line
// that had an LF with CR LF.
//
// Sizes: counts are taken in 64 bits. The library keeps 32-bit lengths, so an
// input of 2 GiB or more, or one whose output would not fit a StringBuffer,
// is refused: the encoders return false and leave the output as it was, the
// decoders return no block. Nothing is read past `count` bytes.
#pragma once

#include <cstdint>

class DataBuffer;
class StringBuffer;

class ContentCoding {
 public:
  static constexpr int32_t kDefaultLineLength = 72;

  ContentCoding() = default;
  explicit ContentCoding(int32_t lineLength) : lineLength_(lineLength) {}
  virtual ~ContentCoding() = default;

  // Appends the Base64 form of `count` bytes to `out`, after reserving
  // EstimateBase64Size(count) bytes of room. A count of 0 appends nothing and
  // succeeds; a null pointer with a count, or an output that would not fit
  // or whose room cannot be had, appends nothing and gives false.
  bool EncodeBase64(const void* bytes, uint64_t count, StringBuffer& out) const;

  // Room to reserve for the Base64 form of `count` bytes: with
  // q = (5 count + 10) / 3, q + 2q / lineLength + 3, always more than the
  // encoder writes. A line length below 1 counts as 1 here (it breaks lines
  // as 1 does). Counts beyond 2^60 give UINT64_MAX rather than wrapping.
  uint64_t EstimateBase64Size(uint64_t count) const;

  // Decodes up to `count` bytes of Base64 text into a new block from QvAlloc
  // of (3 count) / 4 + 4 bytes, which the caller owns (QvFree, or
  // DataBuffer::TakeOwnership); *decodedCount receives the complete bytes.
  // The byte after them holds the bits of an incomplete last group (or 0)
  // and the one after that is 0. A null text, a null decodedCount or a
  // count of 0 give no block (nullptr), with *decodedCount 0 when given;
  // so does a block that cannot be had (for any other text).
  static uint8_t* DecodeBase64(const char* text, uint64_t count, uint32_t* decodedCount);

  // Appends the complete bytes of DecodeBase64 to `out`, in its own block
  // (which grows when it has less than 3 count / 4 + 4 bytes of room; a
  // block used again costs no new pages), for an owner that keeps a buffer
  // for its decoding. `out` should give up (DataBuffer::SetGivesUpBeyondLimit):
  // when the room cannot be had it gives up and the call gives false. A
  // count of 0 appends nothing and succeeds; a null text with a count gives
  // false.
  static bool DecodeBase64(const char* text, uint64_t count, DataBuffer& out);

  // The DataBuffer form of DecodeBase64 for a text of `count` UTF-16 units
  // that are all ASCII (below 0x80), taken as the bytes of their values, as
  // every ANSI code page that keeps ASCII converts them: the units are read
  // at once, without a converted copy. False, with nothing appended, at a
  // unit from 0x80 up, at a level without Base64's vector blocks (where the
  // byte form's word paths are faster), and when `out` gives up (the room
  // cannot be had).
  static bool DecodeBase64Ascii(const char16_t* units, uint64_t count, DataBuffer& out);

  // Appends the quoted-printable form of `count` bytes to `out`, after
  // reserving `count` bytes of room. Results as EncodeBase64.
  bool EncodeQuotedPrintable(const void* bytes, uint64_t count, StringBuffer& out) const;

  // Decodes quoted-printable text, up to `count` bytes or its first 0 byte,
  // into a new block from QvAlloc (followed by a 0 byte), which the caller
  // owns; *decodedCount receives its length. A null text, a null
  // decodedCount or an empty text give no block, and so does a text whose
  // decoded form cannot be held.
  static uint8_t* DecodeQuotedPrintable(const char* text, uint64_t count, uint32_t* decodedCount);

  // Appends the bytes of DecodeQuotedPrintable to `out`, as the Base64 form
  // above: false when `out` gives up (the decoded form cannot be held).
  static bool DecodeQuotedPrintable(const char* text, uint64_t count, DataBuffer& out);

 private:
  int32_t lineLength_ = kDefaultLineLength;
};
