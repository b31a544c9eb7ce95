// StreamConvert: qvconv's conversion of an input of any length in pieces,
// for the routes whose result is the same when the text is converted a
// piece at a time (the stateless code pages). Each piece ends where a
// character ends by the source's own rules, so that every piece converts
// exactly as it would within the whole input, and a byte-order mark is read
// at the very start only, as EncodingConvert::Convert reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// The size of the pieces read when nothing else is asked: small enough that
// a piece, its intermediate text and its result stay far below the memory
// the whole input would take.
constexpr size_t kDefaultPieceBytes = size_t{1} << 20;
// The smallest piece: room for a byte-order mark and a character or two.
constexpr size_t kSmallestPieceBytes = 16;
// The largest piece, far below the library's 2 GiB limit on a conversion.
constexpr size_t kLargestPieceBytes = size_t{64} << 20;

// Whether the conversion from `fromCodePage` to `toCodePage` can run in
// pieces: not from or to UTF-7 and ISO-2022, whose text carries a shift state
// from one character to the next, and not to UTF-32, which writes nothing at
// all when any of the input is lost.
bool CanStream(uint32_t fromCodePage, uint32_t toCodePage);

enum class StreamResult { kLossless, kLossy, kReadFailed, kWriteFailed };

// Fills `room` bytes at `into` and says how many it put there, fewer only at
// the end of the input; false when the input cannot be read.
using StreamReader = std::function<bool(uint8_t* into, size_t room, size_t& got)>;
// Writes `length` bytes; false when they cannot be written.
using StreamWriter = std::function<bool(const uint8_t* bytes, size_t length)>;

// Converts all the input to the output in pieces of about `pieceBytes`
// (held to kSmallestPieceBytes..kLargestPieceBytes); the result is lossy
// when any stage of any piece lost something (EncodingConvert's
// Losses::kEveryStage).
StreamResult StreamConvert(uint32_t fromCodePage, uint32_t toCodePage, const StreamReader& read,
                           const StreamWriter& write, size_t pieceBytes = kDefaultPieceBytes);
