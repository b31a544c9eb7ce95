// EncodingConvert: the library's one character-set converter. It turns a
// run of bytes in one code page into the bytes of another and appends them
// to a DataBuffer, handling the Unicode forms itself (1200 UTF-16LE, 1201
// UTF-16BE, 65000 UTF-7, 65001 UTF-8, 65005/65006 UTF-32LE/BE), passing the
// table code pages to TableCodePages.h and ISO-2022 (50220-50222 through
// Shift_JIS 932, 50225 through EUC-KR 949) to Iso2022Jp and Iso2022Kr, with
// UTF-16 (or UTF-8) in between.
//
// A converter keeps nothing from one call to the next: callers make one per
// conversion. It only appends to `out`, never clears or shortens it, and it
// reports through its result alone, never through a log.
//
// Convert's result is true when the text arrived without loss and false
// when something was lost or refused. The rules, in the order they apply:
//   - no input (null or length 0): true, nothing appended;
//   - equal code pages: the bytes unchanged (a byte-order mark included);
//   - a code page this converter does not support: false, nothing appended;
//   - from ISO-2022: the text becomes Shift_JIS or EUC-KR bytes, which are
//     then converted from 932 or 949;
//   - byte-order marks of the source: EF BB BF for 65001, FE FF / FF FE for
//     1200 and 1201 are dropped, and the UTF-16 mark also decides the byte
//     order of what follows, whichever of the two numbers was given; UTF-32
//     marks are not recognised. Nothing after the mark: true;
//   - to UTF-7 (65000) or UTF-32: the text is converted to UTF-16 or UTF-8
//     first, and a loss there gives false with nothing appended;
//   - to big-endian UTF-16 (1201) and to ISO-2022: the result of the
//     conversion to 1200, or to 932 / 949, is the result;
//   - from UTF-7: a loss in the UTF-7 text (see Utf7Converter.h) gives
//     false, on whatever route it then takes;
//   - unmappable characters of a table code page are dropped and give
//     false (TableCodePages.h);
//   - UTF-8 carries every character: a four-byte sequence reads as its
//     surrogate pair and a pair is written as one four-byte sequence,
//     while encoded surrogates are read and lone surrogates written one by
//     one (EncodingUtf8.h). The UTF-8 reader drops what it cannot decode
//     (overlong forms, values beyond U+10FFFF) byte by byte without making
//     the result false (Utf8Reference.h), except on the way to UTF-32,
//     where a strict reader stops with false (Utf32Converter.h);
//   - UTF-16 input of odd length: the last byte is dropped; to UTF-8 that
//     makes the result false;
//   - a route that is not to or from UTF-16 (UTF-8 or a table code page to
//     UTF-8 or another table code page) runs in two stages through UTF-16,
//     and only the second stage decides the result: what the first stage
//     dropped does not make it false;
//   - a converter made with Losses::kEveryStage reports every loss: what a
//     first stage dropped, the bytes the UTF-8 reader skipped, an odd last
//     byte of UTF-16BE and a partial last group of UTF-32 make its result
//     false too, and so leave nothing appended on the way to UTF-7 and
//     UTF-32 (a tool that promises to report any loss uses it);
//   - a conversion whose intermediate text or result would not fit the
//     library's 32-bit lengths (kQvMaxBlock) fails: false, nothing
//     appended. When `out` gives up beyond the limit itself
//     (DataBuffer::SetGivesUpBeyondLimit), it is then made to give up
//     (HasGivenUp), so that its owner can tell this failure from a loss.
#pragma once

#include <cstdint>

class DataBuffer;

class EncodingConvert {
 public:
  // Which losses make a result false: those the rules above name
  // (kFinalStage, the library's rule), or every one (kEveryStage).
  enum class Losses { kFinalStage, kEveryStage };

  EncodingConvert() = default;
  explicit EncodingConvert(Losses losses) : everyStage_(losses == Losses::kEveryStage) {}
  EncodingConvert(const EncodingConvert&) = delete;
  EncodingConvert& operator=(const EncodingConvert&) = delete;
  virtual ~EncodingConvert() = default;

  bool Convert(uint32_t fromCodePage, uint32_t toCodePage, const uint8_t* bytes, uint32_t length,
               DataBuffer& out) const;
  // Convert for text that has no byte-order mark to read: the UTF-16LE of
  // the automation interfaces and the 8-bit forms made from it. A leading
  // FF FE, FE FF or EF BB BF is the character U+FEFF or U+FFFE, converted
  // like any other, and never changes the byte order of what follows.
  bool ConvertText(uint32_t fromCodePage, uint32_t toCodePage, const uint8_t* bytes, uint32_t length,
                   DataBuffer& out) const;
  // Convert from / to the ANSI code page as it is at the moment of the call.
  bool ConvertFromAnsi(uint32_t toCodePage, const uint8_t* bytes, uint32_t length, DataBuffer& out) const;
  bool ConvertToAnsi(uint32_t fromCodePage, const uint8_t* bytes, uint32_t length, DataBuffer& out) const;

  // The system's ANSI code page (qv::os::AnsiCodePage), asked afresh at
  // every call. A number that is neither a table code page nor 65001 (which
  // Windows can report) cannot serve as the 8-bit form of text: 1252 is used
  // instead, with one warning on stderr per process.
  static uint32_t AnsiCodePage();

  // Whether Convert knows the code page.
  static bool IsSupported(uint32_t codePage);
  // The supported code pages in ascending order: SupportedCodePage(i) for i
  // below SupportedCodePageCount().
  static uint32_t SupportedCodePageCount();
  static uint32_t SupportedCodePage(uint32_t index);
  // A short name ("UTF-8", "Shift_JIS"), null for an unsupported number.
  static const char* CodePageName(uint32_t codePage);

 private:
  // Whether the source's byte-order mark is read (Convert) or is text
  // (ConvertText).
  enum class Marks { kRead, kText };

  // Convert or ConvertText; decides whether the output can pass the limit.
  bool ConvertWith(uint32_t fromCodePage, uint32_t toCodePage, const uint8_t* bytes, uint32_t length,
                   DataBuffer& out, Marks marks) const;
  // The routes by source and target.
  bool Dispatch(uint32_t fromCodePage, uint32_t toCodePage, const uint8_t* bytes, uint32_t length,
                DataBuffer& out, Marks marks) const;
  // The conversion after the ISO-2022 and target-specific routes: byte-order
  // marks, normalisation of the source, and the route through UTF-16.
  bool Core(uint32_t fromCodePage, uint32_t toCodePage, const uint8_t* bytes, uint32_t length,
            DataBuffer& out, Marks marks) const;
  bool ToUtf7(uint32_t fromCodePage, const uint8_t* bytes, uint32_t length, DataBuffer& out, Marks marks) const;
  bool ToUtf32(uint32_t fromCodePage, bool bigEndian, const uint8_t* bytes, uint32_t length,
               DataBuffer& out, Marks marks) const;
  bool ToUtf16BigEndian(uint32_t fromCodePage, const uint8_t* bytes, uint32_t length, DataBuffer& out,
                        Marks marks) const;
  bool ToIso2022(uint32_t fromCodePage, uint32_t toCodePage, uint32_t viaCodePage, const uint8_t* bytes,
                 uint32_t length, DataBuffer& out, Marks marks) const;
  bool FromIso2022(uint32_t fromCodePage, uint32_t viaCodePage, uint32_t toCodePage, const uint8_t* bytes,
                   uint32_t length, DataBuffer& out) const;
  bool WholeUnits(uint32_t length, uint32_t unitBytes) const;

  // Whether every loss makes the result false (Losses::kEveryStage).
  bool everyStage_ = false;
};
