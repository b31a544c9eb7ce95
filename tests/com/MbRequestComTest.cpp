// MbRequest through COM, on an ASP page double with the platform's ASP
// interfaces: OnStartPage's calls and releases, reading the body through
// the vtable and late-bound by name as a page script does, the interfaces
// the object answers, and the results of each member.

#include <windows.h>
#include <oleauto.h>

#include <string>

#include "ComTestSupport.h"
#include "PlatformAspPage.h"
#include "com/ScopedBstr.h"

namespace {

using comtest::Call;
using comtest::GetLong;
using comtest::Long;
using comtest::PlatformPage;
using Events = std::vector<std::string>;

// The code the page double is told to fail with. Where the tests expect it back they compare the
// exact value, so a component that replaced it with another failure would be noticed.
constexpr HRESULT kAspFailure = static_cast<HRESULT>(0x80004005u);

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Gives each test a fresh object and a fresh page double. The order of the two fields matters:
// members are destroyed in reverse, so request_ goes first and its last releases still reach a
// living page_.
class MbRequestComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    request_ = comtest::Create<IMbRequest>(L"QuorvelUtil.MbRequest");
    ASSERT_NE(request_.Get(), nullptr);
  }
  // Starts the page and reads the body through the vtable.
  void Read(const std::string& body) {
    // The body has to be in place before BinaryRead, which fetches it during the call. OnStartPage
    // alone reads nothing from the Request.
    page_.request.SetBody(body);
    ASSERT_HR(S_OK, request_->OnStartPage(static_cast<IScriptingContext*>(&page_)));
    ASSERT_HR(S_OK, request_->BinaryRead());
  }
  long NumParams() {
    // Starting at -1 makes a call that succeeds without storing a count visible, since 0 is a
    // valid answer.
    long n = -1;
    EXPECT_HR(S_OK, request_->GetNumParams(&n));
    return n;
  }
  // The value bytes of a field, "<null>" for VT_NULL.
  std::string ValueAt(long index) {
    ScopedVariant value;
    EXPECT_HR(S_OK, request_->GetValueByIndex(index, value.Receive()));
    return value.Get().vt == VT_NULL ? "<null>" : Text(comtest::BytesOf(value.Get()));
  }
  std::string NameAt(long index) {
    ScopedBstr name;
    EXPECT_HR(S_OK, request_->GetNameByIndex(index, name.Receive()));
    EXPECT_NE(name.Get(), nullptr) << "never a null BSTR";
    // The length comes from the BSTR and not from a terminator, so a zero character inside a name
    // would be kept. Each wide character is narrowed to one byte, which is enough for the ASCII
    // names used here.
    return std::string(name.Get(), name.Get() + SysStringLen(name.Get()));
  }

  PlatformPage page_;
  ScopedComPtr<IMbRequest> request_;
};

TEST_F(MbRequestComTest, AnswersOnlyItsInterfaceIDispatchAndIUnknown) {
  for (const IID* iid : {&IID_IQvData, &IID_IPersist, &IID_IOleObject, &IID_IViewObject, &IID_IProvideClassInfo}) {
    // The variable starts with its own address, so it is not null before the call. The null check
    // below therefore proves that the refused query cleared it.
    void* out = &out;
    EXPECT_HR(E_NOINTERFACE, request_->QueryInterface(*iid, &out));
    EXPECT_EQ(out, nullptr);
  }
  ScopedComPtr<IDispatch> dispatch;
  EXPECT_HR(S_OK, request_->QueryInterface(IID_IDispatch, dispatch.ReceiveVoid()));
  // Equal addresses show that IMbRequest and IDispatch are one interface pointer, so late-bound
  // and vtable callers hold the same thing.
  EXPECT_EQ(static_cast<void*>(dispatch.Get()), static_cast<void*>(request_.Get()));
}

TEST_F(MbRequestComTest, PageLifecycleCallsAndReleasesInOrder) {
  Read("a=1&b=2");
  // The context is released as soon as the five objects are fetched, before the body is read. The
  // 7 is the byte count of "a=1&b=2", as TotalBytes gave it.
  EXPECT_EQ(page_.journal.Events(),
            (Events{"query context", "get Request", "get Response", "get Server", "get Session",
                    "get Application", "release context", "TotalBytes", "BinaryRead 7"}));
  EXPECT_EQ(page_.request.LastCountType(), VT_I4);
  // Emptied so that the next comparison sees the events of OnEndPage alone.
  page_.journal.Clear();
  EXPECT_HR(S_OK, request_->OnEndPage());
  EXPECT_EQ(page_.journal.Events(), (Events{"release Request", "release Response", "release Server",
                                             "release Session", "release Application"}));
  EXPECT_TRUE(page_.AllReleased());
  EXPECT_EQ(NumParams(), 2) << "the fields stay after OnEndPage";

  page_.journal.Clear();
  // With the Request given back, reading is a successful call that does nothing: the status is
  // S_OK and the page sees no event.
  EXPECT_HR(S_OK, request_->BinaryRead());
  EXPECT_TRUE(page_.journal.Events().empty()) << "no Request is held any more";
}

TEST_F(MbRequestComTest, FailingSessionReleasesWhatWasObtainedAndSkipsApplication) {
  // Session is fetched fourth, so three objects are already held when it fails. Those three and
  // the context must be released, and "get Application" must not appear in the journal.
  page_.FailGetter("Session", kAspFailure);
  EXPECT_HR(kAspFailure, request_->OnStartPage(static_cast<IScriptingContext*>(&page_)));
  EXPECT_EQ(page_.journal.From("get Session"),
            (Events{"get Session", "release Request", "release Response", "release Server", "release context"}));
  EXPECT_TRUE(page_.AllReleased());
  // The failed start left no Request behind, so the read succeeds and adds no fields.
  EXPECT_HR(S_OK, request_->BinaryRead());
  EXPECT_EQ(NumParams(), 0);
}

TEST_F(MbRequestComTest, StartRefusesNullAndAnObjectThatIsNoContext) {
  EXPECT_HR(E_POINTER, request_->OnStartPage(nullptr));
  page_.FailContextQuery(E_NOINTERFACE);
  EXPECT_HR(E_NOINTERFACE, request_->OnStartPage(static_cast<IScriptingContext*>(&page_)));
  EXPECT_TRUE(page_.AllReleased());
  PlatformPage broken;
  broken.AnswerContextQueryWithNull();
  EXPECT_HR(E_NOINTERFACE, request_->OnStartPage(static_cast<IScriptingContext*>(&broken)))
      << "a query that succeeds with a null pointer is no context";
  EXPECT_TRUE(broken.AllReleased());
}

TEST_F(MbRequestComTest, DestroyingWithoutOnEndPageReleasesTheObjects) {
  ASSERT_HR(S_OK, request_->OnStartPage(static_cast<IScriptingContext*>(&page_)));
  // Drops the test's reference, which destroys the object while it still holds what OnStartPage
  // fetched.
  request_.Reset();
  EXPECT_TRUE(page_.AllReleased());
}

TEST_F(MbRequestComTest, FieldsThroughTheVtable) {
  // The explicit length is needed because the text has a zero byte inside, where the plain
  // constructor would stop. The 53 bytes are 52 written characters, that zero among them, plus the
  // literal's own terminator. Parsing ends at the inner zero, so "d=4" is not a field and 7
  // remain.
  Read(std::string("a=1&x=hello+world%21&name=&=v&z=a%00b&t=%E9&c=%\0&d=4", 53));
  EXPECT_EQ(NumParams(), 7);
  // An empty value comes back as VT_NULL, but an empty name as an empty text. A plus becomes a
  // space, %00 and %E9 become single raw bytes, and a percent sign without two hex digits stays as
  // it is.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a", "1"}, {"x", "hello world!"}, {"name", "<null>"}, {"", "v"}, {"z", std::string("a\0b", 3)},
      {"t", "\xE9"}, {"c", "%"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(NameAt(static_cast<long>(i)), expected[i].first) << i;
    EXPECT_EQ(ValueAt(static_cast<long>(i)), expected[i].second) << i;
  }
  // An index outside 0 to 6 is no error: the call gives S_OK with VT_NULL for a value and an empty
  // text for a name.
  EXPECT_EQ(ValueAt(-1), "<null>");
  EXPECT_EQ(ValueAt(7), "<null>");
  EXPECT_EQ(NameAt(7), "");

  ScopedVariant data;
  EXPECT_HR(S_OK, request_->GetData(data.Receive()));
  EXPECT_EQ(comtest::BytesOf(data.Get()).size(), 53u) << "the body keeps its bytes past the 0";
  ScopedBstr qp;
  EXPECT_HR(S_OK, request_->GetDataQP(qp.Receive()));
  // Quoted-printable writes the equals sign as =3D, so "a=1&x=" starts as "a=3D1&x=" and the
  // eighth character is already the first one of the next =3D.
  EXPECT_EQ(std::wstring(qp.Get()).substr(0, 8), L"a=3D1&x=");
}

TEST_F(MbRequestComTest, GetValueComparesNamesExactlyAndAnswersNoData) {
  Read("Key=1&key=2");
  const struct {
    const wchar_t* name;
    const char* value;
  } cases[] = {{L"Key", "1"}, {L"key", "2"}, {L"KEY", "NO DATA"}, {L"", "NO DATA"}};
  // A name that matches no field still gives S_OK, with the bytes "NO DATA" in place of a value.
  // This differs from GetValueByIndex, which answers VT_NULL for a bad index.
  for (const auto& c : cases) {
    ScopedBstr name(c.name);
    ScopedVariant value;
    EXPECT_HR(S_OK, request_->GetValue(name.Get(), value.Receive()));
    EXPECT_EQ(Text(comtest::BytesOf(value.Get())), c.value);
  }
}

TEST_F(MbRequestComTest, GetValueMatchesOnlyANameTheCodePageHoldsExactly) {
  for (const qvtest::LookupCase& c : comtest::LookupCasesOfThisCodePage()) {
    std::vector<std::string> names;
    for (const std::string& held : c.held) names.push_back(comtest::AnsiOf(comtest::WideOf(held)));
    PlatformPage page;
    page.request.SetBody(qvtest::LookupFormBody(names));
    const ScopedComPtr<IMbRequest> request = comtest::Create<IMbRequest>(L"QuorvelUtil.MbRequest");
    ASSERT_HR(S_OK, request->OnStartPage(static_cast<IScriptingContext*>(&page)));
    ASSERT_HR(S_OK, request->BinaryRead());
    ScopedBstr name(comtest::WideOf(c.argument).c_str());
    ScopedVariant value;
    EXPECT_HR(S_OK, request->GetValue(name.Get(), value.Receive()));
    EXPECT_EQ(Text(comtest::BytesOf(value.Get())), qvtest::LookupValue(c)) << c.argument;
    EXPECT_HR(S_OK, request->OnEndPage());
  }
}

TEST_F(MbRequestComTest, LateBoundAsAPageScriptCallsIt) {
  page_.request.SetBody("first=Ann&last=O%27Neil");
  ScopedVariant context(static_cast<IDispatch*>(static_cast<IScriptingContext*>(&page_)));
  EXPECT_HR(S_OK, Call(request_.Get(), L"OnStartPage", DISPATCH_METHOD, {context.Get()}, nullptr));
  EXPECT_HR(S_OK, Call(request_.Get(), L"BinaryRead", DISPATCH_METHOD, {}, nullptr));
  EXPECT_EQ(GetLong(request_.Get(), L"GetNumParams"), 2);
  ScopedVariant name;
  EXPECT_HR(S_OK, Call(request_.Get(), L"GetNameByIndex", DISPATCH_METHOD, {Long(1)}, name.Receive()));
  EXPECT_EQ(std::wstring(name.Get().bstrVal), L"last");
  ScopedVariant wanted(L"last");
  ScopedVariant value;
  // The name is passed as a reference to a variant, the form in which a script hands over a
  // variable, so the member has to follow the reference to find the text.
  EXPECT_HR(S_OK, Call(request_.Get(), L"GetValue", DISPATCH_METHOD, {comtest::Reference(wanted.Pointer())},
                       value.Receive()));
  EXPECT_EQ(Text(comtest::BytesOf(value.Get())), "O'Neil");
  EXPECT_HR(S_OK, Call(request_.Get(), L"OnEndPage", DISPATCH_METHOD, {}, nullptr));
  // A VT_DISPATCH variant holds a reference of its own on the page. It is cleared first so that
  // AllReleased judges the component's references.
  context.Reset();
  EXPECT_TRUE(page_.AllReleased());
}

TEST_F(MbRequestComTest, BstrResultSecondReadAndManyFields) {
  page_.request.SetDelivery(comtest::PlatformRequestDouble::Delivery::kBstr);
  std::string body;
  // Builds "f0=0&f1=1" and so on, with no separator before the first field, so the name and value
  // at an index both carry that index.
  for (int i = 0; i < 3000; ++i) body += (i ? "&f" : "f") + std::to_string(i) + "=" + std::to_string(i);
  Read(body);
  EXPECT_EQ(NumParams(), 3000);
  EXPECT_EQ(NameAt(2999), "f2999");
  // A second read appends and does not replace: 3000 fields become 6000, and index 3000 is f0
  // again, with the value "0".
  EXPECT_HR(S_OK, request_->BinaryRead());
  EXPECT_EQ(NumParams(), 6000) << "the whole body is parsed again";
  EXPECT_EQ(ValueAt(3000), "0");
}

TEST_F(MbRequestComTest, FailingTotalBytesReadsNothing) {
  page_.request.FailTotalBytes(kAspFailure);
  Read("a=1");
  // The journal ends at TotalBytes, so BinaryRead was not called on the Request. Read has already
  // checked that the component's own BinaryRead hides the failure behind S_OK.
  EXPECT_EQ(page_.journal.From("TotalBytes"), (Events{"TotalBytes"}));
  EXPECT_EQ(NumParams(), 0);
  ScopedVariant data;
  EXPECT_HR(S_OK, request_->GetData(data.Receive()));
  // With no body the two getters differ: GetData gives VT_NULL, while GetDataQP gives an empty
  // BSTR that is not null.
  EXPECT_EQ(data.Get().vt, VT_NULL);
  ScopedBstr qp;
  EXPECT_HR(S_OK, request_->GetDataQP(qp.Receive()));
  ASSERT_NE(qp.Get(), nullptr);
  EXPECT_EQ(SysStringLen(qp.Get()), 0u);
}

TEST_F(MbRequestComTest, NullOutPointersGiveEPointer) {
  // No page has been started and there are no fields, so the pointer checks must come before any
  // lookup: index 0 would be out of range here.
  EXPECT_HR(E_POINTER, request_->GetNumParams(nullptr));
  EXPECT_HR(E_POINTER, request_->GetDataQP(nullptr));
  EXPECT_HR(E_POINTER, request_->GetNameByIndex(0, nullptr));
  EXPECT_HR(E_POINTER, request_->GetValueByIndex(0, nullptr));
  EXPECT_HR(E_POINTER, request_->GetValue(nullptr, nullptr));
  EXPECT_HR(E_POINTER, request_->GetData(nullptr));
}

}  // namespace
