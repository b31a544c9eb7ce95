/*
 * Runs a random mix of COM calls against pools of live automation objects until a set number of
 * calls is reached or a check fails. Steps are drawn by weight from a table; each borrows objects
 * from the pools, works on them and compares the results with what it put in or with a small
 * model. Pool objects and their settings carry over from step to step, so a step must set up
 * whatever state its checks rely on. HRESULTs and counted releases go through shared helpers that
 * drive the call count and the failure flag. Pool objects are dropped only between steps, which
 * keeps borrowed pointers valid within one.
 */
#include "SoakMix.h"

#include <oleauto.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

#include "ComTestSupport.h"
#include "PlatformAspPage.h"
#include "com/ScopedBstr.h"
#include "com/ScopedVariant.h"

namespace soak {

namespace {

using comtest::Long;

// The pools are small, so steps soon meet objects that earlier steps have already used, and two
// draws within one step can give the same object.
constexpr size_t kDataSlots = 6;
constexpr size_t kStringSlots = 4;
constexpr size_t kDataArraySlots = 3;
// With the three application names used in SettingsRoundTrip this gives at most 3 * 8 = 24
// distinct settings.
constexpr size_t kSettingKeys = 8;

// Words with repeats across arrays, so that set operations meet shared
// strings; Latin-1 letters, which the ANSI code page 1252 keeps.
const wchar_t* const kWords[] = {L"alpha", L"beta",   L"gamma", L"delta",  L"caf\u00E9", L"na\u00EFve",
                                 L"Stra\u00DFe", L"\u00FCber", L"omega", L"kappa", L"zeta", L"theta"};
// CspInspection draws from this table with Pick(3), so a change in its length must be made there
// too.
const wchar_t* const kProviders[] = {L"Microsoft Base Cryptographic Provider v1.0",
                                     L"Microsoft Enhanced Cryptographic Provider v1.0",
                                     L"Microsoft Strong Cryptographic Provider"};

// The texts of the mix hold no NUL.
ScopedBstr Bstr(const std::wstring& text) { return ScopedBstr(text.c_str()); }

// Replaces every character outside ASCII with 'x', one for one, so the length stays the same:
// "café" becomes "cafx". RequestRead depends on this to build a body of plain ASCII letters that
// needs no URL encoding.
std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : 'x';
  return narrow;
}

}  // namespace

// The pools get their full size here and stay at it; the steps index them by their current size.
// Slots start out empty and are filled by the first AnyData, AnyStrings or AnyDataArray call that
// draws them.
SoakMix::SoakMix(uint32_t seed, std::wstring scratch)
    : random_(seed), scratch_(std::move(scratch)), data_(kDataSlots), strings_(kStringSlots),
      dataArrays_(kDataArraySlots) {}

// The limit is looked at only between steps, so the last step runs to its end and the count can
// finish above the limit. After a failure no further step starts.
void SoakMix::RunUntil(long calls) {
  while (calls_ < calls && !failed_) Step();
}

// Each pointer is detached first, so that its slot is empty, and then given to Release, which
// counts the call. The mix can go on afterwards, as empty slots are filled again on demand.
void SoakMix::ReleaseAll() {
  for (auto& data : data_) Release(data.Detach());
  for (auto& strings : strings_) Release(strings.Detach());
  for (auto& slot : dataArrays_) {
    Release(slot.array.Detach());
    // The model holds bare pointers that were kept valid by the collection's references; once the
    // collection is released they must not be compared or kept.
    slot.model.clear();
  }
  // settingsModel_ is left as it is: the settings it mirrors are stored outside this object and
  // outlive it.
  Release(csp_.Detach());
  Release(settings_.Detach());
}

// One row of the step table. The name is what OnlySteps matches, and the weight is the row's share
// of the tickets drawn in Step, so a weight must be above zero for the step to run.
struct SoakMix::StepKind {
  const char* name;
  void (SoakMix::*run)();
  unsigned weight;
};

// Weights: the buffer and list families most, as clients use them; the
// provider and request steps make more calls per step already.
const SoakMix::StepKind SoakMix::kSteps[] = {
    {"DataBytes", &SoakMix::DataBytes, 10},
    {"DataText", &SoakMix::DataText, 8},
    {"DataCoding", &SoakMix::DataCoding, 8},
    {"DataFiles", &SoakMix::DataFiles, 3},
    {"DataHandover", &SoakMix::DataHandover, 6},
    {"StringsEditing", &SoakMix::StringsEditing, 10},
    {"StringsSetOperation", &SoakMix::StringsSetOperation, 8},
    {"StringsSerializeAndFiles", &SoakMix::StringsSerializeAndFiles, 4},
    {"DataArrayUse", &SoakMix::DataArrayUse, 6},
    {"DataArrayHandover", &SoakMix::DataArrayHandover, 5},
    {"CspInspection", &SoakMix::CspInspection, 3},
    {"SettingsRoundTrip", &SoakMix::SettingsRoundTrip, 4},
    {"RequestRead", &SoakMix::RequestRead, 5},
    {"LateBound", &SoakMix::LateBound, 8},
};

// Restricts the mix to a comma-separated list of step names. Names must match exactly, blanks
// included, and an empty name is unknown, so an empty list or a trailing comma gives false. On
// false, only_ keeps the names accepted before the unknown one.
bool SoakMix::OnlySteps(const std::string& names) {
  only_.clear();
  size_t begin = 0;
  // The bound includes names.size() so that a last empty name is still looked at and refused. For
  // "DataText,LateBound", 18 characters long, begin goes from 0 to 9 and then to 19, which ends
  // the loop.
  while (begin <= names.size()) {
    // Without a further comma find gives npos, and min turns that into the end of the text, so the
    // last name needs no case of its own.
    const size_t comma = std::min(names.find(',', begin), names.size());
    const std::string name = names.substr(begin, comma - begin);
    const auto known = std::find_if(std::begin(kSteps), std::end(kSteps),
                                    [&](const StepKind& step) { return name == step.name; });
    if (known == std::end(kSteps)) return false;
    only_.insert(known->name);
    begin = comma + 1;
  }
  return true;
}

// Draws one step by weight, runs it, and then may drop a pool object. Recycle must stay after the
// step, because the step works with pointers borrowed from the pools.
void SoakMix::Step() {
  unsigned total = 0;
  // The total covers the chosen steps only, so the weights keep their proportions when the mix is
  // restricted. It is above zero, since only_ receives nothing but names from the table and every
  // weight there is positive.
  for (const StepKind& step : kSteps) total += Chosen(step) ? step.weight : 0;
  unsigned ticket = static_cast<unsigned>(Pick(total));
  for (const StepKind& step : kSteps) {
    if (!Chosen(step)) continue;
    // Walks the table, taking off each weight until the ticket falls inside one. With all steps
    // chosen the total is 88, and ticket 27 goes 27, 17, 9, 1 past the first three rows and lands
    // in DataFiles, whose weight is 3.
    if (ticket < step.weight) {
      (this->*step.run)();
      break;
    }
    ticket -= step.weight;
  }
  if (Chance(15)) Recycle();
}

bool SoakMix::Chosen(const StepKind& step) const { return only_.empty() || only_.count(step.name) != 0; }

// --- QvData -----------------------------------------------------------------

void SoakMix::DataBytes() {
  IQvData* data = AnyData();
  // A null pointer means that Create failed and has already recorded the failure, so the steps can
  // simply return; RunUntil then stops.
  if (data == nullptr) return;
  const std::vector<uint8_t> bytes = Bytes(300);
  ScopedVariant binary;
  comtest::MakeByteArray(bytes, binary);
  if (!Ok(data->LoadBinary(binary.Get()), "LoadBinary")) return;
  long size = -1;
  // The || matters here and in the lines like it: the output is looked at only when the call
  // itself gave the expected HRESULT.
  if (!Ok(data->get_NumBytes(&size), "NumBytes") || !Check(size == static_cast<long>(bytes.size()), "NumBytes"))
    return;
  ScopedVariant back;
  if (!Ok(data->GetBinary(back.Receive()), "GetBinary")) return;
  // An empty buffer has its own answer, VT_NULL instead of an empty array, so it can't go through
  // the comparison of bytes below.
  if (bytes.empty()) {
    if (!Check(back.Get().vt == VT_NULL, "GetBinary of nothing is VT_NULL")) return;
  } else if (!Check(comtest::BytesOf(back.Get()) == bytes, "GetBinary gives the loaded bytes")) {
    return;
  }
  // The start runs from 0 to three past the end and the count from 0 to 39, so ranges that reach
  // beyond the data occur too.
  const long from = static_cast<long>(Pick(bytes.size() + 4));
  const long count = static_cast<long>(Pick(40));
  ScopedVariant chunk;
  if (!Ok(data->GetChunk(from, count, chunk.Receive()), "GetChunk")) return;
  // Contents are compared only for a non-empty range that lies wholly inside the buffer. With 10
  // bytes, a start of 8 and a count of 5, the call must still succeed, but its result is not
  // compared.
  if (from + count <= size && count > 0 &&
      !Check(comtest::BytesOf(chunk.Get()) ==
                 std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + from + count),
             "GetChunk gives its slice")) {
    return;
  }
  // Every reader at an index inside and past the end; the unsigned ones
  // are checked against the bytes.
  using Reader = HRESULT (STDMETHODCALLTYPE IQvData::*)(long, long*);
  // The readers share one signature, so a table of member pointers can drive them all; the same
  // pointers select the comparisons in the loop.
  static const std::pair<Reader, const char*> kReaders[] = {
      {&IQvData::GetByte, "GetByte"},
      {&IQvData::GetWord, "GetWord"},
      {&IQvData::GetLong, "GetLong"},
      {&IQvData::GetLongBigEndian, "GetLongBigEndian"},
      {&IQvData::GetUnsignedWord, "GetUnsignedWord"},
      {&IQvData::GetUnsignedByte, "GetUnsignedByte"},
      {&IQvData::GetWordBigEndian, "GetWordBigEndian"},
      {&IQvData::GetUWordBigEndian, "GetUWordBigEndian"},
  };
  for (const auto& reader : kReaders) {
    // The index goes up to two past the end. Reads there must still return the expected HRESULT,
    // while their value is left unchecked.
    const long index = static_cast<long>(Pick(bytes.size() + 3));
    long value = 0;
    if (!Ok((data->*reader.first)(index, &value), reader.second)) return;
    const size_t i = static_cast<size_t>(index);
    if (reader.first == &IQvData::GetUnsignedByte && i < bytes.size() &&
        !Check(value == bytes[i], "GetUnsignedByte")) {
      return;
    }
    // A word needs two bytes, hence i + 1. For the bytes 0x12 0x34 the little-endian reader must
    // give 0x3412 and the big-endian one below 0x1234.
    if (reader.first == &IQvData::GetUnsignedWord && i + 1 < bytes.size() &&
        !Check(value == (bytes[i] | bytes[i + 1] << 8), "GetUnsignedWord")) {
      return;
    }
    if (reader.first == &IQvData::GetUWordBigEndian && i + 1 < bytes.size() &&
        !Check(value == (bytes[i] << 8 | bytes[i + 1]), "GetUWordBigEndian")) {
      return;
    }
  }
}

// Text goes in, grows at both ends and is read back after each stage. The expected value is built
// from the local strings, so what the buffer held before has no influence: LoadString replaces it.
void SoakMix::DataText() {
  IQvData* data = AnyData();
  if (data == nullptr) return;
  const std::wstring text = Text();
  if (!Ok(data->put_Crlf(static_cast<long>(Pick(2))), "put Crlf")) return;
  long crlf = -1;
  if (!Ok(data->get_Crlf(&crlf), "get Crlf")) return;
  if (!Ok(data->LoadString(Bstr(text).Get()), "LoadString")) return;
  BSTR out = nullptr;
  if (!Ok(data->GetString(&out), "GetString") || !Check(Take(out) == text, "GetString gives the loaded text"))
    return;
  const std::wstring head = Word(), tail = Word();
  if (!Ok(data->PrependString(Bstr(head).Get()), "PrependString")) return;
  if (!Ok(data->AppendString(Bstr(tail).Get()), "AppendString")) return;
  if (!Ok(data->GetString(&out), "GetString") || !Check(Take(out) == head + text + tail, "Prepend and Append"))
    return;
  const long total = static_cast<long>((head + text + tail).size());
  // The start can be one past the end of the text. The piece itself isn't compared, but Take still
  // requires a BSTR that is not null, and frees it.
  const long index = static_cast<long>(Pick(static_cast<size_t>(total) + 2));
  if (!Ok(data->GetSubString(index, static_cast<long>(Pick(12)), &out), "GetSubString")) return;
  Take(out);
  // Both properties have the same setter and getter signatures, so one loop writes a word to each
  // and expects exactly that word back.
  for (auto [put, get, name] : {std::tuple{&IQvData::put_Description, &IQvData::get_Description, "Description"},
                                std::tuple{&IQvData::put_ContentType, &IQvData::get_ContentType, "ContentType"}}) {
    const std::wstring value = Word();
    if (!Ok((data->*put)(Bstr(value).Get()), name)) return;
    if (!Ok((data->*get)(&out), name) || !Check(Take(out) == value, name)) return;
  }
  if (!Ok(data->get_Version(&out), "Version")) return;
  Take(out);
  // The text is wrapped in markup characters, so there is something to escape in every run. The
  // check looks for '<' and '"' only; '&' can't be searched for, since the escapes themselves
  // begin with it.
  if (!Ok(data->HtmlEscape(Bstr(L"<" + text + L"&\"x\">").Get(), &out), "HtmlEscape")) return;
  const std::wstring escaped = Take(out);
  if (!Check(escaped.find(L'<') == std::wstring::npos && escaped.find(L'"') == std::wstring::npos,
             "HtmlEscape leaves no markup"))
    return;
  if (!Ok(data->GetHtmlEscapedQP(&out), "GetHtmlEscapedQP")) return;
  Take(out);
}

// Sends random bytes through Base64 and then through quoted-printable, each time loading the
// encoded text back into the same buffer. The line length set here stays on the pool object for
// later steps.
void SoakMix::DataCoding() {
  IQvData* data = AnyData();
  if (data == nullptr) return;
  const std::vector<uint8_t> bytes = Bytes(400);
  ScopedVariant binary;
  comtest::MakeByteArray(bytes, binary);
  // Pick(5) below must match the number of entries here.
  static const long kLineLengths[] = {0, 4, 64, 76, 1000};
  if (!Ok(data->put_Base64LineLength(kLineLengths[Pick(5)]), "put Base64LineLength")) return;
  long lineLength = -1;
  if (!Ok(data->get_Base64LineLength(&lineLength), "get Base64LineLength")) return;
  if (!Ok(data->LoadBinary(binary.Get()), "LoadBinary")) return;
  BSTR out = nullptr;
  if (!Ok(data->GetBase64(&out), "GetBase64")) return;
  const std::wstring base64 = Take(out);
  // The encoded text is loaded exactly as it was given out, with whatever line breaks the chosen
  // length produced, so the decoder has to cope with these.
  if (!Ok(data->LoadBase64(Bstr(base64).Get()), "LoadBase64")) return;
  ScopedVariant back;
  if (!Ok(data->GetBinary(back.Receive()), "GetBinary")) return;
  // Empty input is left out, because GetBinary answers VT_NULL for it and there are no bytes to
  // compare.
  if (!bytes.empty() && !Check(comtest::BytesOf(back.Get()) == bytes, "Base64 round trip")) return;
  if (!Ok(data->GetQuotedPrintable(&out), "GetQuotedPrintable")) return;
  const std::wstring qp = Take(out);
  if (!Ok(data->LoadQuotedPrintable(Bstr(qp).Get()), "LoadQuotedPrintable")) return;
  long size = -1;
  if (!Ok(data->get_NumBytes(&size), "NumBytes")) return;
}

// Saves a buffer, loads the file into a second one and compares the sizes, then provokes a failed
// load to read the error log. The two buffers may be the same object; the checks hold then as
// well, as the file carries the same bytes.
void SoakMix::DataFiles() {
  IQvData* data = AnyData();
  if (data == nullptr) return;
  const std::vector<uint8_t> bytes = Bytes(2000);
  ScopedVariant binary;
  comtest::MakeByteArray(bytes, binary);
  if (!Ok(data->LoadBinary(binary.Get()), "LoadBinary")) return;
  const std::wstring name = ScratchFile(L"data");
  // File errors are reported through this flag while the HRESULT stays the expected one, so both
  // have to be checked. The load of a missing file below expects a flag of 0.
  long success = -1;
  if (!Ok(data->SaveToFile(Bstr(name).Get(), &success), "SaveToFile") || !Check(success == 1, "SaveToFile"))
    return;
  IQvData* other = AnyData();
  if (other == nullptr) return;
  if (!Ok(other->LoadFile(Bstr(name).Get(), &success), "LoadFile") || !Check(success == 1, "LoadFile")) return;
  long size = -1;
  if (!Ok(other->get_NumBytes(&size), "NumBytes") || !Check(size == static_cast<long>(bytes.size()), "file size"))
    return;
  BSTR out = nullptr;
  if (!Ok(other->get_filename(&out), "get filename")) return;
  Take(out);
  if (!Ok(data->put_filename(Bstr(name).Get()), "put filename")) return;
  // A missing file fails with a log, read in its three forms.
  if (!Ok(other->LoadFile(Bstr(scratch_ + L"\\missing\\none.bin").Get(), &success), "LoadFile") ||
      !Check(success == 0, "LoadFile of a missing file"))
    return;
  for (auto [get, what] : {std::pair{&IQvData::get_LastErrorText, "LastErrorText"},
                           std::pair{&IQvData::get_LastErrorXml, "LastErrorXml"},
                           std::pair{&IQvData::get_LastErrorHtml, "LastErrorHtml"}}) {
    // The log belongs to the object whose last load failed, so it is read from other, and straight
    // after that failure.
    if (!Ok((other->*get)(&out), what) || !Check(!Take(out).empty(), what)) return;
  }
  if (Chance(30)) {
    if (!Ok(data->SaveToTempFile(Bstr(L"soak.tmp").Get(), &out), "SaveToTempFile")) return;
    const std::wstring temp = Take(out);
    // The deletion does two jobs: it proves that the returned path names a real file, and it keeps
    // temporary files from piling up over a long run.
    if (!Check(DeleteFileW(temp.c_str()) != 0, "SaveToTempFile made its file")) return;
  }
}

void SoakMix::DataHandover() {
  // Bytes from one QvData into another, passed as VBScript passes a
  // variable: by reference.
  IQvData* from = AnyData();
  // This can be the same object as the source. It then loads its own bytes, and the final
  // comparison still holds, because those bytes were copied out beforehand.
  IQvData* to = AnyData();
  if (from == nullptr || to == nullptr) return;
  ScopedVariant bytes;
  if (!Ok(from->GetBinary(bytes.Receive()), "GetBinary")) return;
  // An empty source has nothing to hand over, and the comparison at the end needs an array of
  // bytes on both sides.
  if (bytes.Get().vt == VT_NULL) return;
  // The reference is made from the address of bytes, so that variant has to stay alive and
  // unchanged until LoadBinary returns.
  VARIANT reference = comtest::Reference(bytes.Pointer());
  if (!Ok(to->LoadBinary(reference), "LoadBinary by reference")) return;
  ScopedVariant back;
  if (!Ok(to->GetBinary(back.Receive()), "GetBinary")) return;
  Check(comtest::BytesOf(back.Get()) == comtest::BytesOf(bytes.Get()), "bytes handed over intact");
}

// --- QvStringArray ----------------------------------------------------------

void SoakMix::StringsEditing() {
  IQvStringArray* strings = AnyStrings();
  if (strings == nullptr) return;
  // An earlier set operation or late-bound call may have left the unique flag on. It must be off
  // here, because the check below expects Append to add exactly one string even when the word is
  // already in the list.
  if (!Ok(strings->put_Unique(0), "put Unique")) return;
  if (!Ok(strings->put_Trim(static_cast<long>(Pick(2))), "put Trim")) return;
  if (!Ok(strings->put_Crlf(static_cast<long>(Pick(2))), "put Crlf")) return;
  long flag = -1;
  for (auto [get, name] : {std::pair{&IQvStringArray::get_Unique, "get Unique"},
                           std::pair{&IQvStringArray::get_Trim, "get Trim"},
                           std::pair{&IQvStringArray::get_Crlf, "get Crlf"}}) {
    if (!Ok((strings->*get)(&flag), name)) return;
  }
  long count = -1;
  if (!Ok(strings->get_Count(&count), "Count")) return;
  // Clears a list that has grown beyond 60 strings, so it can't grow without limit over a long
  // run. The count is read again below, as the Append check starts from it.
  if (count > 60 && !Ok(strings->Clear(), "Clear")) return;
  if (!Ok(strings->get_Count(&count), "Count")) return;
  const std::wstring word = Word();
  if (!Ok(strings->Append(Bstr(word).Get()), "Append")) return;
  long after = -1;
  if (!Ok(strings->get_Count(&after), "Count") || !Check(after == count + 1, "Append adds one")) return;
  BSTR out = nullptr;
  if (!Ok(strings->LastString(&out), "LastString") || !Check(Take(out) == word, "LastString")) return;
  long found = -2;
  if (!Ok(strings->Contains(Bstr(word).Get(), &found), "Contains") || !Check(found != 0, "Contains")) return;
  // The list may already hold the same word further up, so Find need not give the index of the
  // string just added. Only the range of the index and the text found at it are checked.
  if (!Ok(strings->Find(Bstr(word).Get(), 0, &found), "Find") || !Check(found >= 0 && found < after, "Find"))
    return;
  if (!Ok(strings->GetString(found, &out), "GetString") || !Check(Take(out) == word, "GetString at Find"))
    return;
  if (!Ok(strings->Prepend(Bstr(Word()).Get()), "Prepend")) return;
  // With after at 5, Prepend makes 6 strings, so the insert positions 0 to 6 include the very end.
  // The insert makes 7, and RemoveAt then draws one of the indexes 0 to 6.
  if (!Ok(strings->InsertAt(static_cast<long>(Pick(static_cast<size_t>(after) + 2)), Bstr(Word()).Get()),
          "InsertAt"))
    return;
  if (!Ok(strings->RemoveAt(static_cast<long>(Pick(static_cast<size_t>(after) + 2))), "RemoveAt")) return;
  // The word may or may not be in the list, so the length is unknown from here on and has to be
  // read again before the Pop check.
  if (!Ok(strings->Remove(Bstr(Word()).Get()), "Remove")) return;
  if (!Ok(strings->Sort(static_cast<long>(Pick(2))), "Sort")) return;
  if (Chance(50)) {
    if (!Ok(strings->get_Count(&count), "Count")) return;
    // The last string has to be read before Pop, which takes it off the list.
    if (!Ok(strings->LastString(&out), "LastString")) return;
    const std::wstring last = Take(out);
    if (!Ok(strings->Pop(&out), "Pop") || !Check(Take(out) == last, "Pop gives the last string")) return;
    // Remove can leave the list empty. LastString and Pop must then still succeed and agree, and
    // max keeps the expected count at 0 instead of -1.
    if (!Ok(strings->get_Count(&after), "Count") || !Check(after == std::max(count - 1, 0L), "Pop removes one"))
      return;
  }
}

void SoakMix::StringsSetOperation() {
  IQvStringArray* target = AnyStrings();
  // May be the same array as target. Union and intersection are then still checked, as their
  // relations hold for an array with itself.
  IQvStringArray* other = AnyStrings();
  if (target == nullptr || other == nullptr) return;
  for (IQvStringArray* strings : {target, other}) {
    // Adds from 0 to 5 words to each side. Both draw from the same short word list, so overlaps
    // are frequent.
    for (size_t i = Pick(6); i > 0; --i) {
      if (!Ok(strings->Append(Bstr(Word()).Get()), "Append")) return;
    }
  }
  if (!Ok(target->put_Unique(static_cast<long>(Pick(2))), "put Unique")) return;
  const size_t operation = Pick(3);
  static const char* const kNames[] = {"Union", "Intersect", "Subtract"};
  const HRESULT hr = operation == 0   ? target->Union(other)
                     : operation == 1 ? target->Intersect(other)
                                      : target->Subtract(other);
  if (!Ok(hr, kNames[operation])) return;
  // What each operation promises: after a union the target holds every
  // string of the other array, after an intersection only strings of the
  // other array, after a subtraction none of them (an array subtracted from
  // itself is left out: the relation says nothing there).
  if (operation == 2 && target == other) return;
  // Walks one array and asks the other about each string. Take a target of alpha, beta and an
  // other of beta, zeta. After a union, beta and zeta must be in the target; after an intersection
  // the target keeps beta, which must be in other; after a subtraction it keeps alpha, which must
  // not be.
  IQvStringArray* walked = operation == 0 ? other : target;
  IQvStringArray* asked = operation == 0 ? target : other;
  const bool wanted = operation != 2;
  long count = -1;
  if (!Ok(walked->get_Count(&count), "Count")) return;
  for (long i = 0; i < count; ++i) {
    BSTR out = nullptr;
    if (!Ok(walked->GetString(i, &out), "GetString")) return;
    ScopedBstr text;
    text.Reset(out);
    long contains = -1;
    if (!Ok(asked->Contains(text.Get(), &contains), "Contains")) return;
    if (!Check((contains != 0) == wanted, kNames[operation])) return;
  }
}

// Packs a pool array into one string and unpacks it into a fresh array, then does the same by way
// of a file. The copy is not from the pool, so its contents are known to come from this step
// alone.
void SoakMix::StringsSerializeAndFiles() {
  IQvStringArray* strings = AnyStrings();
  if (strings == nullptr) return;
  if (!Ok(strings->put_Trim(0), "put Trim")) return;
  BSTR out = nullptr;
  if (!Ok(strings->Serialize(&out), "Serialize")) return;
  ScopedBstr serialized;
  serialized.Reset(out);
  ScopedComPtr<IQvStringArray> copy = Create<IQvStringArray>(L"QuorvelUtil.QvStringArray");
  if (copy.Get() == nullptr) return;
  if (!Ok(copy->put_Unique(0), "put Unique")) return;
  if (!Ok(copy->AppendSerialized(serialized.Get()), "AppendSerialized")) return;
  // Unpacking drops a string equal to one already held, whatever the
  // unique flag says: the copy holds each distinct string once.
  long count = -1, copied = -1;
  if (!Ok(strings->get_Count(&count), "Count")) return;
  // The expected count comes from a set: a list of alpha, beta, alpha has a count of 3 but must
  // unpack to 2 strings.
  std::set<std::wstring> distinct;
  for (long i = 0; i < count; ++i) {
    if (!Ok(strings->GetString(i, &out), "GetString")) return;
    distinct.insert(Take(out));
  }
  if (!Ok(copy->get_Count(&copied), "Count") ||
      !Check(copied == static_cast<long>(distinct.size()), "AppendSerialized gives every distinct string back"))
    return;
  const std::wstring name = ScratchFile(L"strings");
  long success = -1;
  if (!Ok(strings->SaveToFile(Bstr(name).Get(), &success), "SaveToFile") || !Check(success == 1, "SaveToFile"))
    return;
  // Emptied first, so that whatever the copy holds afterwards was read from the file.
  if (!Ok(copy->Clear(), "Clear")) return;
  if (!Ok(copy->LoadFromFile(Bstr(name).Get(), &success), "LoadFromFile") || !Check(success == 1, "LoadFromFile"))
    return;
  if (!Ok(copy->get_Count(&copied), "Count")) return;
  // An index can only be drawn when there is at least one string.
  if (copied > 0) {
    if (!Ok(copy->GetString(static_cast<long>(Pick(static_cast<size_t>(copied))), &out), "GetString")) return;
    Take(out);
  }
  // A string handed from the list into a buffer and back.
  IQvData* data = AnyData();
  if (data == nullptr || count == 0) return;
  if (!Ok(strings->GetString(0, &out), "GetString")) return;
  const std::wstring first = Take(out);
  if (!Ok(data->LoadString(Bstr(first).Get()), "LoadString")) return;
  if (!Ok(data->GetString(&out), "GetString")) return;
  ScopedBstr text;
  text.Reset(out);
  if (!Ok(copy->Append(text.Get()), "Append")) return;
  // Released through the helper and not left to the smart pointer, so that the call is counted.
  Release(copy.Detach());
}

// --- QvDataArray ------------------------------------------------------------

void SoakMix::DataArrayUse() {
  DataArraySlot& slot = AnyDataArray();
  if (slot.array.Get() == nullptr) return;
  // The limit of 12 applies to what this step adds; DataArrayHandover can take a collection beyond
  // it.
  if (slot.model.size() < 12) {
    IQvData* data = AnyData();
    if (data == nullptr) return;
    if (!Ok(slot.array->AddObject(data), "AddObject")) return;
    // Recorded only after AddObject has succeeded, so the model matches the collection. The
    // pointer carries no reference of its own.
    slot.model.push_back(data);
  }
  long count = -1;
  if (!Ok(slot.array->get_Count(&count), "Count") || !Check(count == static_cast<long>(slot.model.size()), "Count"))
    return;
  if (slot.model.empty()) return;
  const size_t index = Pick(slot.model.size());
  ScopedComPtr<IQvData> got;
  // The comparison is by pointer, so a copy of the object with equal bytes would fail it.
  if (!Ok(slot.array->GetObject(static_cast<long>(index), got.Receive()), "GetObject") ||
      !Check(got.Get() == slot.model[index], "GetObject gives the object added"))
    return;
  long size = -1;
  if (!Ok(got->get_NumBytes(&size), "NumBytes")) return;
  Release(got.Detach());
  if (Chance(40)) {
    const size_t removed = Pick(slot.model.size());
    if (!Ok(slot.array->RemoveObject(static_cast<long>(removed)), "RemoveObject")) return;
    // The same index must go from both sides. Otherwise the later count and identity checks would
    // compare the collection with a stale list.
    slot.model.erase(slot.model.begin() + static_cast<long>(removed));
  }
}

void SoakMix::DataArrayHandover() {
  // A QvData object moves from one collection into another; its bytes go
  // into another buffer on the way.
  DataArraySlot& from = AnyDataArray();
  // Source and target may be the same collection. With A, B and index 0, the add gives A, B, A and
  // the removal gives B, A; index still names the right entry, because the new one goes to the
  // end.
  DataArraySlot& to = AnyDataArray();
  if (from.array.Get() == nullptr || to.array.Get() == nullptr || from.model.empty()) return;
  const size_t index = Pick(from.model.size());
  // Holds a reference of its own, which keeps the object alive while its bytes are read below,
  // even if the target collection and the pool were to let go of it.
  ScopedComPtr<IQvData> moving;
  if (!Ok(from.array->GetObject(static_cast<long>(index), moving.Receive()), "GetObject")) return;
  if (!Ok(to.array->AddObject(moving.Get()), "AddObject")) return;
  to.model.push_back(moving.Get());
  if (!Ok(from.array->RemoveObject(static_cast<long>(index)), "RemoveObject")) return;
  from.model.erase(from.model.begin() + static_cast<long>(index));
  IQvData* other = AnyData();
  if (other == nullptr) return;
  ScopedVariant bytes;
  if (!Ok(moving->GetBinary(bytes.Receive()), "GetBinary")) return;
  // The moved object may hold no bytes. GetBinary then gives VT_NULL, and LoadBinary has to accept
  // that as well.
  if (!Ok(other->LoadBinary(bytes.Get()), "LoadBinary")) return;
  Release(moving.Detach());
}

// --- QuorvelCSP -------------------------------------------------------------

void SoakMix::CspInspection() {
  // The object is kept from step to step, so it usually arrives with the provider and algorithms
  // chosen earlier; now and then it is replaced by a new one.
  if (csp_.Get() == nullptr || Chance(20)) {
    Release(csp_.Detach());
    csp_ = Create<IQuorvelCSP>(L"QuorvelUtil.QuorvelCSP");
    if (csp_.Get() == nullptr) return;
  }
  IQuorvelCSP* csp = csp_.Get();
  // Four of the five cases set a provider, by name or by its own method. The last one leaves the
  // current choice, so the reads below also meet a provider set in an earlier step or the initial
  // one.
  switch (Pick(5)) {
    case 0: {
      const std::wstring provider = kProviders[Pick(3)];
      if (!Ok(csp->put_ProviderName(Bstr(provider).Get()), "put ProviderName")) return;
      break;
    }
    case 1: if (!Ok(csp->SetProviderMicrosoftBase(), "SetProviderMicrosoftBase")) return; break;
    case 2: if (!Ok(csp->SetProviderMicrosoftEnhanced(), "SetProviderMicrosoftEnhanced")) return; break;
    case 3: if (!Ok(csp->SetProviderMicrosoftStrong(), "SetProviderMicrosoftStrong")) return; break;
    default: break;
  }
  BSTR out = nullptr;
  long value = -1;
  // Serialize has the signature of a text getter and so can sit in this list. Each result goes
  // through Take, which frees it and refuses a null BSTR.
  for (auto [get, name] : {std::pair{&IQuorvelCSP::get_ProviderName, "ProviderName"},
                           std::pair{&IQuorvelCSP::get_KeyContainerName, "KeyContainerName"},
                           std::pair{&IQuorvelCSP::get_EncryptAlgorithm, "EncryptAlgorithm"},
                           std::pair{&IQuorvelCSP::get_HashAlgorithm, "HashAlgorithm"},
                           std::pair{&IQuorvelCSP::Serialize, "Serialize"},
                           std::pair{&IQuorvelCSP::get_LastErrorText, "LastErrorText"},
                           std::pair{&IQuorvelCSP::get_LastErrorXml, "LastErrorXml"},
                           std::pair{&IQuorvelCSP::get_LastErrorHtml, "LastErrorHtml"}}) {
    if (!Ok((csp->*get)(&out), name)) return;
    Take(out);
  }
  for (auto [get, name] : {std::pair{&IQuorvelCSP::get_EncryptNumBits, "EncryptNumBits"},
                           std::pair{&IQuorvelCSP::get_HashNumBits, "HashNumBits"},
                           std::pair{&IQuorvelCSP::get_EncryptAlgorithmID, "EncryptAlgorithmID"},
                           std::pair{&IQuorvelCSP::get_HashAlgorithmID, "HashAlgorithmID"},
                           std::pair{&IQuorvelCSP::get_ProviderType, "ProviderType"}}) {
    if (!Ok((csp->*get)(&value), name)) return;
  }
  long encrypt = -1, hash = -1;
  // Both counts must be above zero before an index is drawn from them in the next lines.
  if (!Ok(csp->get_NumEncryptAlgorithms(&encrypt), "NumEncryptAlgorithms") ||
      !Ok(csp->get_NumHashAlgorithms(&hash), "NumHashAlgorithms") ||
      !Check(encrypt > 0 && hash > 0, "a type-1 provider has algorithms"))
    return;
  const long e = static_cast<long>(Pick(static_cast<size_t>(encrypt)));
  const long h = static_cast<long>(Pick(static_cast<size_t>(hash)));
  if (!Ok(csp->GetEncryptionAlgorithm(e, &out), "GetEncryptionAlgorithm")) return;
  const std::wstring cipher = Take(out);
  if (!Ok(csp->GetEncryptionNumBits(e, &value), "GetEncryptionNumBits")) return;
  long has = -1;
  // Name and key size have to come from the same index e, as the check asks for exactly the pair
  // that the provider has just listed.
  if (!Ok(csp->HasEncryptAlgorithm(Bstr(cipher).Get(), value, &has), "HasEncryptAlgorithm") ||
      !Check(has == 1, "the provider has the algorithm it lists"))
    return;
  if (!Ok(csp->SetEncryptAlgorithm(Bstr(cipher).Get(), &value), "SetEncryptAlgorithm")) return;
  if (!Ok(csp->GetHashAlgorithm(h, &out), "GetHashAlgorithm")) return;
  const std::wstring digest = Take(out);
  // The variable value was overwritten by SetEncryptAlgorithm, so it is filled again here before
  // HasHashAlgorithm reads it.
  if (!Ok(csp->GetHashNumBits(h, &value), "GetHashNumBits")) return;
  if (!Ok(csp->HasHashAlgorithm(Bstr(digest).Get(), value, &has), "HasHashAlgorithm")) return;
  if (!Ok(csp->SetHashAlgorithm(Bstr(digest).Get(), &value), "SetHashAlgorithm")) return;
  // The container list is a new QvStringArray of the caller's: joined into
  // a pool array, then released.
  ScopedComPtr<IQvStringArray> containers;
  if (!Ok(csp->GetKeyContainerNames(containers.Receive()), "GetKeyContainerNames") ||
      !Check(containers.Get() != nullptr, "GetKeyContainerNames gives a list"))
    return;
  IQvStringArray* strings = AnyStrings();
  if (strings == nullptr) return;
  // From here on the pool arrays can hold strings from outside kWords, and later unions can spread
  // them to other arrays.
  if (!Ok(strings->Union(containers.Get()), "Union")) return;
  Release(containers.Detach());
}

// --- AppSettings ------------------------------------------------------------

void SoakMix::SettingsRoundTrip() {
  // Values are expected to outlive the object that wrote them: the object is replaced from time to
  // time, while settingsModel_ is kept, so a value set through an old object is read back through
  // a new one.
  if (settings_.Get() == nullptr || Chance(25)) {
    Release(settings_.Detach());
    settings_ = Create<IAppSettings>(L"QuorvelUtil.AppSettings");
    if (settings_.Get() == nullptr) return;
    // The company is set once per object, right after its creation, so the reads and writes that
    // follow use the same company throughout.
    if (!Ok(settings_->put_Company(Bstr(L"QuorvelSoak").Get()), "put Company")) return;
  }
  const std::wstring app = L"App" + std::to_wstring(Pick(3));
  if (!Ok(settings_->put_AppName(Bstr(app).Get()), "put AppName")) return;
  BSTR out = nullptr;
  if (!Ok(settings_->get_AppName(&out), "get AppName") || !Check(Take(out) == app, "AppName")) return;
  if (!Ok(settings_->get_Company(&out), "get Company")) return;
  Take(out);
  // A few keys, written over and over, so the registry itself stays small.
  const std::wstring key = L"Key" + std::to_wstring(Pick(kSettingKeys));
  // The model key includes the application name, because the same key under two applications means
  // two settings: App1\Key3 and App2\Key3 are separate entries.
  const std::wstring model = app + L"\\" + key;
  if (Chance(50)) {
    const std::wstring value = Text();
    if (!Ok(settings_->SetAppSetting(Bstr(key).Get(), Bstr(value).Get()), "SetAppSetting")) return;
    // Updated only after the write has succeeded, so the model never expects a value that was not
    // accepted.
    settingsModel_[model] = value;
  }
  if (!Ok(settings_->GetAppSetting(Bstr(key).Get(), &out), "GetAppSetting")) return;
  const std::wstring got = Take(out);
  const auto known = settingsModel_.find(model);
  // A setting not yet written in this run is expected to read as an empty string. Text() ends in a
  // number and so is never empty, which keeps that case distinct from a stored value.
  Check(got == (known == settingsModel_.end() ? std::wstring() : known->second), "GetAppSetting gives what was set");
}

// --- MbRequest --------------------------------------------------------------

void SoakMix::RequestRead() {
  // The page outlives the request object, which holds its intrinsics
  // until OnEndPage or its release.
  comtest::PlatformPage page;
  // The expected names and values, in the order of the body; GetNameByIndex and GetValueByIndex
  // are checked against the same positions.
  std::vector<std::pair<std::string, std::string>> fields;
  std::string body;
  // Builds one to five fields, such as f0=alpha12&f1=cafx7. There is at least one, so the index
  // drawn below and the lookup of fields[0] always have an entry.
  for (size_t i = Pick(5) + 1; i > 0; --i) {
    std::string name = std::to_string(fields.size());
    name.insert(0, 1, 'f');
    std::string value = Narrow(Word());
    value += std::to_string(Pick(1000));
    if (!body.empty()) body += '&';
    // The body must be extended before the next line moves the two strings away.
    body.append(name).append("=").append(value);
    fields.emplace_back(std::move(name), std::move(value));
  }
  // The body has to be in place before OnStartPage hands the page to the request and BinaryRead
  // fetches it.
  page.request.SetBody(body);
  ScopedComPtr<IMbRequest> request = Create<IMbRequest>(L"QuorvelUtil.MbRequest");
  if (request.Get() == nullptr) return;
  if (!Ok(request->OnStartPage(static_cast<IScriptingContext*>(&page)), "OnStartPage")) return;
  if (!Ok(request->BinaryRead(), "BinaryRead")) return;
  long count = -1;
  if (!Ok(request->GetNumParams(&count), "GetNumParams") ||
      !Check(count == static_cast<long>(fields.size()), "GetNumParams"))
    return;
  const size_t index = Pick(fields.size());
  BSTR name = nullptr;
  if (!Ok(request->GetNameByIndex(static_cast<long>(index), &name), "GetNameByIndex") ||
      !Check(Narrow(Take(name)) == fields[index].first, "GetNameByIndex"))
    return;
  ScopedVariant value;
  if (!Ok(request->GetValueByIndex(static_cast<long>(index), value.Receive()), "GetValueByIndex")) return;
  const std::vector<uint8_t> bytes = comtest::BytesOf(value.Get());
  if (!Check(std::string(bytes.begin(), bytes.end()) == fields[index].second, "GetValueByIndex")) return;
  ScopedVariant byName, whole;
  // Letter-by-letter widening is enough here, since the names consist of 'f' and digits.
  if (!Ok(request->GetValue(Bstr(std::wstring(fields[0].first.begin(), fields[0].first.end())).Get(),
                            byName.Receive()),
          "GetValue"))
    return;
  if (!Ok(request->GetData(whole.Receive()), "GetData")) return;
  const std::vector<uint8_t> data = comtest::BytesOf(whole.Get());
  if (!Check(std::string(data.begin(), data.end()) == body, "GetData gives the body")) return;
  BSTR qp = nullptr;
  if (!Ok(request->GetDataQP(&qp), "GetDataQP")) return;
  Take(qp);
  // The body's bytes go on into a QvData.
  IQvData* buffer = AnyData();
  if (buffer != nullptr && !Ok(buffer->LoadBinary(whole.Get()), "LoadBinary")) return;
  // OnEndPage is sometimes left out, so the check at the end covers both ways for the request to
  // give up the page's objects: at the end of the page, or only with its own release.
  if (Chance(80) && !Ok(request->OnEndPage(), "OnEndPage")) return;
  // Must come before AllReleased, which would otherwise still find the references of a request
  // that saw no OnEndPage.
  Release(request.Detach());
  Check(page.AllReleased(), "the request gave back every intrinsic of the page");
}

// --- Late bound -------------------------------------------------------------

void SoakMix::LateBound() {
  // Calls by name through IDispatch, arguments by reference as VBScript
  // passes its variables.
  ScopedVariant result;
  switch (Pick(4)) {
    case 0: {
      IQvData* data = AnyData();
      if (data == nullptr) return;
      ScopedVariant text(Text().c_str());
      if (!Ok(comtest::Call(data, L"LoadString", DISPATCH_METHOD, {comtest::Reference(text.Pointer())}, nullptr),
              "LoadString by name"))
        return;
      if (!Ok(comtest::Call(data, L"GetBase64", DISPATCH_METHOD, {}, result.Receive()), "GetBase64 by name")) return;
      // The variant still holds the Base64 text, so it is cleared before it receives the next
      // result.
      result.Reset();
      if (!Ok(comtest::Call(data, L"NumBytes", DISPATCH_PROPERTYGET, {}, result.Receive()), "NumBytes by name"))
        return;
      break;
    }
    case 1: {
      IQvStringArray* strings = AnyStrings();
      IQvStringArray* other = AnyStrings();
      if (strings == nullptr || other == nullptr) return;
      // Unions double an array; a clear keeps the lists at a client's sizes.
      long count = -1;
      if (!Ok(strings->get_Count(&count), "Count")) return;
      if (count > 60 && !Ok(strings->Clear(), "Clear")) return;
      ScopedVariant word(Word().c_str());
      if (!Ok(comtest::Call(strings, L"Append", DISPATCH_METHOD, {comtest::Reference(word.Pointer())}, nullptr),
              "Append by name"))
        return;
      if (!Ok(comtest::Put(strings, L"Unique", Long(static_cast<LONG>(Pick(2)))), "Unique by name")) return;
      // The cast makes the operand an object variant, so the array travels by its IDispatch
      // pointer, as a script's object variable would.
      ScopedVariant operand(static_cast<IDispatch*>(other));
      if (!Ok(comtest::Call(strings, L"Union", DISPATCH_METHOD, {comtest::Reference(operand.Pointer())}, nullptr),
              "Union by name"))
        return;
      if (!Ok(comtest::Call(strings, L"Serialize", DISPATCH_METHOD, {}, result.Receive()), "Serialize by name"))
        return;
      break;
    }
    case 2: {
      DataArraySlot& slot = AnyDataArray();
      if (slot.array.Get() == nullptr || slot.model.empty()) return;
      // Both flags are given because a script call that wants a result doesn't tell a method from
      // a property get; the object has to accept the combination.
      if (!Ok(comtest::Call(slot.array.Get(), L"GetObject", DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                            {Long(static_cast<LONG>(Pick(slot.model.size())))}, result.Receive()),
              "GetObject by name") ||
          !Check(result.Get().vt == VT_DISPATCH && result.Get().pdispVal != nullptr, "GetObject gives an object"))
        return;
      ScopedVariant size;
      // The pointer is borrowed from result, which must not be reset until this call is done.
      if (!Ok(comtest::Call(result.Get().pdispVal, L"NumBytes", DISPATCH_PROPERTYGET, {}, size.Receive()),
              "NumBytes by name"))
        return;
      break;
    }
    default: {
      // The object is not created here, since SettingsRoundTrip also has to give it a company and
      // an application name before a read makes sense. The value of Key0 depends on the
      // application set last, so only the call is checked.
      if (settings_.Get() == nullptr) return;
      ScopedVariant key(L"Key0");
      if (!Ok(comtest::Call(settings_.Get(), L"GetAppSetting", DISPATCH_METHOD, {comtest::Reference(key.Pointer())},
                            result.Receive()),
              "GetAppSetting by name"))
        return;
      break;
    }
  }
}

// --- The pools --------------------------------------------------------------

IQvData* SoakMix::AnyData() {
  // Draws a slot and fills it if it is empty. The slot keeps the reference, so callers must not
  // release the pointer, nor keep it beyond the step, as Recycle may then drop the object. Two
  // calls can return the same one.
  ScopedComPtr<IQvData>& slot = data_[Pick(data_.size())];
  if (slot.Get() == nullptr) slot = Create<IQvData>(L"QuorvelUtil.QvData");
  return slot.Get();
}

IQvStringArray* SoakMix::AnyStrings() {
  ScopedComPtr<IQvStringArray>& slot = strings_[Pick(strings_.size())];
  if (slot.Get() == nullptr) slot = Create<IQvStringArray>(L"QuorvelUtil.QvStringArray");
  return slot.Get();
}

SoakMix::DataArraySlot& SoakMix::AnyDataArray() {
  DataArraySlot& slot = dataArrays_[Pick(dataArrays_.size())];
  if (slot.array.Get() == nullptr) slot.array = Create<IQvDataArray>(L"QuorvelUtil.QvDataArray");
  // The slot is returned and not the bare array, because callers have to change the model together
  // with it. They must check slot.array for null, which is what a failed creation leaves.
  return slot;
}

void SoakMix::Recycle() {
  // A released QvData may live on in a collection that holds it: the
  // collection's reference keeps the model's pointer valid.
  switch (Pick(3)) {
    // The slot drawn may already be empty; Release then does nothing and counts nothing.
    case 0: Release(data_[Pick(data_.size())].Detach()); break;
    case 1: Release(strings_[Pick(strings_.size())].Detach()); break;
    default: {
      DataArraySlot& slot = dataArrays_[Pick(dataArrays_.size())];
      Release(slot.array.Detach());
      slot.model.clear();
      break;
    }
  }
}

template <class Interface>
ScopedComPtr<Interface> SoakMix::Create(const wchar_t* progId) {
  // Stays empty on failure, which callers must test for; Ok has recorded the failure by then. COM
  // must be initialised on the calling thread, and the ProgID must be registered.
  ScopedComPtr<Interface> object;
  CLSID clsid;
  if (!Ok(CLSIDFromProgID(progId, &clsid), "CLSIDFromProgID")) return object;
  Ok(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(Interface), object.ReceiveVoid()),
     "CoCreateInstance");
  return object;
}

// Takes over the caller's reference, which is why callers pass a detached pointer. Null is ignored
// and not counted. The count that the object returns is not looked at, since collections may hold
// references of their own.
void SoakMix::Release(IUnknown* object) {
  if (object == nullptr) return;
  ++calls_;
  object->Release();
}

// Counts the call and compares its result. The comparison is exact, so a success code other than
// the expected one is a failure as well.
bool SoakMix::Ok(HRESULT hr, const char* member, HRESULT expected) {
  ++calls_;
  if (hr == expected) return true;
  // A long member name is cut off by snprintf at 159 characters; it can't run past the buffer.
  char text[160];
  std::snprintf(text, sizeof text, "%s gave 0x%08lX, expected 0x%08lX", member, static_cast<unsigned long>(hr),
                static_cast<unsigned long>(expected));
  Fail(text);
  return false;
}

void SoakMix::Fail(const std::string& what) {
  // ADD_FAILURE doesn't leave the function, so the run is ended by failed_ and by callers
  // returning on false. The call count in the message tells how far the run had got.
  ADD_FAILURE() << what << " (at call " << calls_ << ")";
  failed_ = true;
}

// Returns the condition, so that callers can test it and leave the step at once.
bool SoakMix::Check(bool condition, const char* what) {
  if (!condition) Fail(std::string("check failed: ") + what);
  return condition;
}

// --- Text and bytes ---------------------------------------------------------

std::wstring SoakMix::Word() { return kWords[Pick(std::size(kWords))]; }

// Gives up to seven words, each followed by a blank, and then a number, for example "beta zeta
// 512". The result is never empty and never ends in a blank.
std::wstring SoakMix::Text() {
  std::wstring text;
  for (size_t i = Pick(8); i > 0; --i) text += Word() + L" ";
  return text + std::to_wstring(Pick(100000));
}

std::vector<uint8_t> SoakMix::Bytes(size_t maxLength) {
  // The length runs from 0 to maxLength inclusive, so callers must be ready for an empty vector.
  std::vector<uint8_t> bytes(Pick(maxLength + 1));
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(Pick(256));
  return bytes;
}

// For the stem "data" this gives data0.bin to data3.bin in the scratch directory. The stem keeps
// buffer files and list files apart, so each is read back by the kind of object that wrote it.
std::wstring SoakMix::ScratchFile(const wchar_t* stem) {
  // A handful of names, written over and over.
  return scratch_ + L"\\" + stem + std::to_wstring(Pick(4)) + L".bin";
}

// Copies a returned BSTR and frees it, so the caller must not use the pointer afterwards. COM lets
// a null BSTR stand for an empty string, but here it counts as a failure.
std::wstring SoakMix::Take(BSTR text) {
  if (text == nullptr) {
    Fail("a text result was a null BSTR");
    return {};
  }
  // The length comes from the BSTR itself, so characters after an embedded NUL are kept.
  std::wstring result(text, SysStringLen(text));
  SysFreeString(text);
  return result;
}

}  // namespace soak
