#include "StreamConvert.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "charset/CodePages.h"
#include "charset/EncodingConvert.h"
#include "charset/TableCodePages.h"
#include "core/DataBuffer.h"

using namespace qv::codepage;

namespace {

// The longest byte-order mark (EF BB BF), kept in front of every piece so
// that the source's mark can be put back before it.
constexpr size_t kMarkRoom = 3;

// The byte-order mark at the start of the input, as Convert reads it, and
// the code page of the text after it (a UTF-16 mark decides the byte order).
struct Mark {
  uint8_t bytes[kMarkRoom] = {};
  size_t length = 0;
  uint32_t codePage = 0;
};

Mark MarkOf(uint32_t codePage, const uint8_t* b, size_t length) {
  Mark mark;
  mark.codePage = codePage;
  if (codePage == kUtf8 && length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    mark.length = 3;
  } else if ((codePage == kUtf16 || codePage == kUtf16BigEndian) && length >= 2 &&
             ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE))) {
    mark.length = 2;
    mark.codePage = b[0] == 0xFE ? kUtf16BigEndian : kUtf16;
  }
  std::memcpy(mark.bytes, b, mark.length);
  return mark;
}

bool IsStateful(uint32_t codePage) {
  return codePage == kUtf7 || codePage == kIso2022Jp || codePage == kIso2022JpEscapedKana ||
         codePage == kIso2022JpShiftedKana || codePage == kIso2022Kr;
}

// How many of the `length` bytes read (more follow) end where a character
// of `codePage` ends, so that what comes next cannot change them.
size_t SettledLength(uint32_t codePage, const uint8_t* b, size_t length) {
  switch (codePage) {
    case kUtf16:
    case kUtf16BigEndian: {
      // Whole units, and a high surrogate waits for the unit after it.
      size_t end = length & ~size_t{1};
      const uint8_t high = codePage == kUtf16 ? b[end - 1] : b[end - 2];
      if ((high & 0xFC) == 0xD8) end -= 2;
      return end;
    }
    case kUtf32:
    case kUtf32BigEndian:
      return length & ~size_t{3};
    case kUtf8: {
      // A sequence never takes in a byte that is not a continuation byte
      // (10xxxxxx), so the input can end before such a byte; one within
      // the last six bytes ends the piece, whatever it leads.
      constexpr size_t kLongestSequence = 6;
      for (size_t back = 1; back <= kLongestSequence; ++back) {
        if ((b[length - back] & 0xC0) != 0x80) return length - back;
      }
      return length;
    }
    default:
      return TableCodePageSettledLength(codePage, b, static_cast<uint32_t>(length));
  }
}

}  // namespace

bool CanStream(uint32_t fromCodePage, uint32_t toCodePage) {
  if (fromCodePage == toCodePage) return true;
  return !IsStateful(fromCodePage) && !IsStateful(toCodePage) && toCodePage != kUtf32 &&
         toCodePage != kUtf32BigEndian;
}

// The first piece is converted as the start of the input, the mark read;
// every later one as text that follows that mark: with the mark put back in
// front when there was one (so that it reads in the same byte order), as
// text with no mark to read otherwise.
StreamResult StreamConvert(uint32_t fromCodePage, uint32_t toCodePage, const StreamReader& read,
                           const StreamWriter& write, size_t pieceBytes) {
  pieceBytes = std::clamp(pieceBytes, kSmallestPieceBytes, kLargestPieceBytes);
  std::vector<uint8_t> buffer(kMarkRoom + pieceBytes);
  uint8_t* const data = buffer.data() + kMarkRoom;
  const bool same = fromCodePage == toCodePage;
  const EncodingConvert convert(EncodingConvert::Losses::kEveryStage);
  DataBuffer converted;
  Mark mark;
  bool lossless = true;
  size_t held = 0;
  for (bool first = true, atEnd = false; !atEnd; first = false) {
    size_t got = 0;
    if (!read(data + held, pieceBytes - held, got)) return StreamResult::kReadFailed;
    held += got;
    atEnd = held < pieceBytes;
    if (first && !same) mark = MarkOf(fromCodePage, data, held);
    const size_t cut = atEnd || same ? held : SettledLength(mark.codePage, data, held);
    const uint32_t length = static_cast<uint32_t>(cut);
    converted.Clear();
    if (first) {
      lossless = convert.Convert(fromCodePage, toCodePage, data, length, converted);
    } else if (mark.length != 0) {
      uint8_t* const start = data - mark.length;
      std::memcpy(start, mark.bytes, mark.length);
      lossless = convert.Convert(fromCodePage, toCodePage, start, static_cast<uint32_t>(mark.length + cut),
                                 converted) && lossless;
    } else {
      lossless = convert.ConvertText(fromCodePage, toCodePage, data, length, converted) && lossless;
    }
    if (converted.Size() != 0 && !write(converted.Data(), converted.Size())) return StreamResult::kWriteFailed;
    std::memmove(data, data + cut, held - cut);
    held -= cut;
  }
  return lossless ? StreamResult::kLossless : StreamResult::kLossy;
}
