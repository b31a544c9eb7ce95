#include "objects/ClsQvStringArray.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "charset/CodePages.h"
#include "charset/EncodingConvert.h"
#include "charset/StringBufferUtf16.h"
#include "charset/XString.h"
#include "coding/ContentCoding.h"
#include "core/DataBuffer.h"
#include "core/Memory.h"
#include "platform/FileAccess.h"
#include "platform/FileLoader.h"

namespace {

using Strings = std::vector<std::unique_ptr<StringBuffer>>;

std::unique_ptr<StringBuffer> Ansi(BSTR text) {
  return std::unique_ptr<StringBuffer>(StringBufferUtf16::NewFromUtf16(text));
}

// The argument of a lookup in the ANSI code page, or null when the code
// page cannot hold it exactly: such an argument equals no held string.
std::unique_ptr<StringBuffer> LookupKey(BSTR text) {
  return std::unique_ptr<StringBuffer>(StringBufferUtf16::NewExactFromUtf16(text));
}

// A buffer of exactly the bytes, in a block just big enough for them.
std::unique_ptr<StringBuffer> Copy(const void* bytes, uint32_t count) {
  auto text = std::make_unique<StringBuffer>(static_cast<uint32_t>(QvCheckedSize(uint64_t{count} + 1)));
  text->AppendBytes(bytes, static_cast<int32_t>(count));
  return text;
}

BSTR EmptyText() { return SysAllocStringLen(nullptr, 0); }

// The other array's strings, read once: copies of the bytes an array of
// this class holds; a foreign array's texts, with Count asked a single time.
Strings Snapshot(const StringArrayPeer& array) {
  Strings strings;
  if (const ClsQvStringArray* own = array.HeldArray()) {
    for (int32_t i = 0; i < own->Count(); ++i) strings.push_back(own->HeldCopy(i));
    return strings;
  }
  const int32_t count = array.Count();
  for (int32_t i = 0; i < count; ++i) {
    BSTR text = array.GetString(i);
    strings.push_back(Ansi(text));
    SysFreeString(text);
  }
  return strings;
}

int CompareBytes(const StringBuffer& x, const StringBuffer& y) {
  const int order = std::memcmp(x.GetText(), y.GetText(), std::min(x.Length(), y.Length()));
  if (order != 0) return order < 0 ? -1 : 1;
  return (x.Length() > y.Length()) - (x.Length() < y.Length());
}

int Ascending(QuorvelObject* const* a, QuorvelObject* const* b) {
  return CompareBytes(*static_cast<const StringBuffer*>(*a), *static_cast<const StringBuffer*>(*b));
}

int Descending(QuorvelObject* const* a, QuorvelObject* const* b) { return Ascending(b, a); }

// The length of a string's encoding in the serialized form: four
// characters per started group of three bytes, and CR LF after every 72nd
// character but the last.
uint64_t EncodedLength(uint32_t bytes) {
  const uint64_t characters = (uint64_t{bytes} + 2) / 3 * 4;
  const uint64_t lineLength = ContentCoding::kDefaultLineLength;
  return characters == 0 ? 0 : characters + 2 * ((characters - 1) / lineLength);
}

// UTF-8 text (what the file reader hands over for a marked file) in the
// ANSI code page, in place.
void Utf8ToAnsi(StringBuffer& text) {
  DataBuffer converted;
  EncodingConvert().ConvertToAnsi(qv::codepage::kUtf8, reinterpret_cast<const uint8_t*>(text.GetText()), text.Length(),
                                  converted);
  text.Clear();
  text.AppendBytes(converted.Data(), static_cast<int32_t>(converted.Size()));
}

// The size of a line of text form: its bytes, a CR for each LF, and the
// line break.
uint64_t TextFormSize(const char* text) {
  const size_t length = std::strlen(text);
  return length + static_cast<uint64_t>(std::count(text, text + length, '\n')) + 2;
}

// Appends `count` bytes in text form: every LF as CR LF.
void AppendTextForm(const char* bytes, uint32_t count, DataBuffer& out) {
  const char* end = bytes + count;
  while (bytes < end) {
    const auto* lf = static_cast<const char*>(std::memchr(bytes, '\n', static_cast<size_t>(end - bytes)));
    const char* runEnd = lf != nullptr ? lf : end;
    out.Append(bytes, static_cast<uint32_t>(runEnd - bytes));
    if (lf == nullptr) break;
    out.Append("\r\n", 2);
    bytes = lf + 1;
  }
}

}  // namespace

ClsQvStringArray::~ClsQvStringArray() { strings_.DeleteAll(); }

std::unique_ptr<ClsQvStringArray> ClsQvStringArray::NewFrom(const ClsStringArray& strings) {
  auto array = std::make_unique<ClsQvStringArray>();
  StringBuffer text;
  for (int32_t i = 0; i < strings.Count(); ++i) {
    strings.GetString(i, text);
    array->Add(Copy(text.GetText(), text.Length()), kAtEnd, array->unique_);
  }
  return array;
}

std::unique_ptr<StringBuffer> ClsQvStringArray::HeldCopy(int32_t index) const {
  const StringBuffer* held = At(index);
  return held != nullptr ? Copy(held->GetText(), held->Length()) : Copy(nullptr, 0);
}

StringBuffer* ClsQvStringArray::At(int32_t index) const {
  return static_cast<StringBuffer*>(strings_.GetAt(index));
}

void ClsQvStringArray::Add(std::unique_ptr<StringBuffer> text, int32_t index, bool dropIfHeld) {
  form_.Normalize(*text);
  const std::string_view key = StringCounts::Key(*text);
  if (dropIfHeld && Index().Holds(key)) return;
  NoteAdded(key);
  if (index >= strings_.Count()) {
    strings_.Append(text.release());
  } else {
    strings_.InsertAt(index, text.release());
  }
}

void ClsQvStringArray::RemoveWhere(const std::function<bool(const StringBuffer&)>& drop) {
  const int32_t count = strings_.Count();
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    StringBuffer* text = At(i);
    if (drop(*text)) {
      NoteRemoved(StringCounts::Key(*text));
      delete text;
    } else {
      strings_.SetAt(kept++, text);
    }
  }
  while (strings_.Count() > kept) strings_.Pop();
}

void ClsQvStringArray::TakeAll(ExtPtrArray& out) {
  for (int32_t i = 0; i < strings_.Count(); ++i) out.Append(At(i));
  strings_.Clear();
  DropIndex();
}

void ClsQvStringArray::NormalizeAll() {
  DropIndex();
  for (int32_t i = 0; i < strings_.Count(); ++i) form_.Normalize(*At(i));
}

const StringCounts& ClsQvStringArray::Index() const {
  if (!indexed_) {
    for (int32_t i = 0; i < strings_.Count(); ++i) counts_.Add(StringCounts::Key(*At(i)));
    indexed_ = true;
  }
  return counts_;
}

void ClsQvStringArray::NoteAdded(std::string_view key) {
  if (indexed_) counts_.Add(key);
}

void ClsQvStringArray::NoteRemoved(std::string_view key) {
  if (indexed_) counts_.RemoveOne(key);
}

void ClsQvStringArray::DropIndex() {
  counts_.Clear();
  indexed_ = false;
}

int32_t ClsQvStringArray::Count() const { return strings_.Count(); }

BSTR ClsQvStringArray::GetString(int32_t index) const {
  // Held strings are in normal form for the current settings already
  // (NormalizeAll runs whenever they change).
  const StringBuffer* text = At(index);
  return text != nullptr ? StringBufferUtf16::ToUtf16(*text) : EmptyText();
}

int32_t ClsQvStringArray::Contains(BSTR text) const {
  const std::unique_ptr<StringBuffer> wanted = LookupKey(text);
  return wanted != nullptr && Index().Holds(StringCounts::Key(*wanted)) ? 1 : 0;
}

void ClsQvStringArray::Append(BSTR text) { Add(Ansi(text), kAtEnd, unique_); }

void ClsQvStringArray::Prepend(BSTR text) { Add(Ansi(text), 0, unique_); }

void ClsQvStringArray::InsertAt(int32_t index, BSTR text) { Add(Ansi(text), std::max(index, 0), unique_); }

void ClsQvStringArray::Clear() {
  strings_.DeleteAll();
  DropIndex();
}

void ClsQvStringArray::Remove(BSTR text) {
  const std::unique_ptr<StringBuffer> unwanted = LookupKey(text);
  if (unwanted == nullptr) return;
  const std::string_view key = StringCounts::Key(*unwanted);
  if (!Index().Holds(key)) return;
  RemoveWhere([key](const StringBuffer& held) { return StringCounts::Key(held) == key; });
}

void ClsQvStringArray::RemoveAt(int32_t index) {
  StringBuffer* text = static_cast<StringBuffer*>(strings_.RemoveAt(index));
  if (text == nullptr) return;
  NoteRemoved(StringCounts::Key(*text));
  delete text;
}

int32_t ClsQvStringArray::Find(BSTR text, int32_t beginIndex) const {
  const std::unique_ptr<StringBuffer> wanted = LookupKey(text);
  if (wanted == nullptr) return -1;
  const std::string_view key = StringCounts::Key(*wanted);
  if (!Index().Holds(key)) return -1;
  for (int32_t i = std::max(beginIndex, 0); i < strings_.Count(); ++i) {
    if (StringCounts::Key(*At(i)) == key) return i;
  }
  return -1;
}

BSTR ClsQvStringArray::LastString() const { return GetString(strings_.Count() - 1); }

BSTR ClsQvStringArray::Pop() {
  const std::unique_ptr<StringBuffer> text(static_cast<StringBuffer*>(strings_.Pop()));
  if (text == nullptr) return EmptyText();
  NoteRemoved(StringCounts::Key(*text));
  return StringBufferUtf16::ToUtf16(*text);
}

int32_t ClsQvStringArray::Unique() const { return unique_ ? 1 : 0; }

void ClsQvStringArray::SetUnique(int32_t value) {
  const bool unique = value != 0;
  if (unique && !unique_) {
    // The first occurrence of every string stays, the rest keep their order.
    std::unordered_set<std::string_view> kept;
    RemoveWhere([&kept](const StringBuffer& held) { return !kept.insert(StringCounts::Key(held)).second; });
  }
  unique_ = unique;
}

int32_t ClsQvStringArray::Trim() const { return form_.trim ? 1 : 0; }

void ClsQvStringArray::SetTrim(int32_t value) {
  if (form_.trim == (value != 0)) return;
  form_.trim = value != 0;
  NormalizeAll();
}

int32_t ClsQvStringArray::Crlf() const { return form_.crlf ? 1 : 0; }

void ClsQvStringArray::SetCrlf(int32_t value) {
  if (form_.crlf == (value != 0)) return;
  form_.crlf = value != 0;
  NormalizeAll();
}

BSTR ClsQvStringArray::Serialize() const {
  // The form is ASCII (Base64, commas, CR LF), the same characters in every
  // ANSI code page, so it is widened unit for unit straight into the BSTR,
  // whose exact length is known first: one block, however long the list.
  uint64_t units = strings_.Count() > 0 ? static_cast<uint64_t>(strings_.Count()) - 1 : 0;
  for (int32_t i = 0; i < strings_.Count(); ++i) units += EncodedLength(At(i)->Length());
  BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(QvCheckedSize(units)));
  if (text == nullptr) return nullptr;
  const ContentCoding base64(ContentCoding::kDefaultLineLength);
  OLECHAR* cursor = text;
  OLECHAR* const end = text + units;
  StringBuffer encoding;
  for (int32_t i = 0; i < strings_.Count(); ++i) {
    if (i > 0) *cursor++ = ',';
    const StringBuffer* held = At(i);
    if (held->Length() == 0) continue;
    encoding.Clear();
    base64.EncodeBase64(held->GetText(), held->Length(), encoding);
    // The encoder ends every encoding with a line break (two after a full
    // last line); the serialized form has none behind an encoding.
    while (encoding.LastChar() == '\r' || encoding.LastChar() == '\n') encoding.Shorten(1);
    if (static_cast<uint64_t>(end - cursor) < encoding.Length()) QvFatal("Serialize: an encoding longer than counted");
    for (const char* c = encoding.GetText(); *c != 0; ++c) *cursor++ = static_cast<OLECHAR>(*c);
  }
  return text;
}

void ClsQvStringArray::AppendSerialized(BSTR encoded) {
  const std::unique_ptr<StringBuffer> text = Ansi(encoded);
  const char* piece = text->GetText();
  const char* const end = piece + text->Length();
  if (piece == end) return;
  for (;;) {
    const auto* comma = static_cast<const char*>(std::memchr(piece, ',', static_cast<size_t>(end - piece)));
    const char* pieceEnd = comma != nullptr ? comma : end;
    uint32_t count = 0;
    uint8_t* decoded = ContentCoding::DecodeBase64(piece, static_cast<uint64_t>(pieceEnd - piece), &count);
    Add(Copy(decoded, count), kAtEnd, true);
    QvFree(decoded);
    if (comma == nullptr) break;
    piece = comma + 1;
  }
}

bool ClsQvStringArray::LoadFromFile(BSTR filename) {
  XString name;
  name.SetBstr(filename);
  bool unicode = false;
  const std::unique_ptr<StringBuffer> text(FileLoader::ReadTextFile(name, nullptr, &unicode));
  if (text == nullptr) return false;
  if (unicode) Utf8ToAnsi(*text);
  text->RemoveChar('\r');
  const char* line = text->GetText();
  const char* const end = line + text->Length();
  while (line < end) {
    const auto* lf = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
    const char* lineEnd = lf != nullptr ? lf : end;
    std::unique_ptr<StringBuffer> trimmed = Copy(line, static_cast<uint32_t>(lineEnd - line));
    trimmed->Trim();
    if (trimmed->Length() > 0) Add(std::move(trimmed), kAtEnd, unique_);
    line = lineEnd + 1;
  }
  return true;
}

bool ClsQvStringArray::SaveToFile(BSTR filename) const {
  // Every string is written up to a 0 byte, as text. The size is known
  // first, so that the content is built in one block.
  uint64_t size = 0;
  for (int32_t i = 0; i < strings_.Count(); ++i) size += TextFormSize(At(i)->GetText());
  DataBuffer content;
  content.Reserve(static_cast<uint32_t>(QvCheckedSize(size)));
  for (int32_t i = 0; i < strings_.Count(); ++i) {
    const char* held = At(i)->GetText();
    AppendTextForm(held, static_cast<uint32_t>(std::strlen(held)), content);
    content.Append("\r\n", 2);
  }
  XString name;
  name.SetBstr(filename);
  return FileAccess::WriteWholeFile(name, content.Data(), content.Size(), nullptr);
}

void ClsQvStringArray::Sort(int32_t ascending) { strings_.Sort(ascending != 0 ? Ascending : Descending); }

void ClsQvStringArray::Union(const StringArrayPeer* array) {
  if (array == nullptr) return;
  for (std::unique_ptr<StringBuffer>& text : Snapshot(*array)) Add(std::move(text), kAtEnd, unique_);
}

void ClsQvStringArray::Intersect(const StringArrayPeer* array) {
  if (array == nullptr) return;
  // Every answer is had before anything changes: the array may be this one.
  const ClsQvStringArray* own = array->HeldArray();
  std::vector<bool> keep;
  for (int32_t i = 0; i < strings_.Count(); ++i) {
    if (own != nullptr) {
      keep.push_back(own->Index().Holds(StringCounts::Key(*At(i))));
      continue;
    }
    BSTR text = GetString(i);
    keep.push_back(array->Contains(text) != 0);
    SysFreeString(text);
  }
  ExtPtrArray former;
  TakeAll(former);
  for (int32_t i = 0; i < former.Count(); ++i) {
    std::unique_ptr<StringBuffer> text(static_cast<StringBuffer*>(former.GetAt(i)));
    if (keep[static_cast<size_t>(i)]) Add(std::move(text), kAtEnd, unique_);
  }
}

void ClsQvStringArray::Subtract(const StringArrayPeer* array) {
  if (array == nullptr) return;
  StringCounts unwanted;
  const Strings strings = Snapshot(*array);
  for (const std::unique_ptr<StringBuffer>& text : strings) unwanted.Add(StringCounts::Key(*text));
  RemoveWhere([&unwanted](const StringBuffer& held) { return unwanted.Holds(StringCounts::Key(held)); });
}
