// StringArrayPeer: the other array of a string array's set operations
// (Union, Intersect, Subtract), seen only through the three members those
// operations use. The COM shell answers it through any object that
// implements IQvStringArray, so an array can be combined with a foreign
// implementation of the interface; ClsQvStringArray answers it itself.
//
// A peer that is one of this library's own arrays says so (HeldArray), and
// the set operations then compare the bytes it holds: text read back
// through the ANSI code page can lose bytes that the code page does not
// decode, and would no longer equal what is held.
#pragma once

#include <cstdint>

#include "automation/Automation.h"

class ClsQvStringArray;

class StringArrayPeer {
 public:
  virtual ~StringArrayPeer() = default;

  // The library's own array behind the peer, or null for any other one.
  virtual const ClsQvStringArray* HeldArray() const { return nullptr; }

  virtual int32_t Count() const = 0;
  // A new BSTR that the caller frees; null when the string cannot be had
  // (an empty string is a zero-length BSTR). The set operations read no
  // further than the first null.
  virtual BSTR GetString(int32_t index) const = 0;
  // Non-zero when the array holds a string equal to `text`.
  virtual int32_t Contains(BSTR text) const = 0;
};
