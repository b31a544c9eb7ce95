// Pictures of the COM client tests: what a control drew, taken from a
// 32-bpp DIB section, saved as PNG and compared pixel for pixel with a
// committed reference PNG (tests/com/pictures).
//
// A failed comparison names the file the test saved what it got to, so it
// can be looked at. With QV_WRITE_REFERENCE_PICTURES=1 in the environment
// the test writes the references instead of comparing (look at them before
// committing).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace comtest {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel
};

// A 32-bpp top-down DIB section selected into a memory DC, filled with one
// colour, with the DC's default pen and brush.
class DibCanvas {
 public:
  DibCanvas(int width, int height, COLORREF fill);
  DibCanvas(const DibCanvas&) = delete;
  DibCanvas& operator=(const DibCanvas&) = delete;
  ~DibCanvas();

  HDC Dc() const { return dc_; }
  Picture Take() const;

 private:
  int width_;
  int height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  uint32_t* bits_ = nullptr;
};

// The pixels of a window's client area, read back through its DC.
Picture TakeWindow(HWND window);

// Saves `got` as build/.../pictures-got/NAME.png and compares it with the
// reference NAME.png.
::testing::AssertionResult MatchesReference(const Picture& got, const std::string& name);

}  // namespace comtest
