#include "objects/RequestForm.h"

#include <cstring>
#include <memory>
#include <new>

#include "charset/StringBufferUtf16.h"
#include "coding/ContentCoding.h"
#include "core/StringBuffer.h"
#include "objects/VariantBytes.h"

namespace {

constexpr char kNoData[] = "NO DATA";

}  // namespace

void RequestForm::FieldAppender::NewField(DataBuffer*& name, DataBuffer*& value) {
  Field* added = &spare_;
  try {
    added = &fields_.emplace_back();
  } catch (const std::bad_alloc&) {
    failed_ = true;
  }
  Field& field = *added;
  field.name.SetGivesUpBeyondLimit();
  field.value.SetGivesUpBeyondLimit();
  name = &field.name;
  value = &field.value;
}

bool RequestForm::AppendBody(VARIANT& delivered) {
  // The body grows in a copy, so that bytes that cannot be held leave it
  // as it was; into an empty body (the one read of a page) nothing is
  // copied twice.
  DataBuffer joined;
  joined.SetGivesUpBeyondLimit();
  joined.Append(body_.Data(), body_.Size());
  VariantBytes::Append(delivered, joined);
  VariantClear(&delivered);
  if (joined.HasGivenUp()) return false;
  body_.Swap(joined);
  if (ParseBody()) return true;
  body_.Swap(joined);
  return false;
}

bool RequestForm::ParseBody() {
  const size_t before = fields_.size();
  FieldAppender appender(fields_);
  const char* text = reinterpret_cast<const char*>(body_.Data());
  FormParser::Parse(text, FormParser::TextLength(body_.Data(), body_.Size()), appender);
  bool held = !appender.Failed();
  for (size_t i = before; held && i < fields_.size(); ++i) {
    held = !fields_[i].name.HasGivenUp() && !fields_[i].value.HasGivenUp();
  }
  if (!held) fields_.resize(before);
  return held;
}

const RequestForm::Field* RequestForm::FieldAt(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= fields_.size()) return nullptr;
  return &fields_[static_cast<size_t>(index)];
}

BSTR RequestForm::GetDataQP() const {
  StringBuffer text;
  text.SetGivesUpBeyondLimit();
  if (body_.Size() != 0 && !ContentCoding().EncodeQuotedPrintable(body_.Data(), body_.Size(), text)) return nullptr;
  return StringBufferUtf16::ToUtf16(text);
}

int32_t RequestForm::GetNumParams() const { return static_cast<int32_t>(fields_.size()); }

bool RequestForm::GetValueByIndex(int32_t index, VARIANT* out) const {
  const Field* field = FieldAt(index);
  if (field == nullptr) {
    VariantInit(out);
    out->vt = VT_NULL;
    return true;
  }
  return field->value.ToVariant(out);
}

BSTR RequestForm::GetNameByIndex(int32_t index) const {
  StringBuffer name;
  name.SetGivesUpBeyondLimit();
  const Field* field = FieldAt(index);
  if (field != nullptr) name.AppendBytes(field->name.Data(), static_cast<int32_t>(field->name.Size()));
  return name.HasGivenUp() ? nullptr : StringBufferUtf16::ToUtf16(name);
}

const DataBuffer* RequestForm::NameBytes(int32_t index) const {
  const Field* field = FieldAt(index);
  return field != nullptr ? &field->name : nullptr;
}

bool RequestForm::GetValue(BSTR name, VARIANT* out) const {
  // A name the ANSI code page cannot hold exactly matches no field: its
  // lossy form could equal another field's name (an empty one, even). Nor
  // does one too long to be held.
  const std::unique_ptr<StringBuffer> wanted(StringBufferUtf16::NewExactFromUtf16(name));
  for (size_t i = 0; wanted != nullptr && i < fields_.size(); ++i) {
    const DataBuffer& candidate = fields_[i].name;
    if (candidate.Size() == wanted->Length() &&
        (candidate.Size() == 0 || std::memcmp(candidate.Data(), wanted->GetText(), candidate.Size()) == 0)) {
      return GetValueByIndex(static_cast<int32_t>(i), out);
    }
  }
  DataBuffer noData;
  noData.Append(kNoData, sizeof kNoData - 1);
  return noData.ToVariant(out);
}

bool RequestForm::GetData(VARIANT* out) const { return body_.ToVariant(out); }
