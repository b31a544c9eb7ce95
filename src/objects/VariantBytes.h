// VariantBytes: turns the VARIANT that a script hands to QvData.LoadBinary
// into a run of bytes and makes it the content of a DataBuffer.
//
// What a value carries:
//   - an array of any element type, by value or by reference: its raw
//     element bytes (element size x all element counts);
//   - a string, by value or by reference: its UTF-16LE bytes, no terminator;
//   - VT_UI1, VT_I2, VT_BOOL, VT_I4, VT_R4, VT_R8, by value or by reference:
//     the value's 1, 2, 4 or 8 bytes, little-endian;
//   - an object: the bytes of its default value (DISPID 0), by these same
//     rules, following at most 4 nested objects;
//   - anything else: no bytes, and the content becomes empty.
//
// Only VT_BYREF|VT_VARIANT exactly is a reference to another VARIANT, and it
// is followed one level (scripts pass their variables this way). NOTE: a
// script array is VT_ARRAY|VT_VARIANT, whose low byte is VT_VARIANT too; it
// is an array, never a VARIANT pointer.
#pragma once

#include "core/DataBuffer.h"

class VariantBytes {
 public:
  // Objects followed through their default values before giving up.
  static constexpr int kMaxObjectDepth = 4;

  // Replaces the content of `content` with the bytes `value` carries. A
  // string's bytes go to a new block that the buffer adopts; all other
  // bytes are copied into the buffer's own block.
  static void Load(const VARIANT& value, DataBuffer& content);

 private:
  static void LoadValue(const VARIANT& value, DataBuffer& content, int objectsFollowed);
  static void LoadArray(SAFEARRAY* array, DataBuffer& content);
  static void LoadText(BSTR text, DataBuffer& content);
  static void LoadScalar(const void* value, uint32_t width, DataBuffer& content);
  static void LoadDefaultValue(IDispatch* object, DataBuffer& content, int objectsFollowed);
};
