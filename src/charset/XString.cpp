#include "charset/XString.h"

#include <cstring>
#include <initializer_list>

#include "charset/CodePages.h"
#include "charset/EncodingConvert.h"

namespace {

using namespace qv::codepage;

constexpr uint8_t kWideTerminator[2] = {0, 0};

const uint8_t* BytesOf(const StringBuffer& form) { return reinterpret_cast<const uint8_t*>(form.GetText()); }

// Every form is the text itself, so nothing at its start is a byte-order
// mark (ConvertText).
bool Convert(uint32_t from, uint32_t to, const StringBuffer& form, DataBuffer& out) {
  return EncodingConvert().ConvertText(from, to, BytesOf(form), form.Length(), out);
}

// A buffer for a converted form, giving up when the form cannot be held.
struct Converted : DataBuffer {
  Converted() { SetGivesUpBeyondLimit(); }
};

}  // namespace

XString::XString() { Clear(); }

void XString::EmptyForms(bool valid) {
  // Switching giving up off and on again forgets that a form gave up.
  for (StringBuffer* form : {&ansi_, &utf8_}) {
    form->Clear();
    form->Shrink();
    form->SetGivesUpBeyondLimit(false);
    form->SetGivesUpBeyondLimit();
  }
  utf16_.Clear();
  utf16_.SetGivesUpBeyondLimit(false);
  utf16_.SetGivesUpBeyondLimit();
  whole_ = true;
  utf16Valid_ = ansiValid_ = utf8Valid_ = valid;
}

void XString::Clear() {
  ansiStatus_ = kUnknown;
  EmptyForms(true);
  utf16_.Append(kWideTerminator, sizeof kWideTerminator);
}

void XString::SetEightBit(StringBuffer& form, bool& valid, const char* text) {
  EmptyForms(false);
  form.SetText(text);
  form.Shrink();
  NoteHeld(!form.HasGivenUp());
  valid = true;
}

void XString::SetAnsi(const char* text) { SetAnsi(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0); }

void XString::SetAnsi(const char* text, uint32_t length) {
  if (!text || length == 0) {
    Clear();
    return;
  }
  EmptyForms(false);
  ansi_.AppendBytes(text, static_cast<int32_t>(length));
  ansi_.Shrink();
  NoteHeld(!ansi_.HasGivenUp());
  ansiValid_ = true;
  ansiStatus_ = kRepresentable;
}

void XString::SetUtf8(const char* text) {
  if (!text || !*text) {
    Clear();
    return;
  }
  SetEightBit(utf8_, utf8Valid_, text);
  ansiStatus_ = kUnknown;
}

void XString::SetWide(const OLECHAR* text) {
  if (!text || !*text) {
    Clear();
    return;
  }
  EmptyForms(false);
  utf16_.AppendWideText(text);
  NoteHeld(!utf16_.HasGivenUp());
  utf16Valid_ = true;
  ansiStatus_ = kUnknown;
}

void XString::SetBstr(BSTR text) {
  Clear();
  const UINT units = SysStringLen(text);
  if (units == 0) return;
  EmptyForms(false);
  utf16_.Append(text, units * uint32_t{sizeof(OLECHAR)});
  utf16_.Append(kWideTerminator, sizeof kWideTerminator);
  NoteHeld(!utf16_.HasGivenUp());
  utf16Valid_ = true;
}

bool XString::SetName(BSTR text) {
  SetBstr(text);
  IsAnsiRepresentable();
  GetAnsi();
  GetUtf8();
  return whole_;
}

bool XString::ConvertWide(uint32_t toCodePage, DataBuffer& out) const {
  // Size above 3: at least one unit besides the terminator.
  if (utf16_.Size() <= 3) return true;
  return EncodingConvert().ConvertText(kUtf16, toCodePage, utf16_.Data(), utf16_.Size() - 2, out);
}

void XString::Fill(StringBuffer& form, const DataBuffer& bytes) {
  form.Clear();
  form.AppendBytes(bytes.Data(), static_cast<int32_t>(bytes.Size()));
  form.Shrink();
  NoteHeld(!bytes.HasGivenUp() && !form.HasGivenUp());
}

// A form is produced only when it is not valid, and then (by the invariant)
// one of the other two is: the first source tried, else the second.
void XString::ProduceWide() {
  Converted converted;
  if (utf8Valid_) {
    Convert(kUtf8, kUtf16, utf8_, converted);
  } else {
    Convert(EncodingConvert::AnsiCodePage(), kUtf16, ansi_, converted);
  }
  utf16_.Clear();
  utf16_.Append(converted.Data(), converted.Size());
  utf16_.Append(kWideTerminator, sizeof kWideTerminator);
  NoteHeld(!converted.HasGivenUp() && !utf16_.HasGivenUp());
  utf16Valid_ = true;
}

void XString::ProduceAnsi() {
  Converted converted;
  if (utf8Valid_) {
    Convert(kUtf8, EncodingConvert::AnsiCodePage(), utf8_, converted);
  } else {
    ConvertWide(EncodingConvert::AnsiCodePage(), converted);
  }
  Fill(ansi_, converted);
  ansiValid_ = true;
}

void XString::ProduceUtf8() {
  Converted converted;
  // NOTE: an ANSI form that IsAnsiRepresentable found lossy stays valid but
  // is no longer the text; the exact form it was made from is still valid
  // (only UTF-16 can be missing UTF-8 here), so UTF-8 comes from UTF-16.
  if (ansiValid_ && ansiStatus_ != kNotRepresentable) {
    Convert(EncodingConvert::AnsiCodePage(), kUtf8, ansi_, converted);
  } else {
    ConvertWide(kUtf8, converted);
  }
  Fill(utf8_, converted);
  utf8Valid_ = true;
}

const OLECHAR* XString::GetWide() {
  if (!utf16Valid_) ProduceWide();
  return reinterpret_cast<const OLECHAR*>(utf16_.Data());
}

const char* XString::GetAnsi() {
  if (!ansiValid_) ProduceAnsi();
  return ansi_.GetText();
}

const char* XString::GetUtf8() {
  if (!utf8Valid_) ProduceUtf8();
  return utf8_.GetText();
}

uint32_t XString::WideUnitCount() {
  GetWide();
  return utf16_.Size() < 2 ? 0 : (utf16_.Size() - 2) / 2;
}

BSTR XString::ToBstr() {
  const uint32_t count = WideUnitCount();
  if (!whole_) return nullptr;
  return SysAllocStringLen(count ? reinterpret_cast<const OLECHAR*>(utf16_.Data()) : nullptr, count);
}

int32_t XString::GetLength() {
  // NOTE: an ANSI form that IsAnsiRepresentable found lossy is valid but is
  // not the text: "日本" under code page 1252 leaves it empty.
  if (ansiValid_ && ansiStatus_ != kNotRepresentable) return static_cast<int32_t>(ansi_.Length());
  return static_cast<int32_t>(WideUnitCount());
}

bool XString::IsAnsiRepresentable() {
  if (ansiStatus_ != kUnknown) return ansiStatus_ == kRepresentable;
  Converted converted;
  bool lossless;
  if (utf16Valid_) {
    lossless = ConvertWide(EncodingConvert::AnsiCodePage(), converted);
  } else if (utf8Valid_) {
    lossless = Convert(kUtf8, EncodingConvert::AnsiCodePage(), utf8_, converted);
  } else {
    return true;
  }
  Fill(ansi_, converted);
  ansiValid_ = true;
  ansiStatus_ = lossless ? kRepresentable : kNotRepresentable;
  return lossless;
}
