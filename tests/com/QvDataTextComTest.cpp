// QvData's text, file and coding members through COM, late-bound by name
// as scripts call them (arguments in script variables arrive by
// reference), with the error log rendered the three ways.

#include <windows.h>
#include <oleauto.h>

#include <string>

#include "ComTestSupport.h"

namespace {

using comtest::Call;
using comtest::GetLong;
using comtest::Long;
using comtest::Put;
using comtest::Reference;

// The system's text for an error, as the library logs it: FormatMessageA's
// text with its trailing line end and blanks trimmed, in UTF-16.
std::wstring SystemText(DWORD code) {
  char* message = nullptr;
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                          FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                      reinterpret_cast<char*>(&message), 0, nullptr);
  std::string text(message != nullptr ? message : "", length);
  LocalFree(message);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  std::wstring wide(text.size(), L'\0');
  wide.resize(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                  static_cast<int>(wide.size())));
  return wide;
}

std::wstring TempDirectory() {
  wchar_t path[MAX_PATH + 1];
  return std::wstring(path, GetTempPathW(MAX_PATH + 1, path));
}

class QvDataTextComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = comtest::Create<IQvData>(L"QuorvelUtil.QvData");
    ASSERT_NE(data_.Get(), nullptr);
  }
  // A member's text result, called by name.
  std::wstring Result(const wchar_t* name, WORD flags, std::initializer_list<VARIANT> arguments) {
    ScopedVariant result;
    EXPECT_HR(S_OK, Call(data_.Get(), name, flags, arguments, result.Receive()))
        << testing::PrintToString(std::wstring(name));
    EXPECT_EQ(result.Get().vt, VT_BSTR) << testing::PrintToString(std::wstring(name));
    if (result.Get().vt != VT_BSTR) return L"(no text)";
    EXPECT_NE(result.Get().bstrVal, nullptr) << "text results are never null BSTRs";
    return std::wstring(result.Get().bstrVal, SysStringLen(result.Get().bstrVal));
  }
  std::wstring Text(const wchar_t* name) { return Result(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}); }
  // With the argument in a script variable.
  std::wstring Text(const wchar_t* name, const wchar_t* argument) {
    ScopedVariant value(argument);
    return Result(name, DISPATCH_METHOD, {Reference(value.Pointer())});
  }
  void Method(const wchar_t* name, const wchar_t* argument) {
    ScopedVariant value(argument);
    EXPECT_HR(S_OK, Call(data_.Get(), name, DISPATCH_METHOD, {Reference(value.Pointer())}, nullptr));
  }
  LONG FileMember(const wchar_t* name, const std::wstring& file) {
    ScopedVariant value(file.c_str());
    return GetLong(data_.Get(), name, {Reference(value.Pointer())});
  }

  ScopedComPtr<IQvData> data_;
};

TEST_F(QvDataTextComTest, AMissingFileGivesZeroAndItsRecordsInAllThreeRenderings) {
  const std::wstring name = TempDirectory() + L"qv-no-such-dir\\missing.txt";
  EXPECT_EQ(FileMember(L"LoadFile", name), 0);
  const std::wstring os = SystemText(ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(Text(L"LastErrorText"), L"Failed to open file (3)\r\nfilename: " + name + L"\r\nosErrorInfo: " + os + L"\r\n");
  EXPECT_EQ(Text(L"LastErrorHtml"), L"Failed to open file (3)<br>filename: " + name + L"<br>osErrorInfo: " + os + L"<br>");
  EXPECT_EQ(Text(L"LastErrorXml"), L"<QuorvelLog>\n<error>Failed to open file (3)</error>\n<filename>" + name +
                                       L"</filename>\n<osErrorInfo>" + os + L"</osErrorInfo>\n</QuorvelLog>\n");
  // The same through the vtable, and the file name it remembers.
  BSTR text = nullptr;
  EXPECT_HR(S_OK, data_->get_LastErrorText(&text));
  EXPECT_EQ(std::wstring(text, SysStringLen(text)).rfind(L"Failed to open file (3)\r\n", 0), 0u);
  SysFreeString(text);
  EXPECT_EQ(Text(L"filename"), name);
}

TEST_F(QvDataTextComTest, AGreekNameTakesTheWidePathAndReadsBackIntact) {
  const std::wstring name = TempDirectory() + L"qv-\u03B1\u03B2\u03B3_\u0394\u03A9.txt";
  Method(L"LoadString", L"Greek");
  EXPECT_EQ(FileMember(L"SaveToFile", name), 1);
  EXPECT_NE(GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES) << "the file has exactly that name";
  Method(L"LoadString", L"");
  EXPECT_EQ(FileMember(L"LoadFile", name), 1);
  EXPECT_EQ(GetLong(data_.Get(), L"NumBytes"), 5);
  EXPECT_EQ(Text(L"filename"), name);
  DeleteFileW(name.c_str());

  EXPECT_EQ(FileMember(L"LoadFile", name), 0);
  const std::wstring log = Text(L"LastErrorText");
  EXPECT_NE(log.find(L"Failed to open file (3)\r\nutf8Filename: " + name + L"\r\nosErrorInfo: "), std::wstring::npos)
      << testing::PrintToString(log);
}

TEST_F(QvDataTextComTest, SaveToTempFileNamesANewFileAfterTheTemplate) {
  Method(L"LoadString", L"temp");
  const std::wstring name = Text(L"SaveToTempFile", L"report.txt");
  const std::wstring directory = TempDirectory();
  ASSERT_EQ(name.rfind(directory, 0), 0u) << testing::PrintToString(name);
  const std::wstring leaf = name.substr(directory.size());
  ASSERT_EQ(leaf.size(), std::wstring(L"report_XXXX.txt").size()) << testing::PrintToString(leaf);
  EXPECT_EQ(leaf.substr(0, 7), L"report_");
  EXPECT_EQ(leaf.substr(11), L".txt");
  EXPECT_NE(GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Text(L"filename"), name);
  DeleteFileW(name.c_str());
}

TEST_F(QvDataTextComTest, SaveToTempFileFailsWithEFailWhenNoFileCanBeMade) {
  // GetTempPath answers with %TMP%, which names a directory that is missing.
  wchar_t saved[MAX_PATH] = L"";
  const bool hadTmp = GetEnvironmentVariableW(L"TMP", saved, MAX_PATH) != 0;
  SetEnvironmentVariableW(L"TMP", L"C:\\qv-no-such-temp");
  BSTR name = reinterpret_cast<BSTR>(1);
  BSTR tmpl = SysAllocString(L"r.txt");
  EXPECT_HR(E_FAIL, data_->SaveToTempFile(tmpl, &name));
  SysFreeString(tmpl);
  SetEnvironmentVariableW(L"TMP", hadTmp ? saved : nullptr);
  EXPECT_EQ(name, nullptr);
  const std::wstring log = Text(L"LastErrorText");
  EXPECT_EQ(log.rfind(L"Failed to open file (3)\r\nfilename: C:\\qv-no-such-temp\\r_", 0), 0u)
      << testing::PrintToString(log);
  EXPECT_NE(log.find(L"Failed to write complete file (7)\r\n"), std::wstring::npos) << testing::PrintToString(log);
}

TEST_F(QvDataTextComTest, TextMembersLateBound) {
  EXPECT_EQ(Text(L"Version"), L"2.6.0");
  EXPECT_EQ(Text(L"Description"), L"");
  ScopedVariant description(L"caf\u00E9");
  EXPECT_HR(S_OK, Put(data_.Get(), L"Description", description.Get()));
  EXPECT_EQ(Text(L"Description"), L"caf\u00E9");
  ScopedVariant type(L"text/plain");
  EXPECT_HR(S_OK, Put(data_.Get(), L"ContentType", type.Get()));
  EXPECT_EQ(Text(L"ContentType"), L"text/plain");

  Method(L"LoadString", L"b\nc");
  EXPECT_EQ(GetLong(data_.Get(), L"NumBytes"), 4);  // Crlf is on: CR LF
  Method(L"PrependString", L"a");
  Method(L"AppendString", L"\nd");
  EXPECT_EQ(Text(L"GetString"), L"ab\r\nc\r\nd");
  EXPECT_EQ(Result(L"GetSubString", DISPATCH_METHOD, {Long(-3), Long(2)}), L"ab");

  const std::wstring base64 = Text(L"GetBase64");
  EXPECT_EQ(base64, L"YWINCmMKZA==\r\n");  // "ab\r\nc\nd": appending kept the bare LF
  Method(L"LoadBase64", base64.c_str());
  EXPECT_EQ(GetLong(data_.Get(), L"NumBytes"), 7);
  Method(L"LoadString", L"x = 1\t");
  const std::wstring qp = Text(L"GetQuotedPrintable");
  EXPECT_EQ(qp, L"x =3D 1=09");
  Method(L"LoadQuotedPrintable", qp.c_str());
  EXPECT_EQ(Text(L"GetString"), L"x = 1\t");
  Method(L"LoadString", L"<&>");
  EXPECT_EQ(Text(L"GetHtmlEscapedQP"), L"&lt;&amp;&gt;");
  EXPECT_EQ(Text(L"HtmlEscape", L"\"<b>\""), L"&quot;&lt;b&gt;&quot;");
}

// The current directory for the life of the scope.
class CurrentDirectoryScope {
 public:
  explicit CurrentDirectoryScope(const std::wstring& directory) {
    GetCurrentDirectoryW(MAX_PATH, saved_);
    SetCurrentDirectoryW(directory.c_str());
  }
  ~CurrentDirectoryScope() { SetCurrentDirectoryW(saved_); }
  CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
  CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;

 private:
  wchar_t saved_[MAX_PATH] = L"";
};

// Regression: under code page 1252 a relative name made only of characters
// the code page lacks was saved (1), but LoadFile of it gave 0 and logged
// "Cannot open file, filename is empty.": the length of its empty lossy
// ANSI form was taken for the name's.
TEST_F(QvDataTextComTest, ANameWithNoCharacterOfTheAnsiCodePageLoadsBack) {
  ASSERT_EQ(GetACP(), 1252u);
  const CurrentDirectoryScope inTemp(TempDirectory());
  for (const wchar_t* name : {L"\u65E5\u672C", L"\u03B1\u03B2\u03B3", L"\uD55C\uAD6D"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
    Method(L"LoadString", L"saved");
    EXPECT_EQ(FileMember(L"SaveToFile", name), 1) << testing::PrintToString(Text(L"LastErrorText"));
    EXPECT_NE(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);
    Method(L"LoadString", L"");
    EXPECT_EQ(FileMember(L"LoadFile", name), 1) << testing::PrintToString(Text(L"LastErrorText"));
    EXPECT_EQ(GetLong(data_.Get(), L"NumBytes"), 5);
    EXPECT_EQ(Text(L"filename"), name);
    DeleteFileW(name);
  }
  EXPECT_EQ(Text(L"LastErrorText"), L"");
}

// Regression: BSTRs went to the ANSI code page through the UTF-16 reader
// that honours byte-order marks, so a leading U+FFFE made the rest
// big-endian: LoadString of U+FFFE "Hello" gave 0 bytes, and after
// SaveToFile of U+FFFE "note.txt" (the right file) `filename` read back
// byte-swapped.
TEST_F(QvDataTextComTest, ALeadingByteOrderCharacterNeverSwapsTheText) {
  Method(L"LoadString", L"\uFFFEHello");
  EXPECT_EQ(GetLong(data_.Get(), L"NumBytes"), 5);
  EXPECT_EQ(Text(L"GetString"), L"Hello");
  Method(L"AppendString", L"\uFFFE!");
  EXPECT_EQ(Text(L"GetString"), L"Hello!");
  ScopedVariant description(L"\uFEFFnote");
  EXPECT_HR(S_OK, Put(data_.Get(), L"Description", description.Get()));
  EXPECT_EQ(Text(L"Description"), L"note");  // U+FEFF has no place in 1252

  const CurrentDirectoryScope inTemp(TempDirectory());
  for (const wchar_t* name : {L"\uFFFEnote.txt", L"\uFEFFnote.txt"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
    EXPECT_EQ(FileMember(L"SaveToFile", name), 1);
    EXPECT_NE(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Text(L"filename"), name);
    EXPECT_EQ(FileMember(L"LoadFile", name), 1);
    EXPECT_EQ(Text(L"filename"), name);
    DeleteFileW(name);
  }
}

// Regression: `filename` kept only what came before an embedded U+0000,
// while Description and ContentType kept the whole text.
TEST_F(QvDataTextComTest, StringPropertiesKeepAnEmbeddedNulAlike) {
  const std::wstring withNul(L"ab\0cd", 5);
  for (const wchar_t* property : {L"Description", L"ContentType", L"filename"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(property)));
    ScopedVariant value;
    VARIANT* text = value.Receive();
    text->vt = VT_BSTR;
    text->bstrVal = SysAllocStringLen(withNul.data(), static_cast<UINT>(withNul.size()));
    EXPECT_HR(S_OK, Put(data_.Get(), property, value.Get()));
    EXPECT_EQ(Text(property), withNul);
  }
  // Opening such a name is still refused.
  BSTR name = SysAllocStringLen(withNul.data(), static_cast<UINT>(withNul.size()));
  LONG success = -1;
  EXPECT_HR(S_OK, data_->LoadFile(name, &success));
  EXPECT_EQ(success, 0);
  SysFreeString(name);
  EXPECT_EQ(Text(L"filename"), withNul);
}

TEST_F(QvDataTextComTest, NullOutPointersGiveEPointerAndChangeNothing) {
  BSTR name = SysAllocString(L"C:\\qv-no-such\\f.txt");
  EXPECT_HR(E_POINTER, data_->LoadFile(name, nullptr));
  EXPECT_HR(E_POINTER, data_->SaveToTempFile(name, nullptr));
  EXPECT_HR(E_POINTER, data_->GetString(nullptr));
  EXPECT_HR(E_POINTER, data_->get_LastErrorXml(nullptr));
  EXPECT_HR(E_POINTER, data_->HtmlEscape(name, nullptr));
  SysFreeString(name);
  EXPECT_EQ(Text(L"LastErrorText"), L"") << "no load was tried";
}

}  // namespace
