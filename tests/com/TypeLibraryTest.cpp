// The type library as a client reads it back from the registry: its name,
// identifiers, version and help strings, and for each of the six interfaces
// every member with its DISPID, kind, parameter names and help string, in
// vtable order; GetIDsOfNames on live objects gives the same DISPIDs.

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "ComTestSupport.h"
#include "com/ScopedBstr.h"

namespace {

// The values are separate bits so that one table row can stand for both a getter and a setter.
// They also appear as numbers in the texts that the member test compares, where a getter is "kind
// 2".
enum Kind { kMethod = 1, kGet = 2, kPut = 4, kGetPut = kGet | kPut };

// One row describes one function, or two when kinds is kGetPut. The defaults let a plain property
// be written with just its name, DISPID and kinds.
struct Member {
  const wchar_t* name;
  DISPID id;
  int kinds;
  const wchar_t* parameters = L"";  // of a method, in order, the result last
  const wchar_t* help = nullptr;    // when not "method Name" / "property Name"
};

struct InterfaceFacts {
  const wchar_t* name;
  const IID* iid;
  // The order is that of the vtable and is part of what is tested: the member test compares
  // element by element, so sorting this list by name would make it fail.
  std::vector<Member> members;
};

// The rows of IQuorvelCSP pick these texts by index, so an entry inserted in the middle would
// shift the help strings of the rows that follow.
const wchar_t* const kCspSelected[] = {
    L"property: name of the currently selected encrypt algorithm",
    L"property: name of the currently selected hash algorithm",
    L"property: num bits of the currently selected encrypt algorithm",
    L"property: num bits of the currently selected hash algorithm",
    L"property: ID of the currently selected encrypt algorithm",
    L"property: ID of the currently selected hash algorithm",
};

// The table is built on the first call and then shared by reference. The test on live objects
// picks interfaces by position (0, 1, 2 and 5), so a new interface belongs at the end unless those
// indexes are changed too.
const std::vector<InterfaceFacts>& Interfaces() {
  static const std::vector<InterfaceFacts> interfaces = {
      {L"IQvStringArray",
       &IID_IQvStringArray,
       {{L"Count", 1, kGet},
        {L"Append", 2, kMethod, L"str"},
        {L"Clear", 3, kMethod},
        {L"Contains", 4, kMethod, L"str pVal"},
        {L"Remove", 5, kMethod, L"str"},
        {L"GetString", 6, kMethod, L"index pVal"},
        {L"Serialize", 7, kMethod, L"pVal"},
        {L"AppendSerialized", 8, kMethod, L"encodedStr"},
        {L"Unique", 9, kGetPut},
        {L"Trim", 10, kGetPut},
        {L"Crlf", 11, kGetPut},
        {L"Prepend", 12, kMethod, L"str"},
        {L"Find", 13, kMethod, L"str beginIndex pVal"},
        {L"InsertAt", 14, kMethod, L"index str"},
        {L"RemoveAt", 15, kMethod, L"index"},
        {L"LastString", 16, kMethod, L"pVal"},
        {L"Pop", 17, kMethod, L"pVal"},
        {L"LoadFromFile", 18, kMethod, L"filename pVal"},
        {L"SaveToFile", 19, kMethod, L"filename pVal"},
        {L"Sort", 20, kMethod, L"ascending"},
        {L"Union", 21, kMethod, L"array"},
        {L"Intersect", 22, kMethod, L"array"},
        {L"Subtract", 23, kMethod, L"array"}}},
      {L"IQvData",
       &IID_IQvData,
       {{L"NumBytes", 1, kGet},
        {L"Description", 2, kGetPut},
        {L"filename", 3, kGetPut, L"", L"property Filename"},
        {L"Crlf", 4, kGetPut},
        {L"LoadFile", 5, kMethod, L"filename success"},
        {L"SaveToFile", 6, kMethod, L"filename success"},
        {L"LoadString", 7, kMethod, L"textData"},
        {L"LoadBinary", 8, kMethod, L"binaryData"},
        {L"GetString", 9, kMethod, L"str"},
        {L"GetBinary", 10, kMethod, L"binaryData"},
        {L"GetChunk", 11, kMethod, L"fromIndex NumBytes binaryData"},
        {L"Base64LineLength", 12, kGetPut},
        {L"GetBase64", 13, kMethod, L"str"},
        {L"LoadBase64", 14, kMethod, L"base64Data"},
        {L"LoadQuotedPrintable", 15, kMethod, L"qpText"},
        {L"GetQuotedPrintable", 16, kMethod, L"qpText"},
        {L"Version", 22, kGet},
        {L"SaveToTempFile", 23, kMethod, L"templateFilename filename"},
        {L"AppendString", 24, kMethod, L"str"},
        {L"PrependString", 25, kMethod, L"str"},
        {L"HtmlEscape", 27, kMethod, L"htmlString outText"},
        {L"GetHtmlEscapedQP", 28, kMethod, L"outText"},
        {L"LastErrorHtml", 29, kGet},
        {L"LastErrorXml", 30, kGet},
        {L"LastErrorText", 31, kGet},
        {L"ContentType", 33, kGetPut},
        {L"GetByte", 34, kMethod, L"index pVal"},
        {L"GetWord", 35, kMethod, L"index pVal"},
        {L"GetLong", 36, kMethod, L"index pVal"},
        {L"GetLongBigEndian", 37, kMethod, L"index pVal"},
        {L"GetUnsignedWord", 38, kMethod, L"index pVal"},
        {L"GetUnsignedByte", 39, kMethod, L"index pVal"},
        {L"GetSubString", 40, kMethod, L"index numChars str"},
        {L"GetWordBigEndian", 41, kMethod, L"index pVal"},
        {L"GetUWordBigEndian", 42, kMethod, L"index pVal"}}},
      {L"IQuorvelCSP",
       &IID_IQuorvelCSP,
       {{L"NumHashAlgorithms", 2, kGet},
        {L"NumEncryptAlgorithms", 3, kGet},
        {L"ProviderName", 4, kGetPut},
        {L"KeyContainerName", 5, kGetPut},
        {L"GetEncryptionAlgorithm", 6, kMethod, L"index name"},
        {L"GetEncryptionNumBits", 7, kMethod, L"index numBits"},
        {L"GetHashAlgorithm", 8, kMethod, L"index name"},
        {L"GetHashNumBits", 9, kMethod, L"index numBits"},
        {L"EncryptAlgorithm", 10, kGet, L"", kCspSelected[0]},
        {L"HashAlgorithm", 11, kGet, L"", kCspSelected[1]},
        {L"EncryptNumBits", 12, kGet, L"", kCspSelected[2]},
        {L"HashNumBits", 13, kGet, L"", kCspSelected[3]},
        {L"EncryptAlgorithmID", 14, kGet, L"", kCspSelected[4]},
        {L"HashAlgorithmID", 15, kGet, L"", kCspSelected[5]},
        {L"HasEncryptAlgorithm", 16, kMethod, L"name numBits result"},
        {L"SetEncryptAlgorithm", 17, kMethod, L"name numBits"},
        {L"HasHashAlgorithm", 18, kMethod, L"name numBits result"},
        {L"SetHashAlgorithm", 19, kMethod, L"name numBits"},
        {L"GetKeyContainerNames", 20, kMethod, L"names"},
        {L"ProviderType", 21, kGet},
        {L"SetProviderMicrosoftBase", 22, kMethod, L"",
         L"sets the ProviderName property to the Base Microsoft Cryptographic Provider"},
        {L"SetProviderMicrosoftEnhanced", 23, kMethod, L"",
         L"sets the ProviderName property to the Enhanced Microsoft Cryptographic Provider"},
        {L"SetProviderMicrosoftStrong", 24, kMethod, L"",
         L"sets the ProviderName property to the Strong Microsoft Cryptographic Provider"},
        {L"SetProviderMicrosoftRsaAes", 25, kMethod, L"",
         L"sets the ProviderName property to the Microsoft RSA/AES Prototype Provider"},
        {L"LastErrorHtml", 26, kGet},
        {L"LastErrorXml", 27, kGet},
        {L"LastErrorText", 28, kGet},
        {L"Serialize", 29, kMethod, L"str"}}},
      {L"IAppSettings",
       &IID_IAppSettings,
       {{L"GetAppSetting", 1, kMethod, L"keyName value"},
        {L"SetAppSetting", 2, kMethod, L"keyName value"},
        {L"Company", 3, kGetPut},
        {L"AppName", 4, kGetPut}}},
      {L"IMbRequest",
       &IID_IMbRequest,
       {{L"OnStartPage", 0x60020000, kMethod, L"piUnk"},
        {L"OnEndPage", 0x60020001, kMethod},
        {L"BinaryRead", 1, kMethod},
        {L"GetDataQP", 2, kMethod, L"qpData"},
        {L"GetNumParams", 3, kMethod, L"n"},
        {L"GetValueByIndex", 4, kMethod, L"index data"},
        {L"GetNameByIndex", 5, kMethod, L"index name"},
        {L"GetValue", 6, kMethod, L"name value"},
        {L"GetData", 7, kMethod, L"data"}}},
      {L"IQvDataArray",
       &IID_IQvDataArray,
       {{L"Count", 1, kGet},
        {L"AddObject", 2, kMethod, L"iData"},
        {L"GetObject", 3, kMethod, L"index pVal"},
        {L"RemoveObject", 4, kMethod, L"index"}}},
  };
  return interfaces;
}

// Builds the usual help string from the kind, so the table spells out just the exceptions. Append
// gives "method Append" and Count gives "property Count", while the member "filename" has its own
// text because its help string is written with a capital F.
std::wstring HelpOf(const Member& member) {
  if (member.help != nullptr) return member.help;
  return std::wstring(member.kinds & kMethod ? L"method " : L"property ") + member.name;
}

// Uses the stored length instead of searching for a terminator, so the whole BSTR takes part in
// the comparisons.
std::wstring Text(BSTR text) { return std::wstring(text, SysStringLen(text)); }

// Name and help string of a type, or of a member (`id`).
void Documentation(ITypeInfo* info, MEMBERID id, std::wstring& name, std::wstring& help) {
  // The two holders own the strings that GetDocumentation allocates; the results are copied before
  // the holders go out of scope. The help context and the help file are not asked for, hence the
  // two null arguments.
  ScopedBstr nameText, helpText;
  EXPECT_HR(S_OK, info->GetDocumentation(id, nameText.Receive(), helpText.Receive(), nullptr, nullptr));
  name = Text(nameText.Get());
  help = Text(helpText.Get());
}

// "name parameter parameter ..." of one function.
std::wstring SignatureOf(ITypeInfo* info, MEMBERID id, INVOKEKIND kind) {
  // GetNames fills in the function's own name first and then its parameters. Sixteen places are
  // ample: the longest row of the table, GetChunk with three parameters, needs four.
  BSTR names[16] = {};
  UINT count = 0;
  EXPECT_HR(S_OK, info->GetNames(id, names, 16, &count));
  std::wstring signature;
  // A property put lists its value under no name of its own.
  for (UINT i = 0; i < count; ++i) {
    // The separator is the same single space that the table uses between parameter names, so
    // "GetString", "index" and "pVal" become "GetString index pVal".
    if (i > 0) signature += L" ";
    signature += Text(names[i]);
    // The caller owns each name that GetNames returns, so it is freed as soon as it has been
    // copied.
    SysFreeString(names[i]);
  }
  // For a property, just the part before the first space is kept, because the table gives
  // properties no parameter names. Without a space, find returns npos and the whole text stays.
  return kind == INVOKE_FUNC ? signature : signature.substr(0, signature.find(L' '));
}

class TypeLibraryTest : public ::testing::Test {
 protected:
  // LoadRegTypeLib finds the library through the registry, so these tests need the server to be
  // registered. It is asked for version 1.0 and language 0x409, US English.
  void SetUp() override {
    GUID libid;
    ASSERT_HR(S_OK, CLSIDFromString(comtest::kLibid, &libid));
    ASSERT_HR(S_OK, LoadRegTypeLib(libid, 1, 0, 0x409, library_.Receive()));
  }

  // Looks up a type by its GUID in text form. A failure is reported here without ending the test,
  // so the caller has to check the returned pointer before using it.
  ScopedComPtr<ITypeInfo> TypeOf(const wchar_t* guidText) {
    GUID guid;
    EXPECT_HR(S_OK, CLSIDFromString(guidText, &guid));
    ScopedComPtr<ITypeInfo> info;
    EXPECT_HR(S_OK, library_->GetTypeInfoOfGuid(guid, info.Receive()));
    return info;
  }

  ScopedComPtr<ITypeLib> library_;
};

TEST_F(TypeLibraryTest, LibraryNameIdentifierVersionAndHelpString) {
  ScopedBstr name, help;
  // The index -1 asks for the documentation of the library itself rather than of one of its types.
  ASSERT_HR(S_OK, library_->GetDocumentation(-1, name.Receive(), help.Receive(), nullptr, nullptr));
  EXPECT_EQ(Text(name.Get()), L"QUORVELUTILLib");
  EXPECT_EQ(Text(help.Get()), L"Quorvel Util 3.0.0");
  TLIBATTR* attributes = nullptr;
  ASSERT_HR(S_OK, library_->GetLibAttr(&attributes));
  EXPECT_EQ(attributes->wMajorVerNum, 1);
  EXPECT_EQ(attributes->wMinorVerNum, 0);
  // 1033 is 0x409 in decimal, the same language that SetUp asks for.
  EXPECT_EQ(attributes->lcid, 1033u);
  // The expected system kind comes from the test support and is not written out here, because it
  // depends on the platform the module is built for.
  EXPECT_EQ(attributes->syskind, comtest::kModuleSyskind);
  // The structure belongs to the library and has to be handed back to it, after its last field has
  // been read.
  library_->ReleaseTLibAttr(attributes);
  EXPECT_EQ(library_->GetTypeInfoCount(), 12u) << "six interfaces and six classes";
}

TEST_F(TypeLibraryTest, SixCreatableClassesWithTheirDefaultInterfaces) {
  for (const comtest::ClassFacts& c : comtest::kClasses) {
    ScopedComPtr<ITypeInfo> info = TypeOf(c.clsid);
    ASSERT_NE(info.Get(), nullptr);
    std::wstring name, help;
    Documentation(info.Get(), MEMBERID_NIL, name, help);
    // The class name read from the library is also the base for the checks below: for
    // QvStringArray the interface has to be IQvStringArray, with the help strings "QvStringArray
    // Class" and "IQvStringArray Interface".
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(help, name + L" Class");
    TYPEATTR* attributes = nullptr;
    ASSERT_HR(S_OK, info->GetTypeAttr(&attributes));
    EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
    // This flag marks a class that clients may create themselves; development tools rely on it
    // when they offer classes for use with New.
    EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FCANCREATE) << testing::PrintToString(name);
    // Released here because the same variable later receives the attributes of the interface.
    info->ReleaseTypeAttr(attributes);

    HREFTYPE reference = 0;
    // A class refers to its interfaces by handle. Index 0 is the first one listed, and
    // GetRefTypeInfo turns the handle into a description that can be read.
    ASSERT_HR(S_OK, info->GetRefTypeOfImplType(0, &reference));
    ScopedComPtr<ITypeInfo> interfaceInfo;
    ASSERT_HR(S_OK, info->GetRefTypeInfo(reference, interfaceInfo.Receive()));
    std::wstring interfaceName, interfaceHelp;
    Documentation(interfaceInfo.Get(), MEMBERID_NIL, interfaceName, interfaceHelp);
    EXPECT_EQ(interfaceName, L"I" + name);
    EXPECT_EQ(interfaceHelp, interfaceName + L" Interface");
    ASSERT_HR(S_OK, interfaceInfo->GetTypeAttr(&attributes));
    // A GUID in text form has 38 characters with its braces, plus the terminating null, so 40 is
    // enough.
    wchar_t iid[40];
    StringFromGUID2(attributes->guid, iid, 40);
    // The GUID lies inside the attributes, so it must be turned into text before they are
    // released.
    interfaceInfo->ReleaseTypeAttr(attributes);
    EXPECT_EQ(std::wstring(iid), c.iid) << testing::PrintToString(interfaceName);
  }
}

TEST_F(TypeLibraryTest, EveryMemberInVtableOrderWithIdKindParametersAndHelp) {
  for (const InterfaceFacts& facts : Interfaces()) {
    ScopedComPtr<ITypeInfo> dispatchInfo;
    // For a dual interface the library returns the dispatch view here, which is why a second step
    // is needed to reach the functions as the vtable has them.
    ASSERT_HR(S_OK, library_->GetTypeInfoOfGuid(*facts.iid, dispatchInfo.Receive()));
    // The vtable side of the dual interface lists the functions in slot order.
    HREFTYPE reference = 0;
    ASSERT_HR(S_OK, dispatchInfo->GetRefTypeOfImplType(-1, &reference));
    ScopedComPtr<ITypeInfo> info;
    ASSERT_HR(S_OK, dispatchInfo->GetRefTypeInfo(reference, info.Receive()));
    TYPEATTR* attributes = nullptr;
    ASSERT_HR(S_OK, info->GetTypeAttr(&attributes));
    // Masking with the three flags means that others may be set without failing the test, while a
    // missing one of the three does fail it.
    EXPECT_EQ(attributes->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE),
              TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE)
        << testing::PrintToString(std::wstring(facts.name));
    // Copied out because the attributes are released on the next line. In this view the count
    // covers the interface's own functions, not those inherited from IUnknown and IDispatch.
    const UINT functions = attributes->cFuncs;
    info->ReleaseTypeAttr(attributes);

    // Both sides are turned into lines of text, so a failure shows readable differences and one
    // comparison covers name, parameters, DISPID, kind and help string.
    std::vector<std::wstring> expected, actual;
    for (const Member& m : facts.members) {
      // The getter comes before the setter, as in the vtable. The row for Unique therefore gives
      // two lines, "Unique #9 kind 2" and "Unique #9 kind 4", each followed by the quoted help
      // string.
      for (int kind : {kGet, kPut, kMethod}) {
        if (!(m.kinds & kind)) continue;
        // Parameter names are added for methods that have any; a method without them, such as
        // Clear, must not end in a stray space. GetString becomes "GetString index pVal", followed
        // by " #6 kind 1" and its help string.
        const std::wstring signature = kind == kMethod && *m.parameters ? std::wstring(m.name) + L" " + m.parameters
                                                                        : std::wstring(m.name);
        expected.push_back(signature + L" #" + std::to_wstring(m.id) + L" kind " + std::to_wstring(kind) +
                           L" \"" + HelpOf(m) + L"\"");
      }
    }
    // Walks the functions by their position in the interface, not by DISPID, so the resulting list
    // keeps the slot order that compiled clients depend on.
    for (UINT i = 0; i < functions; ++i) {
      FUNCDESC* function = nullptr;
      ASSERT_HR(S_OK, info->GetFuncDesc(i, &function));
      // Whatever is neither a property get nor a plain property put is counted as a method, so a
      // put by reference would show up as a mismatch with the table.
      const int kind = function->invkind == INVOKE_PROPERTYGET ? kGet
                       : function->invkind == INVOKE_PROPERTYPUT ? kPut
                                                                 : kMethod;
      std::wstring name, help;
      Documentation(info.Get(), function->memid, name, help);
      actual.push_back(SignatureOf(info.Get(), function->memid, function->invkind) + L" #" +
                       std::to_wstring(function->memid) + L" kind " + std::to_wstring(kind) + L" \"" + help +
                       L"\"");
      // The description is released after its last use, since the member ID and the kind are read
      // from it until then.
      info->ReleaseFuncDesc(function);
    }
    // Comparing the complete lists catches a missing, additional, renamed or moved member alike.
    EXPECT_EQ(actual, expected) << testing::PrintToString(std::wstring(facts.name));
  }
}

// Scripts find members by name through the objects' own IDispatch.
TEST_F(TypeLibraryTest, LiveObjectsAnswerEveryMemberNameWithItsDispid) {
  // The rows hold references into the shared table, which stays alive for the rest of the program.
  // The positions must match the order of the interfaces there; 3 and 4, IAppSettings and
  // IMbRequest, are not covered by this test.
  const struct {
    const wchar_t* progId;
    const InterfaceFacts& facts;
  } objects[] = {{L"QuorvelUtil.QvStringArray", Interfaces()[0]},
                 {L"QuorvelUtil.QvData", Interfaces()[1]},
                 {L"QuorvelUtil.QuorvelCSP", Interfaces()[2]},
                 {L"QuorvelUtil.QvDataArray", Interfaces()[5]}};
  for (const auto& object : objects) {
    ScopedComPtr<IDispatch> dispatch = comtest::Create<IDispatch>(object.progId);
    ASSERT_NE(dispatch.Get(), nullptr);
    for (const Member& m : object.facts.members) {
      // GetIDsOfNames takes pointers to non-const text although it just reads the names, hence the
      // cast.
      LPOLESTR names[] = {const_cast<LPOLESTR>(m.name)};
      // Starts as DISPID_UNKNOWN, which is -1 and not used in the table, so a call that succeeds
      // without setting the ID cannot pass by chance.
      DISPID id = DISPID_UNKNOWN;
      EXPECT_HR(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
      EXPECT_EQ(id, m.id) << testing::PrintToString(std::wstring(m.name));
    }
    // The opposite case: a name that no interface in the table has must be refused with the
    // standard error, which scripts report as an unsupported property or method.
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"NoSuchMember")};
    DISPID id = 0;
    EXPECT_HR(DISP_E_UNKNOWNNAME, dispatch->GetIDsOfNames(IID_NULL, unknown, 1, LOCALE_USER_DEFAULT, &id));
    UINT count = 0;
    EXPECT_HR(S_OK, dispatch->GetTypeInfoCount(&count));
    // An IDispatch object offers either no type information or exactly one description; 1 says
    // that it has one.
    EXPECT_EQ(count, 1u);
    ScopedComPtr<ITypeInfo> info;
    // With one description the only valid index is 0, so 1 must be refused. The failing call comes
    // first, while the holder is still empty, and the same holder then receives the valid
    // description.
    EXPECT_HR(DISP_E_BADINDEX, dispatch->GetTypeInfo(1, 0, info.Receive()));
    EXPECT_HR(S_OK, dispatch->GetTypeInfo(0, 0, info.Receive()));
  }
}

}  // namespace
