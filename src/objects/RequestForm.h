// RequestForm: the request body that MbRequest reads and the form fields
// found in it, with the members that give them to a script.
//
// The body only grows: each read appends the bytes the request delivered
// and parses the whole body again (FormParser), appending every field found
// to the list, so a second read of a request with nothing more to deliver
// lists every field twice. Fields are kept in body order as pairs of
// exact-size buffers that the form owns as what they are (DataBuffers, not
// QuorvelObjects).
//
// Nothing fails but what cannot be held (beyond the library's 32-bit
// lengths or the automation limit, or no memory for it): a body that cannot
// grow or be parsed is left as it was (false), and a result that cannot be
// made is false or a null BSTR. A bad index gives VT_NULL or an empty text,
// and a name that matches no field gives the 7 bytes "NO DATA". Values are bytes, never
// converted; names are converted from the ANSI code page to UTF-16, and a
// name asked for is converted to the ANSI code page and compared exactly.
#pragma once

#include <cstdint>
#include <deque>

#include "automation/Automation.h"
#include "core/DataBuffer.h"
#include "core/TryAllocator.h"
#include "objects/FormParser.h"

class RequestForm {
 public:
  RequestForm() = default;
  RequestForm(const RequestForm&) = delete;
  RequestForm& operator=(const RequestForm&) = delete;
  virtual ~RequestForm() = default;

  // Appends the bytes that `delivered` carries (VariantBytes::Append: a
  // byte array, a string's UTF-16LE bytes, references to either, an
  // object's default value), clears it, then parses the whole body.
  bool AppendBody(VARIANT& delivered);
  // Parses the whole body again, appending its fields; false, with none
  // appended, when one of them cannot be held.
  bool ParseBody();

  // The body as quoted-printable text; empty for an empty body.
  BSTR GetDataQP() const;
  int32_t GetNumParams() const;
  // The value bytes of field `index`; VT_NULL when empty or out of range.
  bool GetValueByIndex(int32_t index, VARIANT* out) const;
  // The name of field `index` as text; empty (never null) out of range.
  BSTR GetNameByIndex(int32_t index) const;
  // The bytes of field `index`'s name as the body gave them, before any
  // code page (bytes the ANSI code page does not decode are missing from
  // GetNameByIndex's text); null out of range. Good while the form lives.
  const DataBuffer* NameBytes(int32_t index) const;
  // The value of the first field named exactly `name`, or "NO DATA".
  bool GetValue(BSTR name, VARIANT* out) const;
  // The whole body; VT_NULL when empty.
  bool GetData(VARIANT* out) const;

  const DataBuffer& Body() const { return body_; }

 private:
  struct Field {
    DataBuffer name;
    DataBuffer value;
  };
  using Fields = std::deque<Field, TryAllocator<Field>>;
  // Hands the parser the buffers of each new field. A field the list
  // cannot grow by is parsed into a spare one and thrown away, and the
  // parse is failed (Failed).
  class FieldAppender : public FormParser::FieldSink {
   public:
    explicit FieldAppender(Fields& fields) : fields_(fields) {}
    void NewField(DataBuffer*& name, DataBuffer*& value) override;
    bool Failed() const { return failed_; }

   private:
    Fields& fields_;
    Field spare_;
    bool failed_ = false;
  };

  const Field* FieldAt(int32_t index) const;

  DataBuffer body_;
  // A deque constructs each field in place and never moves it.
  Fields fields_;
};
