#include "objects/RequestForm.h"

#include <cstring>
#include <memory>

#include "charset/StringBufferUtf16.h"
#include "coding/ContentCoding.h"
#include "core/StringBuffer.h"
#include "objects/VariantBytes.h"

namespace {

constexpr char kNoData[] = "NO DATA";

}  // namespace

void RequestForm::FieldAppender::NewField(DataBuffer*& name, DataBuffer*& value) {
  Field& field = fields_.emplace_back();
  name = &field.name;
  value = &field.value;
}

void RequestForm::AppendBody(VARIANT& delivered) {
  VariantBytes::Append(delivered, body_);
  VariantClear(&delivered);
  ParseBody();
}

void RequestForm::ParseBody() {
  FieldAppender appender(fields_);
  const char* text = reinterpret_cast<const char*>(body_.Data());
  FormParser::Parse(text, FormParser::TextLength(body_.Data(), body_.Size()), appender);
}

const RequestForm::Field* RequestForm::FieldAt(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= fields_.size()) return nullptr;
  return &fields_[static_cast<size_t>(index)];
}

BSTR RequestForm::GetDataQP() const {
  StringBuffer text;
  if (body_.Size() != 0) ContentCoding().EncodeQuotedPrintable(body_.Data(), body_.Size(), text);
  return StringBufferUtf16::ToUtf16(text);
}

int32_t RequestForm::GetNumParams() const { return static_cast<int32_t>(fields_.size()); }

void RequestForm::GetValueByIndex(int32_t index, VARIANT* out) const {
  const Field* field = FieldAt(index);
  if (field == nullptr) {
    VariantInit(out);
    out->vt = VT_NULL;
    return;
  }
  field->value.ToVariant(out);
}

BSTR RequestForm::GetNameByIndex(int32_t index) const {
  StringBuffer name;
  const Field* field = FieldAt(index);
  if (field != nullptr) name.AppendBytes(field->name.Data(), static_cast<int32_t>(field->name.Size()));
  return StringBufferUtf16::ToUtf16(name);
}

const DataBuffer* RequestForm::NameBytes(int32_t index) const {
  const Field* field = FieldAt(index);
  return field != nullptr ? &field->name : nullptr;
}

void RequestForm::GetValue(BSTR name, VARIANT* out) const {
  // A name the ANSI code page cannot hold exactly matches no field: its
  // lossy form could equal another field's name (an empty one, even).
  const std::unique_ptr<StringBuffer> wanted(StringBufferUtf16::NewExactFromUtf16(name));
  for (size_t i = 0; wanted != nullptr && i < fields_.size(); ++i) {
    const DataBuffer& candidate = fields_[i].name;
    if (candidate.Size() == wanted->Length() &&
        (candidate.Size() == 0 || std::memcmp(candidate.Data(), wanted->GetText(), candidate.Size()) == 0)) {
      GetValueByIndex(static_cast<int32_t>(i), out);
      return;
    }
  }
  DataBuffer noData;
  noData.Append(kNoData, sizeof kNoData - 1);
  noData.ToVariant(out);
}

void RequestForm::GetData(VARIANT* out) const { body_.ToVariant(out); }
