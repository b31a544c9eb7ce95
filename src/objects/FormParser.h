// FormParser: splits a request body as URL-encoded form data
// (application/x-www-form-urlencoded) and URL-decodes its names and values.
//
// The body is text that ends at its first 0 byte, or at its end. From the
// current position: the next "=" ends the name (none: parsing ends, the
// rest is ignored); the value runs from there to the next "&" or the end of
// the text, and parsing goes on after that "&". So a piece without "=" is
// not a field of its own: "a&b=c" is one field named "a&b", and a trailing
// "x=1&flag" drops "flag". Empty names and values are fields.
//
// Decoding, left to right over one name or value: "+" is a space; "%" and
// the two characters after it are one byte, (16 * v(c1) + v(c2)) mod 256
// with v(c) = c - 0x30 below 0x41 and (c AND 0x4F) - 55 from there on,
// which is the hexadecimal value of any hex digit and is not validated
// otherwise ("%00" gives a 0 byte, which stays). A "%" with fewer than two
// characters left in its name or value is copied as it is, and what
// follows it is not consumed. Decoding never reads past the piece.
//
// Every decoded name and value goes into a DataBuffer of exactly its
// decoded length: the buffer's ordinary growth would reserve 20,000 bytes
// per field, which for a large body of short fields means gigabytes.
#pragma once

#include <cstdint>

#include "core/DataBuffer.h"

class FormParser {
 public:
  // Receives each field in body order; name and value are new, exact-size
  // buffers that the callee fills its own.
  class FieldSink {
   public:
    virtual ~FieldSink() = default;
    // Two empty buffers for the next field, owned by the sink.
    virtual void NewField(DataBuffer*& name, DataBuffer*& value) = 0;
  };

  // The length of the text: up to the first 0 byte, at most `size`.
  static uint32_t TextLength(const uint8_t* body, uint32_t size);
  // Splits `text` (no 0 byte inside) into fields and decodes them into the
  // buffers the sink hands out. Returns the number of fields.
  static uint32_t Parse(const char* text, uint32_t length, FieldSink& sink);

  // The decoded length of a name or value.
  static uint32_t DecodedLength(const char* text, uint32_t length);
  // Appends the decoded piece to `out`, after reserving exactly its decoded
  // length beyond the present size.
  static void DecodeInto(const char* text, uint32_t length, DataBuffer& out);
  // The byte that "%" c1 c2 stands for.
  static uint8_t EscapedByte(char c1, char c2);
};
