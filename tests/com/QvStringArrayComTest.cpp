// QvStringArray through COM: members through the vtable and late-bound by
// name as scripts call them, Unicode text through the ANSI code page, the
// file members' E_FAIL, and the set operations with the array itself and
// with a foreign C++ implementation of IQvStringArray.

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ComTestSupport.h"
#include "com/ScopedBstr.h"

namespace {

using comtest::Call;
using comtest::GetLong;
using comtest::Long;
using comtest::Put;
using comtest::Reference;
using Strings = std::vector<std::wstring>;

// A string array of another implementation: it answers Count, GetString
// and Contains from a vector and records a call to any other member, which
// the set operations must never make.
class ForeignArray : public IQvStringArray {
 public:
  explicit ForeignArray(Strings strings) : strings_(std::move(strings)) {}

  // Forbidden() adds names here in call order. The set operation test compares the whole list with
  // an empty one, so a failure prints which members were called.
  std::vector<std::string> forbidden;
  int countCalls = 0;
  int getStringCalls = 0;
  // What a careless implementation answers: a Count of its own (when not
  // negative), E_FAIL from GetString beyond its strings, and a null BSTR
  // with S_OK for an empty one.
  long claimedCount = -1;
  // While this is false, an index past the end gives an empty text with S_OK, so a reader that
  // trusts claimedCount sees no end to the strings.
  bool failsBeyond = false;
  bool nullForEmpty = false;

  // One pointer serves all three interfaces, because IQvStringArray derives from IDispatch and
  // that from IUnknown. Every other IID, IID_IQvHeldStrings included, gets null and E_NOINTERFACE,
  // so the array under test can reach these strings only through the public members.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IQvStringArray)) {
      *out = static_cast<IQvStringArray*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // Release never deletes: the tests keep these objects on the stack, and the count starts at 1
  // for the test's own hold. It exists so that References() can show whether a caller balanced its
  // AddRef and Release calls.
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }
  ULONG References() const { return references_; }

  HRESULT STDMETHODCALLTYPE get_Count(long* pVal) override {
    ++countCalls;
    *pVal = claimedCount >= 0 ? claimedCount : static_cast<long>(strings_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetString(long index, BSTR* pVal) override {
    ++getStringCalls;
    // This tests the real strings and not claimedCount, so a claim of 20,000,000 never leads to an
    // index outside the vector.
    const bool held = index >= 0 && index < static_cast<long>(strings_.size());
    if (!held && failsBeyond) return E_FAIL;
    const wchar_t* text = held ? strings_[index].c_str() : L"";
    *pVal = nullForEmpty && *text == 0 ? nullptr : SysAllocString(text);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Contains(BSTR str, long* pVal) override {
    *pVal = 0;
    for (const std::wstring& held : strings_) {
      // The BSTR's own length is used, so text after an embedded null takes part in the
      // comparison. The match is exact and case-sensitive, and the answer is 1, not the -1 of
      // VARIANT_TRUE.
      if (held == std::wstring(str, SysStringLen(str))) *pVal = 1;
    }
    return S_OK;
  }

  // The IDispatch members are recorded as well, so a set operation that went through late binding
  // instead of the vtable would show up too.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return Forbidden("GetTypeInfoCount"); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return Forbidden("GetTypeInfo"); }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return Forbidden("GetIDsOfNames");
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return Forbidden("Invoke");
  }
  HRESULT STDMETHODCALLTYPE Append(BSTR) override { return Forbidden("Append"); }
  HRESULT STDMETHODCALLTYPE Clear() override { return Forbidden("Clear"); }
  HRESULT STDMETHODCALLTYPE Remove(BSTR) override { return Forbidden("Remove"); }
  HRESULT STDMETHODCALLTYPE Serialize(BSTR*) override { return Forbidden("Serialize"); }
  HRESULT STDMETHODCALLTYPE AppendSerialized(BSTR) override { return Forbidden("AppendSerialized"); }
  HRESULT STDMETHODCALLTYPE get_Unique(long*) override { return Forbidden("get_Unique"); }
  HRESULT STDMETHODCALLTYPE put_Unique(long) override { return Forbidden("put_Unique"); }
  HRESULT STDMETHODCALLTYPE get_Trim(long*) override { return Forbidden("get_Trim"); }
  HRESULT STDMETHODCALLTYPE put_Trim(long) override { return Forbidden("put_Trim"); }
  HRESULT STDMETHODCALLTYPE get_Crlf(long*) override { return Forbidden("get_Crlf"); }
  HRESULT STDMETHODCALLTYPE put_Crlf(long) override { return Forbidden("put_Crlf"); }
  HRESULT STDMETHODCALLTYPE Prepend(BSTR) override { return Forbidden("Prepend"); }
  HRESULT STDMETHODCALLTYPE Find(BSTR, long, long*) override { return Forbidden("Find"); }
  HRESULT STDMETHODCALLTYPE InsertAt(long, BSTR) override { return Forbidden("InsertAt"); }
  HRESULT STDMETHODCALLTYPE RemoveAt(long) override { return Forbidden("RemoveAt"); }
  HRESULT STDMETHODCALLTYPE LastString(BSTR*) override { return Forbidden("LastString"); }
  HRESULT STDMETHODCALLTYPE Pop(BSTR*) override { return Forbidden("Pop"); }
  HRESULT STDMETHODCALLTYPE LoadFromFile(BSTR, long*) override { return Forbidden("LoadFromFile"); }
  HRESULT STDMETHODCALLTYPE SaveToFile(BSTR, long*) override { return Forbidden("SaveToFile"); }
  HRESULT STDMETHODCALLTYPE Sort(long) override { return Forbidden("Sort"); }
  HRESULT STDMETHODCALLTYPE Union(IQvStringArray*) override { return Forbidden("Union"); }
  HRESULT STDMETHODCALLTYPE Intersect(IQvStringArray*) override { return Forbidden("Intersect"); }
  HRESULT STDMETHODCALLTYPE Subtract(IQvStringArray*) override { return Forbidden("Subtract"); }

 private:
  // The error code alone would not be enough, since the array could ignore E_NOTIMPL and still
  // return S_OK. The recorded name remains as evidence after the call.
  HRESULT Forbidden(const char* member) {
    forbidden.push_back(member);
    return E_NOTIMPL;
  }

  ULONG references_ = 1;
  Strings strings_;
};

class QvStringArrayComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    array_ = comtest::Create<IQvStringArray>(L"QuorvelUtil.QvStringArray");
    ASSERT_NE(array_.Get(), nullptr);
  }
  // The strings pass through the array's Unique, Trim and Crlf settings on the way in, so
  // StringsOf may afterwards return fewer or different strings. Only a pointer is handed on here,
  // so a text ends at its first null character.
  static void AppendAll(IQvStringArray* array, const Strings& strings) {
    for (const std::wstring& text : strings) {
      ScopedBstr bstr(text.c_str());
      EXPECT_HR(S_OK, array->Append(bstr.Get()));
    }
  }
  // The count starts at -1, so if get_Count fails without writing, the loop does not run and the
  // result is empty. Each text is copied with its BSTR length, which keeps embedded nulls.
  static Strings StringsOf(IQvStringArray* array) {
    long count = -1;
    EXPECT_HR(S_OK, array->get_Count(&count));
    Strings strings;
    for (long i = 0; i < count; ++i) {
      ScopedBstr text;
      EXPECT_HR(S_OK, array->GetString(i, text.Receive()));
      strings.emplace_back(text.Get(), text.Length());
    }
    return strings;
  }
  static std::wstring TempName(const wchar_t* leaf) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // GetTempPathW returns the folder with a trailing backslash, so the leaf can be added
    // directly.
    return std::wstring(folder) + leaf;
  }

  ScopedComPtr<IQvStringArray> array_;
};

TEST_F(QvStringArrayComTest, NewArrayThroughTheVtable) {
  // The three properties take the same signature as Count, so one table of member pointers covers
  // them. The defaults matter to the other tests: Unique starts on, so a test that needs
  // duplicates has to turn it off before appending.
  const struct {
    HRESULT (STDMETHODCALLTYPE IQvStringArray::*get)(long*);
    long value;
  } properties[] = {{&IQvStringArray::get_Count, 0},
                    {&IQvStringArray::get_Unique, 1},
                    {&IQvStringArray::get_Trim, 0},
                    {&IQvStringArray::get_Crlf, 1}};
  for (const auto& property : properties) {
    // No property has -1 as its expected value, so a getter that returns S_OK without writing its
    // result is caught.
    long value = -1;
    EXPECT_HR(S_OK, (array_.Get()->*property.get)(&value));
    EXPECT_EQ(value, property.value);
  }
  ScopedBstr text;
  EXPECT_HR(S_OK, array_->Pop(text.Receive()));
  ASSERT_NE(text.Get(), nullptr) << "an empty text is an empty BSTR, never null";
  EXPECT_EQ(text.Length(), 0u);
  text.Reset();
  EXPECT_HR(S_OK, array_->Serialize(text.Receive()));
  ASSERT_NE(text.Get(), nullptr);
  EXPECT_EQ(text.Length(), 0u);
  // A missing result pointer gives E_POINTER even when the text argument is null too. All ten
  // calls are made while the list is built, before the first result is checked.
  for (HRESULT hr : {array_->get_Count(nullptr), array_->Contains(nullptr, nullptr), array_->GetString(0, nullptr),
                     array_->Find(nullptr, 0, nullptr), array_->Pop(nullptr), array_->LastString(nullptr),
                     array_->Serialize(nullptr), array_->LoadFromFile(nullptr, nullptr),
                     array_->SaveToFile(nullptr, nullptr), array_->get_Unique(nullptr)}) {
    EXPECT_HR(E_POINTER, hr);
  }
}

TEST_F(QvStringArrayComTest, MembersThroughTheVtable) {
  // Four strings go in and three come out: Unique drops the second "b", and Crlf turns the lone LF
  // of the last one into CR LF.
  AppendAll(array_.Get(), {L"b", L"a", L"b", L"x\ny"});
  EXPECT_EQ(StringsOf(array_.Get()), (Strings{L"b", L"a", L"x\r\ny"}));
  ScopedBstr lf(L"x\ny"), crlf(L"x\r\ny"), b(L"b"), first(L"first");
  long value = -1;
  // The line break conversion applies to strings being read back, not to a lookup argument: with
  // Crlf on, the LF form is not found and the CR LF form is.
  EXPECT_HR(S_OK, array_->Contains(lf.Get(), &value));
  EXPECT_EQ(value, 0);
  EXPECT_HR(S_OK, array_->Contains(crlf.Get(), &value));
  EXPECT_EQ(value, 1);
  // A negative start means the beginning, so "b" is found at 0. A start of 3 equals the count, so
  // nothing is left to search and the answer is -1, still with S_OK.
  EXPECT_HR(S_OK, array_->Find(b.Get(), -5, &value));
  EXPECT_EQ(value, 0);
  EXPECT_HR(S_OK, array_->Find(b.Get(), 3, &value));
  EXPECT_EQ(value, -1);
  // An index far past the end is no error. Both calls offer the same text and Unique is on, so one
  // "first" remains; sorting before the check makes the result independent of where it was put.
  EXPECT_HR(S_OK, array_->InsertAt(1000, first.Get()));
  EXPECT_HR(S_OK, array_->Prepend(first.Get()));
  EXPECT_HR(S_OK, array_->Sort(1));
  EXPECT_EQ(StringsOf(array_.Get()), (Strings{L"a", L"b", L"first", L"x\r\ny"}));
  // The setting also acts on strings already held: the entry that read back with CR LF above is
  // expected with a lone LF from LastString below.
  EXPECT_HR(S_OK, array_->put_Crlf(0));
  // The list goes from a, b, first, x to a, first, x, and RemoveAt(0) then leaves first, x.
  // RemoveAt(99) succeeds and removes nothing, so the last string is still the one with the line
  // break.
  EXPECT_HR(S_OK, array_->Remove(b.Get()));
  EXPECT_HR(S_OK, array_->RemoveAt(0));
  EXPECT_HR(S_OK, array_->RemoveAt(99));
  ScopedBstr last;
  EXPECT_HR(S_OK, array_->LastString(last.Receive()));
  EXPECT_EQ(std::wstring(last.Get()), L"x\ny");
  EXPECT_HR(S_OK, array_->Clear());
  EXPECT_EQ(StringsOf(array_.Get()), Strings{});
}

TEST_F(QvStringArrayComTest, TextGoesThroughTheAnsiCodePage) {
  // The expected texts and bytes below hold for code page 1252 only, so under another one the test
  // ends here instead of failing on each comparison.
  ASSERT_EQ(GetACP(), 1252u);
  AppendAll(array_.Get(), {L"caf\u00e9", L"\u03b1\u03b2"});
  // The second string becomes empty but is still an entry of its own; it is not skipped.
  EXPECT_EQ(StringsOf(array_.Get()), (Strings{L"caf\u00e9", L""})) << "Greek is lost in code page 1252";
  ScopedBstr serialized;
  EXPECT_HR(S_OK, array_->Serialize(serialized.Receive()));
  // In 1252 the é is the single byte E9, so four bytes are encoded, giving eight characters with
  // two of padding. The final comma separates the first string from the empty second one.
  EXPECT_EQ(std::wstring(serialized.Get()), L"Y2Fm6Q==,");
}

TEST_F(QvStringArrayComTest, LookupsMatchOnlyAnArgumentTheCodePageHoldsExactly) {
  for (const qvtest::LookupCase& c : comtest::LookupCasesOfThisCodePage()) {
    const ScopedComPtr<IQvStringArray> array = comtest::Create<IQvStringArray>(L"QuorvelUtil.QvStringArray");
    Strings held;
    for (const std::string& text : c.held) held.push_back(comtest::WideOf(text));
    AppendAll(array.Get(), held);
    // The index in c.found counts positions in this list. If a string were dropped or changed on
    // the way in, the checks below would compare against the wrong positions, so the test stops
    // here.
    ASSERT_EQ(StringsOf(array.Get()), held) << c.argument;
    ScopedBstr argument(comtest::WideOf(c.argument).c_str());
    // Neither member answers -2, so a result left unwritten cannot pass for "not found", which is
    // 0 from Contains and -1 from Find.
    long result = -2;
    EXPECT_HR(S_OK, array->Contains(argument.Get(), &result));
    EXPECT_EQ(result, c.found >= 0 ? 1 : 0) << c.argument;
    EXPECT_HR(S_OK, array->Find(argument.Get(), 0, &result));
    EXPECT_EQ(result, c.found) << c.argument;
    // Late-bound, as a script asks.
    const ScopedVariant text(argument.Get());
    EXPECT_EQ(GetLong(array.Get(), L"Contains", {text.Get()}), c.found >= 0 ? 1 : 0) << c.argument;
    // Remove returns S_OK whether or not the argument is held. The expected list loses just the
    // entry at c.found, and a negative c.found leaves it whole.
    EXPECT_HR(S_OK, array->Remove(argument.Get()));
    if (c.found >= 0) held.erase(held.begin() + c.found);
    EXPECT_EQ(StringsOf(array.Get()), held) << c.argument;
  }
}

TEST_F(QvStringArrayComTest, SerializedFormRoundTripsIntoAnotherArray) {
  ScopedBstr encoded(L"YWJj,,aGVsbG8=");
  ScopedComPtr<IQvStringArray> other = comtest::Create<IQvStringArray>(L"QuorvelUtil.QvStringArray");
  ASSERT_HR(S_OK, other->put_Unique(0));
  EXPECT_HR(S_OK, other->AppendSerialized(encoded.Get()));
  // The second call with Unique off still leaves three strings, not six: AppendSerialized replaces
  // what the array holds instead of adding to it. The empty text between the two commas counts as
  // a string.
  EXPECT_HR(S_OK, other->AppendSerialized(encoded.Get()));
  EXPECT_EQ(StringsOf(other.Get()), (Strings{L"abc", L"", L"hello"}));
  ScopedBstr again;
  EXPECT_HR(S_OK, other->Serialize(again.Receive()));
  EXPECT_EQ(std::wstring(again.Get()), L"YWJj,,aGVsbG8=");
}

TEST_F(QvStringArrayComTest, FileMembersFailWithEFailAndResultZero) {
  AppendAll(array_.Get(), {L"one", L"two\nlines"});
  // The Greek letters are outside code page 1252, so a file name converted to ANSI on the way
  // would not match this one.
  const std::wstring name = TempName(L"qv-strings-\u03b1\u03b2.txt");
  ScopedBstr file(name.c_str());
  long result = -1;
  EXPECT_HR(S_OK, array_->SaveToFile(file.Get(), &result));
  EXPECT_EQ(result, 1);
  ScopedComPtr<IQvStringArray> loaded = comtest::Create<IQvStringArray>(L"QuorvelUtil.QvStringArray");
  EXPECT_HR(S_OK, loaded->LoadFromFile(file.Get(), &result));
  EXPECT_EQ(result, 1);
  // Two strings were saved and three are loaded: the file holds lines, so a string with a line
  // break inside comes back as two.
  EXPECT_EQ(StringsOf(loaded.Get()), (Strings{L"one", L"two", L"lines"}));
  // This is both the cleanup and a check, since the delete succeeds only if a file exists under
  // that very name.
  EXPECT_TRUE(DeleteFileW(name.c_str())) << "saved under its exact (Greek) name";

  ScopedBstr missing(L"C:\\no\\such\\folder\\strings.txt");
  // Set back to -1 so that the 0 below proves the member writes its result even when it fails.
  result = -1;
  EXPECT_HR(E_FAIL, loaded->LoadFromFile(missing.Get(), &result));
  EXPECT_EQ(result, 0);
  result = -1;
  EXPECT_HR(E_FAIL, loaded->SaveToFile(missing.Get(), &result));
  EXPECT_EQ(result, 0);
  // Under Wine, drive Z: is by default the Unix root, so this is /dev/full, which opens normally
  // and then refuses each write for lack of space. That reaches the write failure, where the
  // missing folder above already fails at opening.
  ScopedBstr full(L"Z:\\dev\\full");
  EXPECT_HR(E_FAIL, loaded->SaveToFile(full.Get(), &result)) << "a failed write is a failed save";
  EXPECT_EQ(result, 0);

  // Late-bound, the failure reaches the script as an exception with E_FAIL.
  ScopedVariant name2(L"C:\\no\\such\\folder\\strings.txt");
  ScopedVariant out;
  EXPECT_HR(DISP_E_EXCEPTION, Call(loaded.Get(), L"LoadFromFile", DISPATCH_METHOD, {name2.Get()}, out.Receive()));
}

TEST_F(QvStringArrayComTest, SetOperationsTalkToAForeignArrayOnlyThroughItsThreeMembers) {
  ASSERT_HR(S_OK, array_->put_Unique(0));
  AppendAll(array_.Get(), {L"a", L"b", L"c", L"b"});
  ForeignArray other({L"b", L"c"});
  EXPECT_HR(S_OK, array_->Intersect(&other));
  // Only "a" is missing from the other array and goes. The others keep their order, and both
  // copies of "b" stay, because the intersection filters this list and does not remove duplicates.
  EXPECT_EQ(StringsOf(array_.Get()), (Strings{L"b", L"c", L"b"}));
  ForeignArray more({L"d", L"e\nf"});
  EXPECT_HR(S_OK, array_->Union(&more));
  // Strings taken from a foreign array get the same line break treatment as appended ones: its
  // "e\nf" reads back with CR LF.
  EXPECT_EQ(StringsOf(array_.Get()), (Strings{L"b", L"c", L"b", L"d", L"e\r\nf"}));
  EXPECT_EQ(more.countCalls, 1);
  EXPECT_HR(S_OK, array_->Subtract(&other));
  // Subtract removes each occurrence, so both copies of "b" go along with "c".
  EXPECT_EQ(StringsOf(array_.Get()), (Strings{L"d", L"e\r\nf"}));
  // A count back at 1 means each AddRef and each successful QueryInterface was matched by a
  // Release. A kept reference would outlive these stack objects.
  for (const ForeignArray* foreign : {&other, &more}) {
    EXPECT_EQ(foreign->forbidden, std::vector<std::string>{});
    EXPECT_EQ(foreign->References(), 1u) << "no reference kept";
  }
  EXPECT_HR(S_OK, array_->Union(nullptr));
  EXPECT_EQ(StringsOf(array_.Get()).size(), 2u);
}

// A foreign array that claimed 20,000,000 strings and failed every
// GetString made Union build 20 M empty entries (1.7 GB, 3 s) to add one.
TEST_F(QvStringArrayComTest, AForeignArrayIsReadAsFarAsItAnswers) {
  ASSERT_HR(S_OK, array_->put_Unique(0));
  AppendAll(array_.Get(), {L"a"});
  ForeignArray claiming({L"b", L""});
  claiming.claimedCount = 20000000;
  claiming.failsBeyond = true;
  claiming.nullForEmpty = true;
  EXPECT_HR(S_OK, array_->Union(&claiming));
  EXPECT_EQ(StringsOf(array_.Get()), (Strings{L"a", L"b", L""})) << "a null BSTR with S_OK is an empty text";
  // Index 0 gives "b", index 1 the null BSTR with S_OK, and index 2 fails, which makes three calls
  // out of a claimed 20,000,000.
  EXPECT_EQ(claiming.getStringCalls, 3) << "reading stops at the first failure";
  // This is the largest value a long holds, so memory reserved or a loop run by the claimed count
  // would be ruinous here. Subtract still has to find "b" and the empty text and leave "a".
  claiming.claimedCount = 0x7FFFFFFF;
  EXPECT_HR(S_OK, array_->Subtract(&claiming));
  EXPECT_EQ(StringsOf(array_.Get()), (Strings{L"a"}));
}

// A list whose serialized form passes what a BSTR can hold (2^31 - 1
// bytes) gave "" with S_OK: in the 64-bit DLL at 800 MB of strings, in the
// 32-bit one at 400 MB, where memory runs out first. Now the form comes
// whole or the call fails.
TEST_F(QvStringArrayComTest, ASerializedFormBeyondABstrFailsInsteadOfComingBackEmpty) {
#ifdef _WIN64
  const int strings = 800;
#else
  const int strings = 400;
#endif
  // The same text is appended every time, so with Unique on only one copy would be held and the
  // form would stay small.
  ASSERT_HR(S_OK, array_->put_Unique(0));
  ScopedBstr mebibyte;
  // A null source makes SysAllocStringLen reserve 1,048,576 characters without filling them, so
  // the loop below has to write each one before the text is used.
  mebibyte.Reset(SysAllocStringLen(nullptr, 1 << 20));
  for (UINT i = 0; i < mebibyte.Length(); ++i) mebibyte.Get()[i] = L'm';
  for (int i = 0; i < strings; ++i) ASSERT_HR(S_OK, array_->Append(mebibyte.Get()));
  mebibyte.Reset();
  // Each string: 1,398,104 Base64 characters and a CR LF after each of the
  // first 19,417 lines of 72; commas between the strings.
  const uint64_t units = uint64_t{strings} * (1398104 + 2 * 19417) + strings - 1;
  ScopedBstr form;
  const HRESULT hr = array_->Serialize(form.Receive());
  // With 800 strings the form has 1,149,551,199 characters, or 2,299,102,398 bytes, which is over
  // the limit, so failure is required. With 400 it has 1,149,551,198 bytes, which is under it, so
  // success and lack of memory are both accepted below. The 64-bit type keeps the doubling from
  // overflowing.
  if (units * 2 > 0x7FFFFFF8u) {
    EXPECT_HR(E_OUTOFMEMORY, hr) << "beyond the automation limit";
  }
  // Success is accepted only with the full length, and failure only with a null result, so a
  // shortened or empty form cannot pass either way.
  if (hr == S_OK) {
    EXPECT_EQ(form.Length(), units);
  } else {
    EXPECT_HR(E_OUTOFMEMORY, hr);
    EXPECT_EQ(form.Get(), nullptr);
  }
  // A failed Serialize must leave the list as it was.
  long count = 0;
  EXPECT_HR(S_OK, array_->get_Count(&count));
  EXPECT_EQ(count, strings);
}

TEST_F(QvStringArrayComTest, SetOperationsWithTheArrayItselfThroughItsOwnInterface) {
  AppendAll(array_.Get(), {L"a", L"b"});
  EXPECT_HR(S_OK, array_->Union(array_.Get()));
  EXPECT_EQ(StringsOf(array_.Get()), (Strings{L"a", L"b"}));
  EXPECT_HR(S_OK, array_->put_Unique(0));
  // The array grows while it is also the source, so it must take only the two strings it had at
  // the start. Reading up to the current count would never reach an end.
  EXPECT_HR(S_OK, array_->Union(array_.Get()));
  EXPECT_EQ(StringsOf(array_.Get()), (Strings{L"a", L"b", L"a", L"b"}));
  EXPECT_HR(S_OK, array_->Intersect(array_.Get()));
  EXPECT_EQ(StringsOf(array_.Get()), (Strings{L"a", L"b", L"a", L"b"}));
  // Here the source shrinks while it is being read. Removing strings during a plain walk by index
  // would skip some of them, and the list would not end up empty.
  EXPECT_HR(S_OK, array_->Subtract(array_.Get()));
  EXPECT_EQ(StringsOf(array_.Get()), Strings{});
}

// Strings holding bytes that 1252 does not decode (an unmarked UTF-8 file
// with "あ", E3 81 82; each of 81 8D 8F 90 9D alone and after "x"): read
// back as text they lose those bytes. The set operations recognise an
// array of this DLL, the array itself or another one, and compare what it
// holds, so the promises hold: Intersect keeps the list, Subtract empties
// it, Union with unique on adds nothing and with unique off doubles it.
TEST_F(QvStringArrayComTest, SetOperationsWithArraysOfThisDllCompareTheHeldBytes) {
  ASSERT_EQ(GetACP(), 1252u);
  std::vector<std::string> contents{"caf\xC3\xA9 \xE3\x81\x82\r\n\xC3\x81rbol\r\nplain\r\n"};
  for (const char byte : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'}) {
    // Compared as text, the lone byte could pass for an empty string and "x" plus the byte for the
    // plain "x" on the last line. The four lines are therefore chosen so that a lost byte makes
    // two different entries look alike.
    contents.push_back("plain\r\n" + std::string(1, byte) + "\r\nx" + std::string(1, byte) + "\r\nx\r\n");
  }
  const std::wstring name = TempName(L"qv-held-bytes.txt");
  const ScopedBstr file(name.c_str());
  for (const std::string& content : contents) {
    // CREATE_ALWAYS empties the file left by the previous round. The share mode of 0 keeps others
    // out while the handle is open, so it has to be closed before LoadFromFile can read the file.
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(handle, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(handle);
    // Loading from a file brings the bytes in without passing them through a BSTR. Each operation
    // below changes its array, so each starts with a new one.
    const auto fresh = [&file](long unique) {
      ScopedComPtr<IQvStringArray> array = comtest::Create<IQvStringArray>(L"QuorvelUtil.QvStringArray");
      long loaded = 0;
      EXPECT_HR(S_OK, array->put_Unique(unique));
      EXPECT_HR(S_OK, array->LoadFromFile(file.Get(), &loaded));
      return array;
    };
    // The serialized form encodes the held bytes, so it shows differences that StringsOf would
    // lose in the conversion to text.
    const auto serialized = [](IQvStringArray* array) {
      ScopedBstr text;
      EXPECT_HR(S_OK, array->Serialize(text.Receive()));
      return std::wstring(text.Get(), text.Length());
    };
    const ScopedComPtr<IQvStringArray> copy = fresh(1);
    // This form is taken with Unique on but also serves for the arrays loaded with it off, because
    // no content has the same line twice.
    const std::wstring held = serialized(copy.Get());
    for (const bool itself : {true, false}) {
      const std::string why = content + (itself ? "with itself" : "with another array");
      ScopedComPtr<IQvStringArray> array = fresh(1);
      EXPECT_HR(S_OK, array->Intersect(itself ? array.Get() : copy.Get()));
      EXPECT_EQ(serialized(array.Get()), held) << "Intersect keeps the list: " << why;
      array = fresh(1);
      EXPECT_HR(S_OK, array->Subtract(itself ? array.Get() : copy.Get()));
      EXPECT_EQ(serialized(array.Get()), L"") << "Subtract empties it: " << why;
      array = fresh(1);
      EXPECT_HR(S_OK, array->Union(itself ? array.Get() : copy.Get()));
      EXPECT_EQ(serialized(array.Get()), held) << "Union with unique on adds nothing: " << why;
      array = fresh(0);
      EXPECT_HR(S_OK, array->Union(itself ? array.Get() : copy.Get()));
      EXPECT_EQ(serialized(array.Get()), held + L"," + held) << "Union doubles it: " << why;
    }
  }
  EXPECT_TRUE(DeleteFileW(name.c_str()));
}

TEST_F(QvStringArrayComTest, TheInternalInterfaceIsNoPartOfTheTypeLibraryAndAnswersOnlyThisModule) {
  ScopedComPtr<IQvHeldStrings> held;
  ASSERT_HR(S_OK, array_->QueryInterface(IID_IQvHeldStrings, held.ReceiveVoid()));
  // Only the address matters: a static of the test program cannot share its address with anything
  // inside the DLL, so it stands for a foreign caller.
  static const char kOtherModule = 0;
  // The pointer starts out non-null, so the check below proves that a refusal also clears the
  // result.
  void* strings = reinterpret_cast<void*>(1);
  EXPECT_HR(E_NOINTERFACE, held->HeldStrings(&kOtherModule, &strings));
  EXPECT_EQ(strings, nullptr);
  // The missing result pointer is reported even though the key would be refused anyway.
  EXPECT_HR(E_POINTER, held->HeldStrings(&kOtherModule, nullptr));
  ScopedComPtr<ITypeInfo> info;
  ScopedComPtr<ITypeLib> library;
  UINT index = 0;
  ASSERT_HR(S_OK, array_->GetTypeInfo(0, 0, info.Receive()));
  ASSERT_HR(S_OK, info->GetContainingTypeLib(library.Receive(), &index));
  ScopedComPtr<ITypeInfo> internal;
  // With no entry in the type library, a caller that works from the library alone cannot discover
  // this interface, although QueryInterface answers for it.
  EXPECT_HR(TYPE_E_ELEMENTNOTFOUND, library->GetTypeInfoOfGuid(IID_IQvHeldStrings, internal.Receive()));
}

TEST_F(QvStringArrayComTest, LateBoundAsScriptsCallIt) {
  ScopedVariant a(L"a");
  EXPECT_HR(S_OK, Call(array_.Get(), L"Append", DISPATCH_METHOD, {Reference(a.Pointer())}, nullptr));
  EXPECT_HR(S_OK, Call(array_.Get(), L"Append", DISPATCH_METHOD, {a.Get()}, nullptr));
  // The text was appended once by reference and once by value. A count of 1 shows that both
  // arrived as the same string, since Unique is still on.
  EXPECT_EQ(GetLong(array_.Get(), L"Count"), 1);
  EXPECT_HR(S_OK, Put(array_.Get(), L"Unique", Long(0)));
  ScopedVariant number(L"7");
  EXPECT_HR(S_OK, Call(array_.Get(), L"InsertAt", DISPATCH_METHOD, {Long(0), Reference(number.Pointer())}, nullptr));
  // "7" was inserted at index 0, which moved "a" to 1, and the start of -1 again means the
  // beginning.
  EXPECT_EQ(GetLong(array_.Get(), L"Find", {a.Get(), Long(-1)}), 1);
  EXPECT_EQ(GetLong(array_.Get(), L"Contains", {number.Get()}), 1);
  // The value is a string, so it has to be converted to a number before it reaches put_Trim.
  EXPECT_HR(S_OK, Put(array_.Get(), L"Trim", ScopedVariant(L"1").Get()));
  EXPECT_EQ(GetLong(array_.Get(), L"Trim"), 1);

  ScopedVariant text;
  EXPECT_HR(S_OK, Call(array_.Get(), L"GetString", DISPATCH_METHOD, {Long(0)}, text.Receive()));
  ASSERT_EQ(text.Get().vt, VT_BSTR);
  EXPECT_EQ(std::wstring(text.Get().bstrVal), L"7");

  // Objects arrive as scripts pass them: by value, by reference, or Nothing.
  ScopedVariant self(static_cast<IDispatch*>(array_.Get()));
  // Unique was turned off above, so the union of "7" and "a" with itself gives four strings, and
  // Subtract then removes them all.
  EXPECT_HR(S_OK, Call(array_.Get(), L"Union", DISPATCH_METHOD, {self.Get()}, nullptr));
  EXPECT_EQ(GetLong(array_.Get(), L"Count"), 4);
  EXPECT_HR(S_OK, Call(array_.Get(), L"Subtract", DISPATCH_METHOD, {Reference(self.Pointer())}, nullptr));
  EXPECT_EQ(GetLong(array_.Get(), L"Count"), 0);
  VARIANT nothing;
  VariantInit(&nothing);
  nothing.vt = VT_DISPATCH;
  nothing.pdispVal = nullptr;
  // The list is already empty here, so this checks only that Nothing is accepted as an argument,
  // not what it does to held strings.
  EXPECT_HR(S_OK, Call(array_.Get(), L"Intersect", DISPATCH_METHOD, {nothing}, nullptr));

  // Something that is not a string array is refused by the coercion.
  ScopedComPtr<IQvData> data = comtest::Create<IQvData>(L"QuorvelUtil.QvData");
  ScopedVariant notAnArray(static_cast<IDispatch*>(data.Get()));
  // Only the failure is checked, not its code.
  EXPECT_FALSE(SUCCEEDED(Call(array_.Get(), L"Union", DISPATCH_METHOD, {notAnArray.Get()}, nullptr)));
}

TEST_F(QvStringArrayComTest, EveryInterfaceGivesTheSameIdentity) {
  ScopedComPtr<IUnknown> fromArray, fromDispatch;
  ScopedComPtr<IDispatch> dispatch;
  ASSERT_HR(S_OK, array_->QueryInterface(IID_IUnknown, fromArray.ReceiveVoid()));
  ASSERT_HR(S_OK, array_->QueryInterface(IID_IDispatch, dispatch.ReceiveVoid()));
  // IQvStringArray derives from IDispatch, so a single object pointer can serve both. The cast to
  // void* compares the addresses themselves.
  EXPECT_EQ(static_cast<void*>(dispatch.Get()), static_cast<void*>(array_.Get()));
  ASSERT_HR(S_OK, dispatch->QueryInterface(IID_IUnknown, fromDispatch.ReceiveVoid()));
  // COM tells whether two pointers mean the same object by comparing their IUnknown, so the answer
  // must be the same whichever interface is asked.
  EXPECT_EQ(fromArray.Get(), fromDispatch.Get());
  ScopedComPtr<IQvData> other;
  EXPECT_HR(E_NOINTERFACE, array_->QueryInterface(IID_IQvData, other.ReceiveVoid()));
}

}  // namespace
