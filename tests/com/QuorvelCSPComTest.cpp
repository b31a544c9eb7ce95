// QuorvelCSP through COM, on Wine's real providers in a fresh prefix: the
// members through the vtable and by name, the log's three renderings with
// CR LF, the container list handed out as a new QvStringArray, and
// ISupportErrorInfo. The default key container is named after the user
// (GetUserNameA); QuorvelCSPAliceTest runs only where USER=Alice (the
// com_csp_alice test) and checks the summary line exactly.

#include <windows.h>
#include <oleauto.h>

#include <string>

#include "ComTestSupport.h"
#include "com/ScopedBstr.h"

namespace {

using comtest::Call;
using comtest::GetLong;
using comtest::Long;
using comtest::Reference;

// The provider a new object starts with. These names are compared character for character with
// what the object reports.
const wchar_t kBase[] = L"Microsoft Base Cryptographic Provider v1.0";
const wchar_t kEnhanced[] = L"Microsoft Enhanced Cryptographic Provider v1.0";
const wchar_t kAesPrototype[] = L"Microsoft Enhanced RSA and AES Cryptographic Provider (Prototype)";

// Gives the name of the default key container that the tests expect. A failed call gives an empty
// text.
std::wstring UserName() {
  wchar_t name[256];
  DWORD size = 256;
  return GetUserNameW(name, &size) ? std::wstring(name) : std::wstring();
}

// Takes over a BSTR result: copies it by its own length, frees it and returns the copy. The
// caller's pointer is dead afterwards, so tests may reuse the variable for the next call but must
// not read it. A null is reported and then treated as an empty text; SysFreeString accepts null.
std::wstring Taken(BSTR text) {
  EXPECT_NE(text, nullptr) << "text results are never null BSTRs";
  std::wstring result(text ? text : L"", text ? SysStringLen(text) : 0);
  SysFreeString(text);
  return result;
}

// The four log lines of an attempt in which every step failed. Ladder(9) gives the steps 9, 10, 11
// and 12, each ending in CR LF.
std::wstring Ladder(int first) {
  std::wstring text;
  for (int step = first; step < first + 4; ++step) text += L"Acquiring crypt context (" + std::to_wstring(step) + L")\r\n";
  return text;
}

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
  // The size is compared first, since the subtraction would wrap for a text shorter than the tail.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Gives each test a new QuorvelCSP, which therefore starts with the base provider and an empty
// log. The helpers read it in two ways: Text calls a member by name, the others go through the
// vtable.
class QuorvelCSPComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    csp_ = comtest::Create<IQuorvelCSP>(L"QuorvelUtil.QuorvelCSP");
    ASSERT_NE(csp_.Get(), nullptr);
  }

  // A member's text result, called by name.
  std::wstring Text(const wchar_t* name, std::initializer_list<VARIANT> arguments = {}) {
    ScopedVariant result;
    // Both flags are passed, so the same helper reaches methods and property reads, as a script
    // call that cannot tell them apart does.
    EXPECT_HR(S_OK, Call(csp_.Get(), name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, arguments, result.Receive()))
        << testing::PrintToString(std::wstring(name));
    // Reading bstrVal of another type would misuse the union. The marker text makes the caller's
    // comparison fail with a readable message.
    if (result.Get().vt != VT_BSTR) return L"(no text)";
    return std::wstring(result.Get().bstrVal, SysStringLen(result.Get().bstrVal));
  }
  std::wstring ProviderName() {
    BSTR name = nullptr;
    EXPECT_HR(S_OK, csp_->get_ProviderName(&name));
    return Taken(name);
  }
  std::wstring LogText() {
    BSTR text = nullptr;
    EXPECT_HR(S_OK, csp_->get_LastErrorText(&text));
    return Taken(text);
  }
  void PutProviderName(const wchar_t* name) {
    ScopedBstr value(name);
    // Setting the property gives S_OK even when the provider cannot be opened. A test has to look
    // at ProviderName and the log to learn the outcome.
    EXPECT_HR(S_OK, csp_->put_ProviderName(value.Get()));
  }

  ScopedComPtr<IQuorvelCSP> csp_;
  const std::wstring user_ = UserName();
};

TEST_F(QuorvelCSPComTest, ANewObjectThroughTheVtable) {
  EXPECT_EQ(ProviderName(), kBase);
  BSTR container = nullptr;
  EXPECT_HR(S_OK, csp_->get_KeyContainerName(&container));
  EXPECT_EQ(Taken(container), user_);
  long value = -1;
  EXPECT_HR(S_OK, csp_->get_ProviderType(&value));
  EXPECT_EQ(value, 1);
  EXPECT_HR(S_OK, csp_->get_NumEncryptAlgorithms(&value));
  EXPECT_EQ(value, 3);
  EXPECT_HR(S_OK, csp_->get_NumHashAlgorithms(&value));
  EXPECT_EQ(value, 7);
  BSTR name = nullptr;
  // With three algorithms, index 2 is the last one. Index 3 is still S_OK, so a caller cannot find
  // the end by the status code.
  EXPECT_HR(S_OK, csp_->GetEncryptionAlgorithm(2, &name));
  EXPECT_EQ(Taken(name), L"DES");
  EXPECT_HR(S_OK, csp_->GetEncryptionAlgorithm(3, &name));
  EXPECT_EQ(Taken(name), L"") << "past the end: an empty text";
  EXPECT_HR(S_OK, csp_->GetHashNumBits(0, &value));
  EXPECT_EQ(value, 160);
  EXPECT_HR(S_OK, csp_->get_HashAlgorithm(&name));
  EXPECT_EQ(Taken(name), L"SHA-1");
  EXPECT_HR(S_OK, csp_->get_EncryptAlgorithm(&name));
  EXPECT_EQ(Taken(name), L"RC2");
  EXPECT_HR(S_OK, csp_->get_EncryptNumBits(&value));
  EXPECT_EQ(value, 40);
  EXPECT_HR(S_OK, csp_->get_EncryptAlgorithmID(&value));
  // 0x6602 is CALG_RC2 of the Windows CryptoAPI, which agrees with the name and the 40 bits read
  // above.
  EXPECT_EQ(value, 0x6602);
  EXPECT_HR(S_OK, csp_->Serialize(&name));
  // The line joins the provider name, the container and numbers with commas. The 3 and 7 are the
  // algorithm counts checked above.
  EXPECT_EQ(Taken(name), std::wstring(kBase) + L"," + user_ + L",3,7,1,1");
  // Reading members and serializing must leave nothing in the log.
  EXPECT_EQ(LogText(), L"");

  EXPECT_HR(E_POINTER, csp_->get_ProviderName(nullptr));
  EXPECT_HR(E_POINTER, csp_->get_NumHashAlgorithms(nullptr));
  EXPECT_HR(E_POINTER, csp_->SetHashAlgorithm(nullptr, nullptr));
  EXPECT_HR(E_POINTER, csp_->GetKeyContainerNames(nullptr));
}

TEST_F(QuorvelCSPComTest, MembersByNameAsScriptsCallThem) {
  EXPECT_EQ(Text(L"ProviderName"), kBase);
  EXPECT_EQ(Text(L"KeyContainerName"), user_);
  EXPECT_EQ(GetLong(csp_.Get(), L"NumHashAlgorithms"), 7);
  EXPECT_EQ(Text(L"GetHashAlgorithm", {Long(3)}), L"MD5");
  EXPECT_EQ(GetLong(csp_.Get(), L"GetEncryptionNumBits", {Long(1)}), 40);
  // Names in script variables (by reference), trimmed and in any case.
  ScopedVariant md5(L" md5\t");
  // Name and size must both match: MD5 has 128 bits, so asking for 160 gives 0.
  EXPECT_EQ(GetLong(csp_.Get(), L"HasHashAlgorithm", {Reference(md5.Pointer()), Long(128)}), 1);
  EXPECT_EQ(GetLong(csp_.Get(), L"HasHashAlgorithm", {Reference(md5.Pointer()), Long(160)}), 0);
  // The setter answers with the size of the algorithm it chose, and with 0 if the name is unknown.
  // In that second case the earlier choice stays, as the SHA-999 lines show.
  EXPECT_EQ(GetLong(csp_.Get(), L"SetHashAlgorithm", {Reference(md5.Pointer())}), 128);
  EXPECT_EQ(Text(L"HashAlgorithm"), L"MD5");
  ScopedVariant none(L"SHA-999");
  EXPECT_EQ(GetLong(csp_.Get(), L"SetHashAlgorithm", {Reference(none.Pointer())}), 0);
  EXPECT_EQ(Text(L"HashAlgorithm"), L"MD5");
  // CALG_MD5 of the CryptoAPI, still in force after the refused name.
  EXPECT_EQ(GetLong(csp_.Get(), L"HashAlgorithmID"), 0x8003);

  ScopedVariant sameInOtherCase(L"MICROSOFT BASE CRYPTOGRAPHIC PROVIDER V1.0");
  EXPECT_HR(S_OK, comtest::Put(csp_.Get(), L"ProviderName", sameInOtherCase.Get()));
  EXPECT_EQ(Text(L"ProviderName"), kBase) << "the current provider: nothing changes";
  EXPECT_EQ(Text(L"HashAlgorithm"), L"MD5") << "and nothing is enumerated again";

  EXPECT_HR(S_OK, Call(csp_.Get(), L"SetProviderMicrosoftEnhanced", DISPATCH_METHOD, {}, nullptr));
  EXPECT_EQ(Text(L"ProviderName"), kEnhanced);
  // The list is read anew from the new provider: five encryption algorithms where the base
  // provider had three.
  EXPECT_EQ(GetLong(csp_.Get(), L"NumEncryptAlgorithms"), 5);
  EXPECT_EQ(Text(L"HashAlgorithm"), L"MD5") << "kept across the switch by name";
  EXPECT_EQ(Text(L"Serialize"), std::wstring(kEnhanced) + L"," + user_ + L",5,7,1,1");
}

TEST_F(QuorvelCSPComTest, AFailedSwitchKeepsTheProviderAndIsLoggedWithCrLf) {
  PutProviderName(L"Gemplus GemSAFE Card CSP v1.0");
  EXPECT_EQ(ProviderName(), kBase);
  // The failed steps 9 to 12 are logged after the requested name, while ProviderName goes on
  // naming the base provider. Adjacent literals are joined before the plus, so Ladder is added to
  // the whole text.
  EXPECT_EQ(LogText(), L"Creating CSP for default key container\r\n"
                       L"ProviderName: Gemplus GemSAFE Card CSP v1.0\r\n" + Ladder(9));
  BSTR xml = nullptr;
  EXPECT_HR(S_OK, csp_->get_LastErrorXml(&xml));
  const std::wstring xmlText = Taken(xml);
  // Comparing the position with 0 tests for a prefix. The part in between is left open, and the
  // closing tags are checked separately below.
  EXPECT_EQ(xmlText.find(L"<QuorvelLog>\r\n<ProviderName>\r\n    <info>Creating CSP for default key container</info>\r\n"),
            0u)
      << testing::PrintToString(xmlText);
  EXPECT_TRUE(EndsWith(xmlText, L"</ProviderName>\r\n</QuorvelLog>\r\n"));
  BSTR html = nullptr;
  EXPECT_HR(S_OK, csp_->get_LastErrorHtml(&html));
  EXPECT_EQ(Taken(html).find(L"Creating CSP for default key container<br>"), 0u);

  // The Enhanced shortcut starts a new log.
  EXPECT_HR(S_OK, csp_->SetProviderMicrosoftEnhanced());
  const std::wstring log = LogText();
  EXPECT_EQ(log.find(L"Creating CSP for default key container\r\nFound requested provider\r\nprovider: "), 0u)
      << testing::PrintToString(log);
  // The name from the failed switch is gone, so the log holds the latest operation and not the
  // whole history.
  EXPECT_EQ(log.find(L"Gemplus"), std::wstring::npos);
}

TEST_F(QuorvelCSPComTest, TheRsaAesProviderOpensButCannotTakeTheContainerAlong) {
  EXPECT_HR(S_OK, csp_->SetProviderMicrosoftRsaAes());
  EXPECT_EQ(ProviderName(), kAesPrototype);
  long value = 0;
  EXPECT_HR(S_OK, csp_->get_ProviderType(&value));
  EXPECT_EQ(value, 24);
  EXPECT_HR(S_OK, csp_->get_NumEncryptAlgorithms(&value));
  EXPECT_EQ(value, 8);
  // The provider changes although the container cannot be opened in it: steps 17 to 20 all appear
  // at the end of the log, and the call still gives S_OK.
  EXPECT_TRUE(EndsWith(LogText(), L"KeyContainerName: " + user_ + L"\r\n" + Ladder(17)));

  // The DSS provider reads no parameter at all: no name, nothing counted.
  PutProviderName(L"Microsoft Base DSS Cryptographic Provider");
  // An empty name does not mean the switch was refused, as the type has changed from 24 to 3. In
  // this state the summary line has empty names and zeros, even though get_ProviderType gives 3.
  EXPECT_EQ(ProviderName(), L"");
  EXPECT_HR(S_OK, csp_->get_ProviderType(&value));
  EXPECT_EQ(value, 3);
  EXPECT_EQ(Text(L"Serialize"), L",,0,0,0,0");
}

TEST_F(QuorvelCSPComTest, ANewContainerIsCreatedAndHandedOutInAStringArray) {
  // The tick count makes a name that is unlikely to exist already, so the container has to be
  // created and not just opened.
  const std::wstring name = L"QuorvelCSPComTest-" + std::to_wstring(GetTickCount());
  ScopedVariant container(name.c_str());
  EXPECT_HR(S_OK, comtest::Put(csp_.Get(), L"KeyContainerName", container.Get()));
  EXPECT_EQ(Text(L"KeyContainerName"), name);
  // One step is enough when it succeeds. The log stops at 17, where a refused container goes on to
  // 20.
  EXPECT_EQ(LogText(), std::wstring(L"ProviderName: ") + kBase + L"\r\nKeyContainerName: " + name +
                           L"\r\nAcquiring crypt context (17)\r\n");

  ScopedComPtr<IQvStringArray> names;
  ASSERT_HR(S_OK, csp_->GetKeyContainerNames(names.Receive()));
  ASSERT_NE(names.Get(), nullptr);
  long count = 0;
  EXPECT_HR(S_OK, names->get_Count(&count));
  long found = 0;
  ScopedBstr wanted(name.c_str());
  EXPECT_HR(S_OK, names->Contains(wanted.Get(), &found));
  EXPECT_EQ(found, 1) << count << " names";
  ScopedBstr user(user_.c_str());
  // The default container must still be listed beside the new one.
  EXPECT_HR(S_OK, names->Contains(user.Get(), &found));
  EXPECT_EQ(found, 1);

  // By name, as a script gets it.
  ScopedVariant array;
  EXPECT_HR(S_OK, Call(csp_.Get(), L"GetKeyContainerNames", DISPATCH_METHOD, {}, array.Receive()));
  ASSERT_EQ(array.Get().vt, VT_DISPATCH);
  // This is a second list, made by a separate call. Its count must equal the first, so nothing
  // that creates a container may be put between the two calls.
  EXPECT_EQ(GetLong(array.Get().pdispVal, L"Count"), count);
}

TEST_F(QuorvelCSPComTest, SupportErrorInfoNamesItsOwnInterfaceOnly) {
  ScopedComPtr<ISupportErrorInfo> errorInfo;
  ASSERT_HR(S_OK, csp_->QueryInterface(IID_ISupportErrorInfo, errorInfo.ReceiveVoid()));
  // The object names only IQuorvelCSP as an interface with error information. Even
  // ISupportErrorInfo itself gets S_FALSE, which is an answer and not a failure.
  EXPECT_HR(S_OK, errorInfo->InterfaceSupportsErrorInfo(IID_IQuorvelCSP));
  for (const IID* other : {&IID_IDispatch, &IID_IUnknown, &IID_IQvData, &IID_ISupportErrorInfo}) {
    EXPECT_HR(S_FALSE, errorInfo->InterfaceSupportsErrorInfo(*other));
  }
  // One identity, whichever interface it is reached through.
  ScopedComPtr<IUnknown> fromCsp, fromErrorInfo;
  // COM requires the IUnknown pointer to be the same from every interface of an object. Callers
  // compare these pointers to tell whether two references mean one object.
  ASSERT_HR(S_OK, csp_->QueryInterface(IID_IUnknown, fromCsp.ReceiveVoid()));
  ASSERT_HR(S_OK, errorInfo->QueryInterface(IID_IUnknown, fromErrorInfo.ReceiveVoid()));
  EXPECT_EQ(fromCsp.Get(), fromErrorInfo.Get());
  ScopedComPtr<IQuorvelCSP> back;
  ASSERT_HR(S_OK, errorInfo->QueryInterface(IID_IQuorvelCSP, back.ReceiveVoid()));
  // The way back must lead to the same pointer the test started from, and not to a second object.
  EXPECT_EQ(back.Get(), csp_.Get());
  ScopedComPtr<IUnknown> none;
  EXPECT_HR(E_NOINTERFACE, errorInfo->QueryInterface(IID_IPersistFile, none.ReceiveVoid()));

  // QvData has no ISupportErrorInfo.
  ScopedComPtr<IQvData> data = comtest::Create<IQvData>(L"QuorvelUtil.QvData");
  ASSERT_NE(data.Get(), nullptr);
  ScopedComPtr<ISupportErrorInfo> dataErrorInfo;
  // Shows that the interface belongs to this class and is not supplied by something shared with
  // QvData.
  EXPECT_HR(E_NOINTERFACE, data->QueryInterface(IID_ISupportErrorInfo, dataErrorInfo.ReceiveVoid()));
}

// Run by the com_csp_alice test, with USER=Alice.
TEST(QuorvelCSPAliceTest, TheSummaryLineOfTheBaseProvider) {
  // Created without the fixture, since one call is all that is needed. The container name follows
  // the user, so this test passes only for the user it names.
  ScopedComPtr<IQuorvelCSP> csp = comtest::Create<IQuorvelCSP>(L"QuorvelUtil.QuorvelCSP");
  ASSERT_NE(csp.Get(), nullptr);
  BSTR line = nullptr;
  EXPECT_HR(S_OK, csp->Serialize(&line));
  // The whole line is spelled out, user name included. The other tests build their expected text
  // with UserName(), so this one also covers the case where that helper and the object were wrong
  // in the same way.
  EXPECT_EQ(Taken(line), L"Microsoft Base Cryptographic Provider v1.0,Alice,3,7,1,1");
}

}  // namespace
