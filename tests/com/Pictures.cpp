/*
 * Turns pixels drawn through GDI into Picture values and compares them with PNG files. DibCanvas
 * gives a test a bitmap to draw on, and Take copies its pixels out; TakeWindow does the same for a
 * window by copying it onto a canvas first. MatchesReference encodes the picture, saves it, then
 * reads and decodes the reference and looks for the first differing pixel. The encoder and decoder
 * here cover 8-bit RGB without interlacing, with zlib doing the compression and the checksums.
 */
#include "Pictures.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace comtest {

namespace {

// Where the pictures live: given at build time as Linux paths, reached
// through drive Z:.
std::string WindowsPath(const char* linuxPath, const std::string& name) {
  // Wine maps drive Z: to the Linux root, so "/a/b" and "x.png" become "Z:\a\b\x.png". An empty
  // name gives the directory itself with a trailing backslash.
  std::string path = std::string("Z:") + linuxPath + "/" + name;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// PNG stores its numbers with the highest byte first: 258 is written as 0, 0, 1, 2.
void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t GetBigEndian(const uint8_t* in) {
  // The first three bytes are widened to unsigned before shifting. As plain int, a first byte of
  // 128 or more would be shifted into the sign bit.
  return uint32_t{in[0]} << 24 | uint32_t{in[1]} << 16 | uint32_t{in[2]} << 8 | in[3];
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  // Marks the position after the length field, because the checksum covers the type and the data
  // but not the length. A chunk without data, such as IEND, still takes 12 bytes.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian(out, crc32(0, out.data() + start, static_cast<uInt>(out.size() - start)));
}

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// An 8-bit RGB PNG, each row unfiltered.
std::vector<uint8_t> EncodePng(const Picture& picture) {
  std::vector<uint8_t> raw;
  const size_t stride = static_cast<size_t>(picture.width) * 3;
  for (int y = 0; y < picture.height; ++y) {
    // Each row starts with a byte naming its filter, and 0 means the bytes follow unchanged. A 2
    // by 2 picture has a stride of 6 and so gives 14 raw bytes.
    raw.push_back(0);
    raw.insert(raw.end(), picture.rgb.begin() + y * stride, picture.rgb.begin() + (y + 1) * stride);
  }
  // The upper limit for the compressed size. compress2 replaces it with the size really used, and
  // the vector is then cut to that.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(packedSize);

  std::vector<uint8_t> png(kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  PutBigEndian(header, static_cast<uint32_t>(picture.width));
  PutBigEndian(header, static_cast<uint32_t>(picture.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});
  return png;
}

// Predicts a byte from the neighbour closest to left + up - upLeft, with ties going to left, then
// up. For left 10, up 20 and upLeft 12 the estimate is 18, the distances are 8, 2 and 6, and the
// result is 20. The order of the ties is part of the format and must stay.
uint8_t Paeth(int left, int up, int upLeft) {
  const int estimate = left + up - upLeft;
  const int toLeft = std::abs(estimate - left);
  const int toUp = std::abs(estimate - up);
  const int toUpLeft = std::abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return static_cast<uint8_t>(left);
  return static_cast<uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// Reads 8-bit RGB PNGs without interlacing (any row filters), which is what
// EncodePng and the usual image tools write for these pictures.
bool DecodePng(const std::vector<uint8_t>& png, Picture& picture, std::string& problem) {
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) {
    problem = "not a PNG file";
    return false;
  }
  std::vector<uint8_t> packed;
  // The smallest chunk has 12 bytes: length, type and checksum of 4 each. The loop condition
  // guarantees them, so the subtraction in the length check cannot wrap, and a huge length is
  // refused without overflowing a sum.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = GetBigEndian(&png[at]);
    if (length > png.size() - at - 12) break;
    const char* type = reinterpret_cast<const char*>(&png[at + 4]);
    const uint8_t* data = &png[at + 8];
    if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
      picture.width = static_cast<int>(GetBigEndian(data));
      picture.height = static_cast<int>(GetBigEndian(data + 4));
      // Bytes 8, 9 and 12 of the header are the bit depth, the colour type (2 is RGB) and the
      // interlace method.
      if (data[8] != 8 || data[9] != 2 || data[12] != 0) {
        problem = "only 8-bit RGB pictures without interlacing are read";
        return false;
      }
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // An encoder may split one zlib stream over several IDAT chunks, so they are joined before
      // anything is unpacked.
      packed.insert(packed.end(), data, data + length);
    }
    at += 12 + length;
  }
  const size_t stride = static_cast<size_t>(picture.width) * 3;
  std::vector<uint8_t> raw((stride + 1) * picture.height);
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (picture.width <= 0 || picture.height <= 0 ||
      uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
      rawSize != raw.size()) {
    problem = "damaged or truncated picture data";
    return false;
  }
  picture.rgb.assign(stride * picture.height, 0);
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t filter = raw[y * (stride + 1)];
    const uint8_t* in = &raw[y * (stride + 1) + 1];
    uint8_t* row = &picture.rgb[y * stride];
    // Points at the row above, already decoded in the output, because the filters predict from
    // finished bytes and not from filtered ones. The first row has none, and zeros stand for it.
    const uint8_t* previous = y > 0 ? row - stride : nullptr;
    for (size_t x = 0; x < stride; ++x) {
      // Three bytes back is the same colour channel of the pixel to the left. The first pixel of a
      // row uses 0.
      const int left = x >= 3 ? row[x - 3] : 0;
      const int up = previous != nullptr ? previous[x] : 0;
      const int upLeft = previous != nullptr && x >= 3 ? previous[x - 3] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = left; break;
        case 2: predicted = up; break;
        case 3: predicted = (left + up) / 2; break;
        case 4: predicted = Paeth(left, up, upLeft); break;
        default:
          problem = "unknown row filter";
          return false;
      }
      // The sum is meant to wrap at 256: a stored 250 with a prediction of 10 gives 4.
      row[x] = static_cast<uint8_t>(in[x] + predicted);
    }
  }
  return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing comes first in the expression so that the file is closed after a short write too. Its
  // result counts because buffered bytes may fail to reach the disk only then.
  return std::fclose(file) == 0 && written;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  uint8_t block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
  std::fclose(file);
  return true;
}

}  // namespace

DibCanvas::DibCanvas(int width, int height, COLORREF fill) : width_(width), height_(height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  dc_ = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bits_ = static_cast<uint32_t*>(bits);
  // The bitmap that came with the DC is kept, because the destructor has to put it back.
  previous_ = SelectObject(dc_, bitmap_);
  // COLORREF keeps red in the lowest byte, while a 32-bit DIB pixel keeps blue there. RGB(1, 2, 3)
  // is 0x030201 and becomes the pixel 0x010203.
  const uint32_t pixel = uint32_t{GetRValue(fill)} << 16 | uint32_t{GetGValue(fill)} << 8 | GetBValue(fill);
  for (int i = 0; i < width * height; ++i) bits_[i] = pixel;
}

DibCanvas::~DibCanvas() {
  // A bitmap cannot be deleted properly while it is selected into a DC, so the old one goes back
  // first.
  SelectObject(dc_, previous_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

Picture DibCanvas::Take() const {
  // GDI may batch drawing calls. Flushing makes them reach the bitmap before its memory is read
  // directly.
  GdiFlush();
  Picture picture{width_, height_, {}};
  for (int i = 0; i < width_ * height_; ++i) {
    picture.rgb.insert(picture.rgb.end(), {static_cast<uint8_t>(bits_[i] >> 16),
                                           static_cast<uint8_t>(bits_[i] >> 8), static_cast<uint8_t>(bits_[i])});
  }
  return picture;
}

Picture TakeWindow(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  // A client rectangle starts at 0, 0, so right and bottom are its width and height.
  DibCanvas canvas(client.right, client.bottom, RGB(0, 0, 0));
  HDC windowDc = GetDC(window);
  BitBlt(canvas.Dc(), 0, 0, client.right, client.bottom, windowDc, 0, 0, SRCCOPY);
  ReleaseDC(window, windowDc);
  return canvas.Take();
}

::testing::AssertionResult MatchesReference(const Picture& got, const std::string& name) {
  const std::string file = name + ".png";
  const std::string reference = WindowsPath(QV_REFERENCE_PICTURES, file);
  // The result is ignored because the call also fails when the directory exists already. A
  // directory that is really missing shows up as a failed write below.
  CreateDirectoryA(WindowsPath(QV_GOT_PICTURES, "").c_str(), nullptr);
  const std::string saved = WindowsPath(QV_GOT_PICTURES, file);
  const std::vector<uint8_t> png = EncodePng(got);
  // Saved before any comparison, so the failure messages below can name a file that exists.
  if (!WriteFile(saved, png)) return ::testing::AssertionFailure() << "cannot write " << saved;
  const char* write = std::getenv("QV_WRITE_REFERENCE_PICTURES");
  if (write != nullptr && std::strcmp(write, "1") == 0) {
    if (!WriteFile(reference, png)) return ::testing::AssertionFailure() << "cannot write " << reference;
    return ::testing::AssertionSuccess() << "wrote " << reference;
  }
  std::vector<uint8_t> bytes;
  Picture expected;
  std::string problem;
  if (!ReadFile(reference, bytes)) {
    return ::testing::AssertionFailure() << "no reference picture " << reference << "; got " << saved
                                         << " (QV_WRITE_REFERENCE_PICTURES=1 writes it)";
  }
  if (!DecodePng(bytes, expected, problem)) {
    return ::testing::AssertionFailure() << reference << ": " << problem;
  }
  // The sizes must agree before the loop below, which uses one index for both pixel arrays.
  if (expected.width != got.width || expected.height != got.height) {
    return ::testing::AssertionFailure() << "got " << got.width << "x" << got.height << ", the reference "
                                         << reference << " is " << expected.width << "x" << expected.height
                                         << "; got saved as " << saved;
  }
  for (size_t i = 0; i < got.rgb.size(); i += 3) {
    if (std::memcmp(&got.rgb[i], &expected.rgb[i], 3) != 0) {
      // Turns the byte offset into a position: in a picture 10 pixels wide, offset 69 is pixel 23,
      // at column 3 of row 2. The search ends at the first difference.
      const size_t pixel = i / 3;
      char colours[64];
      std::snprintf(colours, sizeof colours, "#%02X%02X%02X where the reference has #%02X%02X%02X", got.rgb[i],
                    got.rgb[i + 1], got.rgb[i + 2], expected.rgb[i], expected.rgb[i + 1], expected.rgb[i + 2]);
      return ::testing::AssertionFailure() << "pixel (" << pixel % got.width << ", " << pixel / got.width << ") is "
                                           << colours << "; got saved as " << saved << ", reference " << reference;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace comtest
