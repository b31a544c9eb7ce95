#include "objects/ClsStringArray.h"

ClsStringArray::ClsStringArray() : counts_(kBuckets) {}

ClsStringArray::~ClsStringArray() { strings_.DeleteAll(); }

void ClsStringArray::AppendText(const char* text) { Append(new StringBuffer(text)); }

void ClsStringArray::Append(StringBuffer* text) {
  form_.Normalize(*text);
  if (auto* count = static_cast<QuorvelInt*>(counts_.Lookup(*text))) {
    if (unique_) {
      delete text;
      return;
    }
    count->SetValue(count->Value() + 1);
  } else {
    counts_.Insert(*text, new QuorvelInt(1));
  }
  strings_.Append(text);
}

int32_t ClsStringArray::Count() const { return strings_.Count(); }

bool ClsStringArray::GetString(int32_t index, StringBuffer& out) const {
  out.Clear();
  const auto* text = static_cast<const StringBuffer*>(strings_.GetAt(index));
  if (text == nullptr) return false;
  // Held strings are in normal form already, and normalizing them again
  // with the same settings (crlf on) leaves them as they are.
  out.AppendBuffer(*text);
  return true;
}

int32_t ClsStringArray::Occurrences(const StringBuffer& text) const {
  const auto* count = static_cast<const QuorvelInt*>(counts_.Lookup(text));
  return count != nullptr ? count->Value() : 0;
}
