#include "charset/EncodingConvert.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "charset/CodePages.h"
#include "charset/Iso2022Jp.h"
#include "charset/Iso2022Kr.h"
#include "charset/TableCodePages.h"
#include "charset/Utf32Converter.h"
#include "charset/Utf7Converter.h"
#include "charset/Utf8FastPath.h"
#include "charset/Utf8Reference.h"
#include "core/DataBuffer.h"
#include "core/Memory.h"
#include "core/OutputCursor.h"
#include "os/Os.h"

namespace {

using namespace qv::codepage;

constexpr uint32_t kFallbackAnsiCodePage = kWindowsLatin1;

struct NamedCodePage {
  uint32_t number;
  const char* name;
};

// The code pages this class handles itself, in ascending order.
constexpr NamedCodePage kOwnCodePages[] = {
    {kUtf16, "UTF-16LE"},
    {kUtf16BigEndian, "UTF-16BE"},
    {kIso2022Jp, "ISO-2022-JP"},
    {kIso2022JpEscapedKana, "ISO-2022-JP (output as 50220)"},
    {kIso2022JpShiftedKana, "ISO-2022-JP (output as 50220)"},
    {kIso2022Kr, "ISO-2022-KR"},
    {kUtf7, "UTF-7"},
    {kUtf8, "UTF-8"},
    {kUtf32, "UTF-32LE"},
    {kUtf32BigEndian, "UTF-32BE"},
};
constexpr uint32_t kOwnCodePageCount = sizeof kOwnCodePages / sizeof kOwnCodePages[0];

const NamedCodePage* FindOwnCodePage(uint32_t codePage) {
  for (const NamedCodePage& page : kOwnCodePages) {
    if (page.number == codePage) return &page;
  }
  return nullptr;
}

bool IsIso2022Jp(uint32_t codePage) { return codePage >= kIso2022Jp && codePage <= kIso2022JpShiftedKana; }

// A capacity hint: room for `extra` more bytes, so that the appends of a
// route do not regrow the buffer. Never more than the library's largest
// block; the appends themselves decide what happens beyond it (a Stage
// gives up there).
void ReserveFor(DataBuffer& out, uint64_t extra) {
  out.Reserve(static_cast<uint32_t>(std::min(uint64_t{out.Size()} + extra, kQvMaxBlock)));
}

// The most bytes any route writes, into its result or an intermediate
// text, for one byte of input (UTF-7 writes up to 5 bytes for a unit, a
// Shift_JIS byte may cost an ISO-2022 escape on either side), with room to
// spare; and a little more for a short input's fixed costs (the ISO-2022-KR
// header).
constexpr uint64_t kMostBytesPerInputByte = 16;
constexpr uint64_t kMostFixedBytes = 64;
// What a producer may claim behind its output beyond what it then writes
// (a piece of a few KiB at the end of its input), with room to spare: a
// claim that passes the limit fails as an append would.
constexpr uint64_t kMostClaimedAhead = uint64_t{1} << 20;

bool IsUnicodeWithoutState(uint32_t codePage) {
  return codePage == kUtf16 || codePage == kUtf16BigEndian || codePage == kUtf8 || codePage == kUtf32 ||
         codePage == kUtf32BigEndian;
}

// The most bytes a conversion from `fromCodePage` to `toCodePage` can write
// for one byte of input. Between the Unicode forms without a shift state
// and the table code pages the text passes as UTF-16 (or UTF-8), and every
// input byte gives at most one unit (a table page's byte or pair at most
// one, which the whole-table tests check for every page; a UTF-8 byte at
// most one, valid or not; UTF-16 and UTF-32 half a unit); a unit becomes
// at most four bytes of UTF-32, three of UTF-8 and two of UTF-16 or of a
// table page. Anything with UTF-7 or ISO-2022 on either side is held to
// the general bound.
uint64_t MostBytesPerInputByte(uint32_t fromCodePage, uint32_t toCodePage) {
  const auto plain = [](uint32_t codePage) { return IsUnicodeWithoutState(codePage) || IsTableCodePage(codePage); };
  if (fromCodePage == toCodePage) return 1;
  if (!plain(fromCodePage) || !plain(toCodePage)) return kMostBytesPerInputByte;
  if (toCodePage == kUtf32 || toCodePage == kUtf32BigEndian) return 4;
  return toCodePage == kUtf8 ? 3 : 2;
}

// An intermediate text, or a large conversion's result: it gives up rather
// than pass the library's limit, and the route then fails.
class Stage : public DataBuffer {
 public:
  Stage() { SetGivesUpBeyondLimit(); }
};

// A conversion that could not fit: false with nothing appended, and `out`
// made to give up when it asked to be told this way.
bool TooLarge(DataBuffer& out) {
  if (out.GivesUpBeyondLimit()) out.GiveUp();
  return false;
}

// A run of bytes and the code page they are in.
struct Text {
  uint32_t codePage;
  const uint8_t* bytes;
  uint32_t length;
};

Text Of(uint32_t codePage, const DataBuffer& buffer) { return Text{codePage, buffer.Data(), buffer.Size()}; }

// Drops the source's byte-order mark. For UTF-16 the mark also says which
// byte order the rest is in, whichever of 1200 and 1201 was named: the text
// continues as 1201 after FE FF and as 1200 after FF FE.
Text AfterByteOrderMark(Text text) {
  const uint8_t* b = text.bytes;
  if (text.codePage == kUtf8 && text.length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    return Text{kUtf8, b + 3, text.length - 3};
  }
  if ((text.codePage == kUtf16 || text.codePage == kUtf16BigEndian) && text.length >= 2) {
    if (b[0] == 0xFE && b[1] == 0xFF) return Text{kUtf16BigEndian, b + 2, text.length - 2};
    if (b[0] == 0xFF && b[1] == 0xFE) return Text{kUtf16, b + 2, text.length - 2};
  }
  return text;
}

// The bytes of every complete pair exchanged; an odd last byte is dropped.
void SwapPairs(const uint8_t* bytes, uint32_t length, DataBuffer& out) {
  OutputCursor cursor(out);
  for (uint32_t at = 0; length - at >= 2; at += 2) {
    uint8_t* pair = cursor.Claim(2);
    pair[0] = bytes[at + 1];
    pair[1] = bytes[at];
    cursor.Commit(2);
  }
}

// Whether the UTF-8 reader took all of `text`; only asked when every loss
// counts, since the reader's own result never says.
bool Utf8ReadWhole(const Text& text, bool everyStage) {
  return !everyStage || Utf8Reference::DecodesEveryByte(text.bytes, text.length);
}

// The routes between a source that is UTF-16LE, UTF-8 or a table code page
// and a target that is one of those; `everyStage` as
// EncodingConvert::Losses::kEveryStage.
bool Route(const Text& from, uint32_t toCodePage, DataBuffer& out, bool everyStage) {
  // The table conversions make room for their output themselves.
  if (from.codePage == kUtf16) {
    if (toCodePage == kUtf16) {
      out.Append(from.bytes, from.length);
      return true;
    }
    if (toCodePage != kUtf8) return EncodeTableCodePage(toCodePage, from.bytes, from.length, out);
    ReserveFor(out, from.length / 2 + 4);
    return Utf8FastPath::Utf16ToUtf8(from.bytes, from.length, out);
  }
  if (toCodePage == kUtf16) {
    if (from.codePage != kUtf8) return DecodeTableCodePage(from.codePage, from.bytes, from.length, out);
    ReserveFor(out, uint64_t{from.length} * 2);
    return Utf8FastPath::Utf8ToUtf16TakingEveryByte(from.bytes, from.length, out) || !everyStage;
  }
  if (from.codePage == kUtf8 && toCodePage == kUtf8) {
    // Only reached from UTF-32: the text is read and written again, which
    // drops what the UTF-8 reader cannot take.
    ReserveFor(out, from.length);
    return Utf8Reference::Utf8ToUtf8(from.bytes, from.length, out) && Utf8ReadWhole(from, everyStage);
  }
  // Two stages through UTF-16; the first stage's losses are reported only
  // when every loss counts.
  Stage utf16;
  ReserveFor(utf16, uint64_t{from.length} * 2 + 4);
  const bool first = Route(from, kUtf16, utf16, everyStage) || !everyStage;
  if (utf16.HasGivenUp()) return TooLarge(out);
  return Route(Of(kUtf16, utf16), toCodePage, out, everyStage) && first;
}

}  // namespace

bool EncodingConvert::Convert(uint32_t fromCodePage, uint32_t toCodePage, const uint8_t* bytes,
                              uint32_t length, DataBuffer& out) const {
  return ConvertWith(fromCodePage, toCodePage, bytes, length, out, Marks::kRead);
}

bool EncodingConvert::ConvertText(uint32_t fromCodePage, uint32_t toCodePage, const uint8_t* bytes,
                                  uint32_t length, DataBuffer& out) const {
  return ConvertWith(fromCodePage, toCodePage, bytes, length, out, Marks::kText);
}

// A conversion that cannot pass the limit, whatever the text, writes
// straight into `out`, into the room a caller may have made there. Only one
// that can really pass it (its route's most output behind what `out`
// holds) is gathered in a Stage first, so that one that turns out too
// large appends nothing; into an empty `out` the result then moves rather
// than being copied.
bool EncodingConvert::ConvertWith(uint32_t fromCodePage, uint32_t toCodePage, const uint8_t* bytes,
                                  uint32_t length, DataBuffer& out, Marks marks) const {
  if (!bytes || length == 0) return true;
  const uint64_t most =
      length * MostBytesPerInputByte(fromCodePage, toCodePage) + kMostFixedBytes + kMostClaimedAhead;
  if (uint64_t{out.Size()} + most <= kQvMaxBlock) return Dispatch(fromCodePage, toCodePage, bytes, length, out, marks);
  Stage result;
  const bool lossless = Dispatch(fromCodePage, toCodePage, bytes, length, result, marks);
  if (result.HasGivenUp() || result.Size() > kQvMaxBlock - out.Size()) return TooLarge(out);
  if (out.Size() == 0) {
    out.Swap(result);
  } else {
    out.Append(result.Data(), result.Size());
  }
  return lossless;
}

bool EncodingConvert::Dispatch(uint32_t fromCodePage, uint32_t toCodePage, const uint8_t* bytes,
                               uint32_t length, DataBuffer& out, Marks marks) const {
  if (fromCodePage == toCodePage) {
    out.Append(bytes, length);
    return true;
  }
  if (!IsSupported(fromCodePage) || !IsSupported(toCodePage)) return false;
  if (IsIso2022Jp(fromCodePage)) return FromIso2022(fromCodePage, kShiftJis, toCodePage, bytes, length, out);
  if (fromCodePage == kIso2022Kr) return FromIso2022(fromCodePage, kEucKr, toCodePage, bytes, length, out);
  switch (toCodePage) {
    case kUtf7:
      return ToUtf7(fromCodePage, bytes, length, out, marks);
    case kUtf32:
    case kUtf32BigEndian:
      return ToUtf32(fromCodePage, toCodePage == kUtf32BigEndian, bytes, length, out, marks);
    case kUtf16BigEndian:
      return ToUtf16BigEndian(fromCodePage, bytes, length, out, marks);
    case kIso2022Kr:
      return ToIso2022(fromCodePage, toCodePage, kEucKr, bytes, length, out, marks);
    default:
      break;
  }
  if (IsIso2022Jp(toCodePage)) return ToIso2022(fromCodePage, toCodePage, kShiftJis, bytes, length, out, marks);
  return Core(fromCodePage, toCodePage, bytes, length, out, marks);
}

bool EncodingConvert::FromIso2022(uint32_t fromCodePage, uint32_t viaCodePage, uint32_t toCodePage,
                                  const uint8_t* bytes, uint32_t length, DataBuffer& out) const {
  Stage via;
  if (fromCodePage == kIso2022Kr) {
    Iso2022Kr().Decode(bytes, length, via);
  } else {
    Iso2022Jp().Decode(bytes, length, via);
  }
  if (via.HasGivenUp()) return TooLarge(out);
  if (via.Size() == 0) return true;
  return Convert(viaCodePage, toCodePage, via.Data(), via.Size(), out);
}

bool EncodingConvert::ToIso2022(uint32_t fromCodePage, uint32_t toCodePage, uint32_t viaCodePage,
                                const uint8_t* bytes, uint32_t length, DataBuffer& out, Marks marks) const {
  Stage via;
  const bool lossless = Core(fromCodePage, viaCodePage, bytes, length, via, marks);
  if (via.HasGivenUp()) return TooLarge(out);
  if (via.Size() == 0) return lossless;
  if (toCodePage == kIso2022Kr) {
    Iso2022Kr().Encode(via.Data(), via.Size(), out);
  } else {
    Iso2022Jp().Encode(via.Data(), via.Size(), out);
  }
  return lossless;
}

bool EncodingConvert::ToUtf7(uint32_t fromCodePage, const uint8_t* bytes, uint32_t length, DataBuffer& out,
                             Marks marks) const {
  Stage utf16;
  const bool lossless = Core(fromCodePage, kUtf16, bytes, length, utf16, marks);
  if (utf16.HasGivenUp()) return TooLarge(out);
  if (!lossless) return false;
  Utf7Converter::Encode(utf16.Data(), utf16.Size(), out);
  return true;
}

bool EncodingConvert::ToUtf32(uint32_t fromCodePage, bool bigEndian, const uint8_t* bytes, uint32_t length,
                              DataBuffer& out, Marks marks) const {
  Stage utf8;
  const bool lossless = Core(fromCodePage, kUtf8, bytes, length, utf8, marks);
  if (utf8.HasGivenUp()) return TooLarge(out);
  if (!lossless) return false;
  ReserveFor(out, uint64_t{utf8.Size()} * 4);
  return Utf32Converter::FromUtf8(utf8.Data(), utf8.Size(), bigEndian, out);
}

// The conversion to 1200 decides the result, as it does for a 1200 target:
// a big-endian target loses nothing the little-endian one would keep.
bool EncodingConvert::ToUtf16BigEndian(uint32_t fromCodePage, const uint8_t* bytes, uint32_t length,
                                       DataBuffer& out, Marks marks) const {
  Stage utf16;
  const bool lossless = Core(fromCodePage, kUtf16, bytes, length, utf16, marks);
  if (utf16.HasGivenUp()) return TooLarge(out);
  SwapPairs(utf16.Data(), utf16.Size(), out);
  return lossless && WholeUnits(utf16.Size(), 2);
}

bool EncodingConvert::Core(uint32_t fromCodePage, uint32_t toCodePage, const uint8_t* bytes, uint32_t length,
                           DataBuffer& out, Marks marks) const {
  if (!bytes || length == 0) return true;
  Text text{fromCodePage, bytes, length};
  if (marks == Marks::kRead) text = AfterByteOrderMark(text);
  if (text.length == 0) return true;
  if (text.codePage == toCodePage) {
    out.Append(text.bytes, text.length);
    return true;
  }
  // The source becomes UTF-16LE or UTF-8.
  Stage normalised;
  bool lossless = true;
  switch (text.codePage) {
    case kUtf16BigEndian:
      lossless = WholeUnits(text.length, 2);
      SwapPairs(text.bytes, text.length, normalised);
      text = Of(kUtf16, normalised);
      break;
    case kUtf32:
    case kUtf32BigEndian:
      lossless = WholeUnits(text.length, 4);
      Utf32Converter::ToUtf8(text.bytes, text.length, text.codePage == kUtf32BigEndian, normalised);
      text = Of(kUtf8, normalised);
      break;
    case kUtf7:
      lossless = Utf7Converter::Decode(text.bytes, text.length, normalised);
      text = Of(kUtf16, normalised);
      break;
    default:
      break;
  }
  if (normalised.HasGivenUp()) return TooLarge(out);
  if (text.length == 0) return lossless;
  return Route(text, toCodePage, out, everyStage_) && lossless;
}

// Whether a text of `length` bytes is made of whole units of `unitBytes`:
// the partial last unit that SwapPairs and the UTF-32 reader drop counts as
// a loss only when every loss counts.
bool EncodingConvert::WholeUnits(uint32_t length, uint32_t unitBytes) const {
  return !everyStage_ || length % unitBytes == 0;
}

bool EncodingConvert::ConvertFromAnsi(uint32_t toCodePage, const uint8_t* bytes, uint32_t length,
                                      DataBuffer& out) const {
  return Convert(AnsiCodePage(), toCodePage, bytes, length, out);
}

bool EncodingConvert::ConvertToAnsi(uint32_t fromCodePage, const uint8_t* bytes, uint32_t length,
                                    DataBuffer& out) const {
  return Convert(fromCodePage, AnsiCodePage(), bytes, length, out);
}

uint32_t EncodingConvert::AnsiCodePage() {
  const uint32_t codePage = qv::os::AnsiCodePage();
  if (IsTableCodePage(codePage) || codePage == kUtf8) return codePage;
  static std::atomic<bool> warned{false};
  if (!warned.exchange(true)) {
    std::fprintf(stderr, "quorvel: the ANSI code page %u is not supported; using %u\n",
                 static_cast<unsigned>(codePage), static_cast<unsigned>(kFallbackAnsiCodePage));
  }
  return kFallbackAnsiCodePage;
}

bool EncodingConvert::IsSupported(uint32_t codePage) {
  return FindOwnCodePage(codePage) != nullptr || IsTableCodePage(codePage);
}

uint32_t EncodingConvert::SupportedCodePageCount() { return kOwnCodePageCount + TableCodePageCount(); }

uint32_t EncodingConvert::SupportedCodePage(uint32_t index) {
  // Both lists are sorted: merge them up to the index asked for.
  uint32_t own = 0;
  uint32_t table = 0;
  const uint32_t tableCount = TableCodePageCount();
  uint32_t number = 0;
  for (uint32_t i = 0; i <= index; ++i) {
    const bool takeOwn =
        own < kOwnCodePageCount && (table == tableCount || kOwnCodePages[own].number < TableCodePageNumber(table));
    if (takeOwn) {
      number = kOwnCodePages[own++].number;
    } else if (table < tableCount) {
      number = TableCodePageNumber(table++);
    } else {
      return 0;
    }
  }
  return number;
}

const char* EncodingConvert::CodePageName(uint32_t codePage) {
  const NamedCodePage* own = FindOwnCodePage(codePage);
  return own ? own->name : TableCodePageName(codePage);
}
