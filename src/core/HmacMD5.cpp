// MD5 as RFC 1321 describes it: 64-byte blocks read as sixteen little-endian
// words, four rounds of sixteen steps each, the bit count appended
// little-endian after the padding.
#include "core/HmacMD5.h"

#include <cstring>

namespace {

// Per-step shift amounts, four per round.
constexpr uint32_t kShifts[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// floor(abs(sin(i + 1)) * 2^32) for the 64 steps.
constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a,
    0xa8304613, 0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
    0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340,
    0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8,
    0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
    0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92,
    0xffeff47d, 0x85845dd1, 0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// n must stay within 1 to 31, since shifting a 32-bit value by 32 is undefined; the shift table
// runs from 4 to 23.
constexpr uint32_t RotateLeft(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

uint32_t LoadLittleEndian(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void StoreLittleEndian(uint32_t value, uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The round function and the message word of step i (0..63).
uint32_t Mix(uint32_t i, uint32_t b, uint32_t c, uint32_t d, uint32_t& word) {
  switch (i / 16) {
    case 0:
      word = i;
      return (b & c) | (~b & d);
    case 1:
      // From step 16 on the words are taken out of order: step 16 uses word 81 % 16 = 1, step 17
      // word 86 % 16 = 6.
      word = (5 * i + 1) % 16;
      return (b & d) | (c & ~d);
    case 2:
      word = (3 * i + 5) % 16;
      return b ^ c ^ d;
    default:
      word = (7 * i) % 16;
      return c ^ (b | ~d);
  }
}

void Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (uint32_t i = 0; i < 64; ++i) {
    uint32_t word = 0;
    const uint32_t f = Mix(i, b, c, d, word);
    const uint32_t rotated = RotateLeft(a + f + x[word] + kSines[i], kShifts[i / 16][i % 4]);
    // The order matters: each assignment reads the variable that the next one overwrites, and b
    // changes last so that c receives its old value.
    a = d;
    d = c;
    c = b;
    b += rotated;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void HmacMD5::Init(Context& context) {
  context.count[0] = context.count[1] = 0;
  context.state[0] = 0x67452301;
  context.state[1] = 0xefcdab89;
  context.state[2] = 0x98badcfe;
  context.state[3] = 0x10325476;
}

// The fill level of the partial block is not stored but derived from the bit count. Feeding 100
// bytes to a fresh context transforms one block and buffers 36 bytes; the count is then 800, and
// the next call finds (800 >> 3) & 63 = 36.
void HmacMD5::Update(Context& context, const void* bytes, uint32_t length) {
  const auto* input = static_cast<const uint8_t*>(bytes);
  uint32_t used = (context.count[0] >> 3) & 0x3F;
  // The bit count is 64 bits wide, kept as two words; carry into the high one.
  const uint32_t lowBits = length << 3;
  context.count[0] += lowBits;
  // An unsigned sum smaller than its addend has wrapped, which means a carry.
  if (context.count[0] < lowBits) ++context.count[1];
  // These are the three top bits that the shift by 3 pushed out of lowBits: 2^29 bytes add 0 to
  // the low word and 1 to the high one.
  context.count[1] += length >> 29;

  uint32_t done = 0;
  const uint32_t room = 64 - used;
  if (length >= room) {
    std::memcpy(context.buffer + used, input, room);
    Transform(context.state, context.buffer);
    for (done = room; length - done >= 64; done += 64) Transform(context.state, input + done);
    used = 0;
  }
  if (length > done) std::memcpy(context.buffer + used, input + done, length - done);
}

// The count is saved before padding, because the Update calls below add the padding to it as well.
void HmacMD5::Final(uint8_t digest[16], Context& context) {
  uint8_t bits[8];
  StoreLittleEndian(context.count[0], bits);
  StoreLittleEndian(context.count[1], bits + 4);
  // Pad with 0x80 and zeros to 56 bytes modulo 64, then the 8-byte count.
  static const uint8_t kPadding[64] = {0x80};
  const uint32_t used = (context.count[0] >> 3) & 0x3F;
  // At least one padding byte is needed for the 0x80. With 3 bytes used, 53 follow and the count
  // ends the block at 64; with 60 used, 60 follow and the count ends a second block at 128.
  const uint32_t padLength = used < 56 ? 56 - used : 120 - used;
  Update(context, kPadding, padLength);
  Update(context, bits, sizeof bits);
  for (int i = 0; i < 4; ++i) StoreLittleEndian(context.state[i], digest + 4 * i);
  std::memset(&context, 0, sizeof context);
}
