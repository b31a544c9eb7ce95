// VariantBytes: the one walk from a VARIANT that a script or a host hands
// in to the run of bytes it carries. QvData.LoadBinary makes that run the
// content of its buffer; MbRequest appends it to the request body.
//
// What a value carries:
//   - an array of any element type, by value or by reference: its raw
//     element bytes (element size x all element counts), except for
//     elements that hold pointers (DataBuffer::AppendSafeArray);
//   - a string, by value or by reference: its UTF-16LE bytes, no terminator;
//   - VT_UI1, VT_I2, VT_BOOL, VT_I4, VT_R4, VT_R8, by value or by reference:
//     the value's 1, 2, 4 or 8 bytes, little-endian; only Load takes these,
//     since a request body is bytes or text and never a number;
//   - an object, by value or by reference: the bytes of its default value
//     (DISPID 0), by these same rules, following at most 4 nested objects;
//   - anything else: no bytes.
//
// References are followed one level: VT_BYREF|VT_VARIANT exactly (scripts
// pass their variables this way) and VT_BYREF|VT_DISPATCH (an object
// variable). NOTE: a script array is VT_ARRAY|VT_VARIANT, whose low byte is
// VT_VARIANT too; it is an array, never a VARIANT pointer.
#pragma once

#include "core/DataBuffer.h"

class VariantBytes {
 public:
  // Objects followed through their default values before giving up.
  static constexpr int kMaxObjectDepth = 4;

  // Replaces the content of `content` with the bytes `value` carries,
  // numbers included; no bytes leave it empty. A string's bytes go to a new
  // block that the buffer adopts; all other bytes are copied into the
  // buffer's own block. An object's default value is asked for before the
  // content changes.
  // Bytes that cannot be held make the buffer give up
  // (DataBuffer::HasGivenUp); a caller that must survive that hands in a
  // buffer set to give up. The same holds for Append.
  static void Load(const VARIANT& value, DataBuffer& content);
  // Appends the bytes `value` carries, numbers excepted.
  static void Append(const VARIANT& value, DataBuffer& content);
};
