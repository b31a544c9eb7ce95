#include "objects/ClsQvStringArray.h"

#include <algorithm>
#include <cstring>
#include <new>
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

using Strings = ClsQvStringArray::Strings;
// One answer per held string, had before the list changes.
using Flags = std::vector<bool, TryAllocator<bool>>;

// Adds the string to the snapshot; false for a null string (one that could
// not be made) and when the snapshot cannot grow.
bool Keep(Strings& strings, std::unique_ptr<StringBuffer> text) {
  if (text == nullptr) return false;
  try {
    strings.push_back(std::move(text));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Room for `count` answers, so that pushing them cannot fail.
bool ReserveFlags(Flags& flags, int32_t count) {
  try {
    flags.reserve(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The text in the ANSI code page; null when it cannot be held.
std::unique_ptr<StringBuffer> Ansi(BSTR text) {
  return std::unique_ptr<StringBuffer>(StringBufferUtf16::NewFromUtf16(text));
}

// The argument of a lookup in the ANSI code page, or null when the code
// page cannot hold it exactly: such an argument equals no held string, and
// neither does one too long to be held.
std::unique_ptr<StringBuffer> LookupKey(BSTR text) {
  return std::unique_ptr<StringBuffer>(StringBufferUtf16::NewExactFromUtf16(text));
}

// A buffer of exactly the bytes, in a block just big enough for them; null
// when that block cannot be had.
std::unique_ptr<StringBuffer> Copy(const void* bytes, uint32_t count) {
  std::unique_ptr<StringBuffer> text(StringBuffer::NewGivingUp(uint64_t{count} + 1));
  if (text == nullptr) return nullptr;
  text->AppendBytes(bytes, static_cast<int32_t>(count));
  text->SetGivesUpBeyondLimit(false);
  return text;
}

BSTR EmptyText() { return SysAllocStringLen(nullptr, 0); }

// The other array's strings, read once: copies of the bytes an array of
// this class holds; a foreign array's texts, with Count asked a single time
// and the strings read as the array answers. A foreign array may claim more
// than it has, so reading stops at the first string it cannot give, and
// the strings before it are the snapshot. False when one of the strings
// cannot be held here.
bool Snapshot(const StringArrayPeer& array, Strings& strings) {
  if (const ClsQvStringArray* own = array.HeldArray()) {
    for (int32_t i = 0; i < own->Count(); ++i) {
      if (!Keep(strings, own->HeldCopy(i))) return false;
    }
    return true;
  }
  const int32_t count = array.Count();
  for (int32_t i = 0; i < count; ++i) {
    BSTR text = array.GetString(i);
    if (text == nullptr) break;
    std::unique_ptr<StringBuffer> ansi = Ansi(text);
    SysFreeString(text);
    if (!Keep(strings, std::move(ansi))) return false;
  }
  return true;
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
// ANSI code page, in place; false, with the text unchanged, when the
// converted text cannot be held. The ANSI form is never longer than the
// UTF-8 one, so it fits the block the text has.
bool Utf8ToAnsi(StringBuffer& text) {
  DataBuffer converted;
  converted.SetGivesUpBeyondLimit();
  EncodingConvert().ConvertToAnsi(qv::codepage::kUtf8, reinterpret_cast<const uint8_t*>(text.GetText()), text.Length(),
                                  converted);
  if (converted.HasGivenUp()) return false;
  text.Clear();
  text.AppendBytes(converted.Data(), static_cast<int32_t>(converted.Size()));
  return true;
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

ClsQvStringArray::ClsQvStringArray() { strings_.SetGivesUp(); }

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

std::unique_ptr<StringBuffer> ClsQvStringArray::InNormalForm(std::unique_ptr<StringBuffer> text,
                                                             const StringForm& form) {
  if (text == nullptr) return nullptr;
  text->SetGivesUpBeyondLimit();
  form.Normalize(*text);
  if (text->HasGivenUp()) return nullptr;
  text->SetGivesUpBeyondLimit(false);
  return text;
}

bool ClsQvStringArray::Add(std::unique_ptr<StringBuffer> text, int32_t index, bool dropIfHeld) {
  // A string whose normal form cannot be held is left out.
  text = InNormalForm(std::move(text), form_);
  if (text == nullptr) return false;
  const std::string_view key = StringCounts::Key(*text);
  if (dropIfHeld && Holds(key)) return true;
  const bool added =
      index >= strings_.Count() ? strings_.Append(text.get()) != 0 : strings_.InsertAt(index, text.get());
  if (!added) return false;
  NoteAdded(StringCounts::Key(*text.release()));
  return true;
}

void ClsQvStringArray::DropFrom(int32_t count) {
  while (strings_.Count() > count) {
    const std::unique_ptr<StringBuffer> text(static_cast<StringBuffer*>(strings_.Pop()));
    NoteRemoved(StringCounts::Key(*text));
  }
}

bool ClsQvStringArray::AddAll(Strings& strings) {
  const int32_t before = strings_.Count();
  for (std::unique_ptr<StringBuffer>& text : strings) {
    if (!Add(std::move(text), kAtEnd, unique_)) {
      DropFrom(before);
      return false;
    }
  }
  return true;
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

bool ClsQvStringArray::NormalizeAll(const StringForm& form) {
  if (form.trim == form_.trim && form.crlf == form_.crlf) return true;
  Strings normal;
  for (int32_t i = 0; i < strings_.Count(); ++i) {
    if (!Keep(normal, InNormalForm(HeldCopy(i), form))) return false;
  }
  // Every new form is had: from here on nothing can fail.
  DropIndex();
  for (int32_t i = 0; i < strings_.Count(); ++i) {
    delete At(i);
    strings_.SetAt(i, normal[static_cast<size_t>(i)].release());
  }
  form_ = form;
  return true;
}

bool ClsQvStringArray::Holds(std::string_view key) const {
  if (const StringCounts* index = Index()) return index->Holds(key);
  for (int32_t i = 0; i < strings_.Count(); ++i) {
    if (StringCounts::Key(*At(i)) == key) return true;
  }
  return false;
}

const StringCounts* ClsQvStringArray::Index() const {
  if (!indexed_) {
    for (int32_t i = 0; i < strings_.Count(); ++i) {
      if (!counts_.Add(StringCounts::Key(*At(i)))) {
        counts_.Clear();
        return nullptr;
      }
    }
    indexed_ = true;
  }
  return &counts_;
}

void ClsQvStringArray::NoteAdded(std::string_view key) {
  if (indexed_ && !counts_.Add(key)) DropIndex();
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
  // Null only when the text cannot be made (StringBufferUtf16::ToUtf16).
  // Held strings are in normal form for the current settings already
  // (NormalizeAll runs whenever they change).
  const StringBuffer* text = At(index);
  return text != nullptr ? StringBufferUtf16::ToUtf16(*text) : EmptyText();
}

int32_t ClsQvStringArray::Contains(BSTR text) const {
  const std::unique_ptr<StringBuffer> wanted = LookupKey(text);
  return wanted != nullptr && Holds(StringCounts::Key(*wanted)) ? 1 : 0;
}

bool ClsQvStringArray::Append(BSTR text) { return Add(Ansi(text), kAtEnd, unique_); }

bool ClsQvStringArray::Prepend(BSTR text) { return Add(Ansi(text), 0, unique_); }

bool ClsQvStringArray::InsertAt(int32_t index, BSTR text) { return Add(Ansi(text), std::max(index, 0), unique_); }

void ClsQvStringArray::Clear() {
  strings_.DeleteAll();
  DropIndex();
}

void ClsQvStringArray::Remove(BSTR text) {
  const std::unique_ptr<StringBuffer> unwanted = LookupKey(text);
  if (unwanted == nullptr) return;
  const std::string_view key = StringCounts::Key(*unwanted);
  if (!Holds(key)) return;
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
  if (!Holds(key)) return -1;
  for (int32_t i = std::max(beginIndex, 0); i < strings_.Count(); ++i) {
    if (StringCounts::Key(*At(i)) == key) return i;
  }
  return -1;
}

BSTR ClsQvStringArray::LastString() const { return GetString(strings_.Count() - 1); }

BSTR ClsQvStringArray::Pop() {
  if (strings_.Count() == 0) return EmptyText();
  // The text is made before the string goes: one that cannot be returned
  // stays in the list.
  BSTR popped = LastString();
  if (popped == nullptr) return nullptr;
  const std::unique_ptr<StringBuffer> text(static_cast<StringBuffer*>(strings_.Pop()));
  NoteRemoved(StringCounts::Key(*text));
  return popped;
}

int32_t ClsQvStringArray::Unique() const { return unique_ ? 1 : 0; }

bool ClsQvStringArray::SetUnique(int32_t value) {
  const bool unique = value != 0;
  if (unique && !unique_) {
    // The first occurrence of every string stays, the rest keep their order.
    // The repeats are all found before one goes, so that memory running out
    // part way leaves the list as it was.
    Flags repeated;
    if (!ReserveFlags(repeated, strings_.Count())) return false;
    try {
      std::unordered_set<std::string_view, std::hash<std::string_view>, std::equal_to<>,
                         TryAllocator<std::string_view>>
          seen;
      for (int32_t i = 0; i < strings_.Count(); ++i) repeated.push_back(!seen.insert(StringCounts::Key(*At(i))).second);
    } catch (const std::bad_alloc&) {
      return false;
    }
    size_t next = 0;
    RemoveWhere([&repeated, &next](const StringBuffer&) { return repeated[next++]; });
  }
  unique_ = unique;
  return true;
}

int32_t ClsQvStringArray::Trim() const { return form_.trim ? 1 : 0; }

bool ClsQvStringArray::SetTrim(int32_t value) {
  StringForm form = form_;
  form.trim = value != 0;
  return NormalizeAll(form);
}

int32_t ClsQvStringArray::Crlf() const { return form_.crlf ? 1 : 0; }

bool ClsQvStringArray::SetCrlf(int32_t value) {
  StringForm form = form_;
  form.crlf = value != 0;
  return NormalizeAll(form);
}

BSTR ClsQvStringArray::Serialize() const {
  // The form is ASCII (Base64, commas, CR LF), the same characters in every
  // ANSI code page, so it is widened unit for unit straight into the BSTR,
  // whose exact length is known first: one block, however long the list.
  // A form longer than a BSTR can hold is no result (null).
  uint64_t units = strings_.Count() > 0 ? static_cast<uint64_t>(strings_.Count()) - 1 : 0;
  for (int32_t i = 0; i < strings_.Count(); ++i) units += EncodedLength(At(i)->Length());
  BSTR text = StringBufferUtf16::NewBstr(nullptr, units);
  if (text == nullptr) return nullptr;
  const ContentCoding base64(ContentCoding::kDefaultLineLength);
  OLECHAR* cursor = text;
  OLECHAR* const end = text + units;
  StringBuffer encoding;
  encoding.SetGivesUpBeyondLimit();
  for (int32_t i = 0; i < strings_.Count(); ++i) {
    if (i > 0) *cursor++ = ',';
    const StringBuffer* held = At(i);
    if (held->Length() == 0) continue;
    encoding.Clear();
    if (!base64.EncodeBase64(held->GetText(), held->Length(), encoding)) {
      SysFreeString(text);
      return nullptr;
    }
    // The encoder ends every encoding with a line break (two after a full
    // last line); the serialized form has none behind an encoding.
    while (encoding.LastChar() == '\r' || encoding.LastChar() == '\n') encoding.Shorten(1);
    if (static_cast<uint64_t>(end - cursor) < encoding.Length()) QvFatal("Serialize: an encoding longer than counted");
    for (const char* c = encoding.GetText(); *c != 0; ++c) *cursor++ = static_cast<OLECHAR>(*c);
  }
  return text;
}

bool ClsQvStringArray::AppendSerialized(BSTR encoded) {
  const std::unique_ptr<StringBuffer> text = Ansi(encoded);
  if (text == nullptr) return false;
  const char* piece = text->GetText();
  const char* const end = piece + text->Length();
  if (piece == end) return true;
  const int32_t before = strings_.Count();
  for (;;) {
    const auto* comma = static_cast<const char*>(std::memchr(piece, ',', static_cast<size_t>(end - piece)));
    const char* pieceEnd = comma != nullptr ? comma : end;
    uint32_t count = 0;
    uint8_t* decoded = ContentCoding::DecodeBase64(piece, static_cast<uint64_t>(pieceEnd - piece), &count);
    // An empty piece decodes to nothing; any other piece to a block.
    const bool added = (decoded != nullptr || piece == pieceEnd) && Add(Copy(decoded, count), kAtEnd, true);
    QvFree(decoded);
    if (!added) {
      DropFrom(before);
      return false;
    }
    if (comma == nullptr) break;
    piece = comma + 1;
  }
  return true;
}

bool ClsQvStringArray::LoadFromFile(BSTR filename) {
  XString name;
  if (!name.SetName(filename)) return false;
  bool unicode = false;
  const std::unique_ptr<StringBuffer> text(FileLoader::ReadTextFile(name, nullptr, &unicode));
  if (text == nullptr) return false;
  if (unicode && !Utf8ToAnsi(*text)) return false;
  text->RemoveChar('\r');
  const char* line = text->GetText();
  const char* const end = line + text->Length();
  // A line that cannot be held fails the load, which then adds nothing.
  const int32_t before = strings_.Count();
  while (line < end) {
    const auto* lf = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
    const char* lineEnd = lf != nullptr ? lf : end;
    std::unique_ptr<StringBuffer> trimmed = Copy(line, static_cast<uint32_t>(lineEnd - line));
    if (trimmed != nullptr) trimmed->Trim();
    if ((trimmed == nullptr || trimmed->Length() > 0) && !Add(std::move(trimmed), kAtEnd, unique_)) {
      DropFrom(before);
      return false;
    }
    line = lineEnd + 1;
  }
  return true;
}

bool ClsQvStringArray::SaveToFile(BSTR filename) const {
  // Every string is written up to a 0 byte, as text. The size is known
  // first, so that the content is built in one block.
  // A text form beyond the library's lengths, or one whose block cannot be
  // had, is a failure to write.
  uint64_t size = 0;
  for (int32_t i = 0; i < strings_.Count(); ++i) size += TextFormSize(At(i)->GetText());
  if (size > kQvMaxBlock) return false;
  DataBuffer content;
  content.SetGivesUpBeyondLimit();
  content.Reserve(static_cast<uint32_t>(size));
  for (int32_t i = 0; i < strings_.Count() && !content.HasGivenUp(); ++i) {
    const char* held = At(i)->GetText();
    AppendTextForm(held, static_cast<uint32_t>(std::strlen(held)), content);
    content.Append("\r\n", 2);
  }
  if (content.HasGivenUp()) return false;
  XString name;
  return name.SetName(filename) && FileAccess::WriteWholeFile(name, content.Data(), content.Size(), nullptr);
}

void ClsQvStringArray::Sort(int32_t ascending) { strings_.Sort(ascending != 0 ? Ascending : Descending); }

bool ClsQvStringArray::Union(const StringArrayPeer* array) {
  if (array == nullptr) return true;
  Strings strings;
  return Snapshot(*array, strings) && AddAll(strings);
}

bool ClsQvStringArray::Intersect(const StringArrayPeer* array) {
  if (array == nullptr) return true;
  // Every answer is had before anything changes: the array may be this one.
  const ClsQvStringArray* own = array->HeldArray();
  Flags keep;
  if (!ReserveFlags(keep, strings_.Count())) return false;
  for (int32_t i = 0; i < strings_.Count(); ++i) {
    if (own != nullptr) {
      keep.push_back(own->Holds(StringCounts::Key(*At(i))));
      continue;
    }
    BSTR text = GetString(i);
    if (text == nullptr) return false;
    keep.push_back(array->Contains(text) != 0);
    SysFreeString(text);
  }
  // The kept strings stay as they are held: nothing is made anew, so
  // nothing can fail from here on.
  size_t next = 0;
  RemoveWhere([&keep, &next](const StringBuffer&) { return !keep[next++]; });
  return true;
}

bool ClsQvStringArray::Subtract(const StringArrayPeer* array) {
  if (array == nullptr) return true;
  StringCounts unwanted;
  Strings strings;
  if (!Snapshot(*array, strings)) return false;
  for (const std::unique_ptr<StringBuffer>& text : strings) {
    if (!unwanted.Add(StringCounts::Key(*text))) return false;
  }
  RemoveWhere([&unwanted](const StringBuffer& held) { return unwanted.Holds(StringCounts::Key(held)); });
  return true;
}
