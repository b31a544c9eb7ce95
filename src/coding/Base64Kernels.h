// Base64Kernels: the vector steps of ContentCoding's Base64 coder, chosen
// per vector level (core/VectorLevel.h). They do only the common case and
// stop where it ends, so the coder's plain rules take everything else:
//   - encoding: runs of whole groups, with CR LF after each line's;
//   - decoding: from a group boundary, blocks of alphabet characters, with
//     the runs of white space that fall between groups stepped over.
// The byte-shuffle kernels need SSSE3; below it (and off x86) both steps
// do nothing and the coder's word-at-a-time paths take the whole input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace base64kernels {

// The bytes the decoder skips wherever they stand.
// (Any character: a UTF-16 unit is never cut to a byte here.)
inline bool IsSpace(uint32_t c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; }

// Encodes up to `groups` groups (three bytes in, four characters out)
// from in[0, count) into out, with CR LF after every `groupsPerLine`
// groups; `leftInLine` (1 to groupsPerLine) says how many groups the line
// at `out` still takes before its break, and is updated. Writes into
// out[0, room) only, reads nothing at or past in[count], and stops where
// less than a block of groups, of input or of room is left, or at once when
// the lines are shorter than its vectors. Returns the groups encoded; the
// bytes written (characters and line breaks) go to `written`.
size_t EncodeGroups(const uint8_t* in, size_t groups, size_t count, size_t groupsPerLine, size_t& leftInLine,
                    uint8_t* out, size_t room, size_t& written);

// From a group boundary at in[i] (i <= count): decodes blocks of alphabet
// characters into out[pos...], three bytes a group, and steps over white
// space that stands at a group boundary. Stops at the first group that
// holds any other byte (at its start: the coder's rules take it from
// there), or when less than a block is left. Writes no further than the
// coder's block of 3 count / 4 + 4 bytes allows, and reads nothing past
// in[count]. Returns the position reached; `pos` follows it.
size_t DecodeBlocks(const uint8_t* in, size_t count, size_t i, uint8_t* out, size_t& pos);

// DecodeBlocks of text given as UTF-16 units, each block's units narrowed
// with saturation as it is loaded: a unit from 0x80 up becomes a byte
// outside the alphabet (0x80-0xFF, or 0 from 0x8000 up), so the group that
// holds it is left to the coder, which reads the unit itself.
size_t DecodeBlocks(const char16_t* in, size_t count, size_t i, uint8_t* out, size_t& pos);

// Whether the active level has decoding blocks (SSSE3 and up).
bool HasDecodingBlocks();

}  // namespace base64kernels
