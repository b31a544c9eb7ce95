// MbRequest's behaviour through the host seam: the page lifecycle with its
// call and release order, reading the body, the form parser and URL
// decoding, and the members that hand out the fields.
#include "objects/ClsMbRequest.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "charset/StringBufferUtf16.h"
#include "core/StringBuffer.h"
#include "objects/AspHost.h"
#include "objects/FormParser.h"
#include "support/AspPageDouble.h"
#include "support/HooksScope.h"
#include "support/LookupCases.h"
#include "support/SafeArrayBytes.h"
#include "ReferenceForm.h"
#include "TextSupport.h"

namespace {

using Page = qvtest::AspPageDouble<SeamAsp, qvtest::RequestDouble<AspRequest>>;
using Request = ClsMbRequest<SeamAsp>;
using Events = std::vector<std::string>;
using qvtest::Utf8Of;

// The literal is unsigned and does not fit a signed HRESULT, hence the cast. It differs from
// E_POINTER and E_NOINTERFACE, so a test can see that the getter's own error was passed through.
constexpr HRESULT kAspFailure = static_cast<HRESULT>(0x80004005u);

// The bytes a VARIANT result carries; "<null>" for VT_NULL.
std::string BytesOf(VARIANT& value) {
  // The marker stands unless a byte array replaces it. A result of any other type also comes back
  // as "<null>", but fails the test first.
  std::string bytes = "<null>";
  if (value.vt == (VT_ARRAY | VT_UI1)) {
    const std::vector<uint8_t> content = qvtest::ByteArrayContent(value.parray);
    bytes.assign(content.begin(), content.end());
  } else {
    EXPECT_EQ(value.vt, VT_NULL);
  }
  // The bytes have been copied by now, because clearing destroys the array. Every caller's variant
  // is used up by this call.
  VariantClear(&value);
  return bytes;
}

std::string ValueAt(const RequestForm& form, int32_t index) {
  VARIANT value;
  form.GetValueByIndex(index, &value);
  return BytesOf(value);
}

// The name travels as UTF-16, so the form has to bring it into the code page before it can compare
// it with the bytes of the body.
std::string ValueNamed(const RequestForm& form, const std::string& name) {
  VARIANT value;
  form.GetValue(qvtest::Bstr(name).Get(), &value);
  return BytesOf(value);
}

// Every field as name=value lines, values as their bytes.
std::vector<std::string> FieldsOf(const RequestForm& form) {
  std::vector<std::string> fields;
  for (int32_t i = 0; i < form.GetNumParams(); ++i) {
    // The bar keeps the two halves apart where a value has its own equals sign: "e=a=b" is listed
    // as "e|a=b". An empty name leaves the bar in front.
    fields.push_back(Utf8Of(form.GetNameByIndex(i)) + "|" + ValueAt(form, i));
  }
  return fields;
}

// A request started on a page that serves `body`, and read once.
class ReadBody {
 public:
  explicit ReadBody(const std::string& body) {
    page.request.SetBody(body);
    // EXPECT is used because gtest's ASSERT macros return from the function, which a constructor
    // does not allow.
    EXPECT_EQ(request.OnStartPage(&page), S_OK);
    request.BinaryRead();
  }
  // The page is declared first and so destroyed last: the request can still release the page's
  // objects in its own destructor.
  Page page;
  Request request;
};

struct BodyCase {
  const char* why;
  std::string body;
  std::vector<std::string> fields;  // name|value, "<null>" for an empty value
};

TEST(ClsMbRequestTest, BodiesSplitAndDecodeIntoTheirFields) {
  // A name runs up to the next equals sign and its value up to the next ampersand. In "a&b=c" the
  // first equals sign comes after b, so the name is "a&b"; in "x=1&flag" none follows, so the rest
  // gives no field. The row with a 0 byte passes its length, 12, because a plain literal would end
  // at that byte.
  const BodyCase cases[] = {
      {"two plain fields", "a=1&b=2", {"a|1", "b|2"}},
      {"plus is a space, %21 an escape", "x=hello+world%21", {"x|hello world!"}},
      {"empty value and empty name are fields", "name=&=v", {"name|<null>", "|v"}},
      {"a piece without = belongs to the next name", "a&b=c", {"a&b|c"}},
      {"a trailing piece without = is dropped", "x=1&flag", {"x|1"}},
      {"a trailing & ends the last field", "x=1&", {"x|1"}},
      {"no = at all gives no field", "just text", {}},
      {"an empty body gives no field", "", {}},
      {"= inside a value is kept", "e=a=b", {"e|a=b"}},
      {"escapes in names too", "k%20y=v", {"k y|v"}},
      {"lower-case hex digits", "h=%c3%a9", {"h|\xC3\xA9"}},
      {"%zz by the formula: v(z) = (0x7A AND 0x4F) - 55 = 19, 16*19 + 19 = 0x143", "z=%zz", {"z|C"}},
      {"a lone % at the end is kept", "p=100%", {"p|100%"}},
      {"% with one character left is kept whole", "p=%4", {"p|%4"}},
      {"a short % does not eat the next field", "a=%&b=%4&c=1", {"a|%", "b|%4", "c|1"}},
      {"%25 is a percent sign", "p=%2541", {"p|%41"}},
      {"a 0 byte in the body ends the text", std::string("a=1&b=2\0&c=3", 12), {"a|1", "b|2"}},
      {"repeated names are separate fields", "r=1&r=2", {"r|1", "r|2"}},
  };
  for (const BodyCase& c : cases) {
    // Each case gets a new page and request, since reading again on the same request adds to the
    // fields it already has.
    ReadBody read(c.body);
    EXPECT_EQ(FieldsOf(read.request), c.fields) << c.why;
  }
}

TEST(ClsMbRequestTest, EscapedZeroStaysInTheValueAndAnEscapedHighByteIsUnchanged) {
  // The end of the text is a raw 0 byte in the body, not one that decoding yields, so the b after
  // %00 survives.
  ReadBody read("z=a%00b&t=%E9");
  EXPECT_EQ(ValueAt(read.request, 0), std::string("a\0b", 3));
  EXPECT_EQ(ValueAt(read.request, 1), "\xE9");
}

// A letter counts as (c AND 0x4F) - 55, which treats both cases alike: e is 0x65, masked 0x45 or
// 69, so 14. With 9 as the second digit, 16*14 + 9 = 233, the byte 0xE9.
TEST(ClsMbRequestTest, EscapedByteFormulaForEveryHexDigitPair) {
  // The 22 characters include both cases of each letter, which gives 484 pairs, mixed ones such as
  // "aF" among them.
  const char* digits = "0123456789abcdefABCDEF";
  for (const char* hi = digits; *hi; ++hi) {
    for (const char* lo = digits; *lo; ++lo) {
      const unsigned expected = std::stoul(std::string{*hi, *lo}, nullptr, 16);
      EXPECT_EQ(FormParser::EscapedByte(*hi, *lo), expected) << *hi << *lo;
    }
  }
}

TEST(ClsMbRequestTest, FieldBuffersHoldExactlyTheirDecodedLength) {
  // Regression: with the ordinary growth, each field reserved 20,000 bytes.
  DataBuffer value;
  // Six characters go in and four bytes come out: a, b, the A of %41, and a space for the plus.
  FormParser::DecodeInto("ab%41+", 6, value);
  EXPECT_EQ(value.Size(), 4u);
  EXPECT_EQ(value.Capacity(), 4u);
  DataBuffer empty;
  FormParser::DecodeInto("", 0, empty);
  EXPECT_EQ(empty.Capacity(), 0u);
}

TEST(ClsMbRequestTest, ShortPercentAtTheEndOfAnExactSizeTextIsNotReadPast) {
  // Regression: decoding "%" looked at two characters after it whatever
  // was left. The texts live in exact-size heap blocks, so a read past
  // them shows under AddressSanitizer.
  for (const std::string text : {"%", "%4", "a%", "a%4"}) {
    std::vector<char> exact(text.begin(), text.end());
    DataBuffer out;
    FormParser::DecodeInto(exact.data(), static_cast<uint32_t>(exact.size()), out);
    // Each of these texts must decode to itself: a percent sign without two characters after it is
    // copied as it stands.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data()), out.Size()), text);
  }
}

// The parser's fields, as byte strings, through a sink like the form's.
ReferenceForm::Fields ParsedFields(const std::string& body) {
  // The sink hands out the two buffers and the parser fills them, so the collector sees a name and
  // its value as neighbours.
  struct Collector : FormParser::FieldSink {
    void NewField(DataBuffer*& name, DataBuffer*& value) override {
      name = &buffers.emplace_back();
      value = &buffers.emplace_back();
    }
    // The name's pointer has to survive the second emplace_back and later fields. A deque leaves
    // its elements in place when it grows at the end; a vector could move them.
    std::deque<DataBuffer> buffers;
  } collector;
  const std::vector<char> exact(body.begin(), body.end());
  // The length is cut at the first 0 byte before parsing, as the random bodies contain such bytes
  // and Parse itself is given an explicit length.
  const uint32_t length =
      FormParser::TextLength(reinterpret_cast<const uint8_t*>(exact.data()), static_cast<uint32_t>(exact.size()));
  FormParser::Parse(exact.data(), length, collector);
  ReferenceForm::Fields fields;
  auto text = [](const DataBuffer& b) { return std::string(reinterpret_cast<const char*>(b.Data()), b.Size()); };
  // Adding to the index, rather than subtracting from the size, keeps the loop from wrapping when
  // a body gave no field and there are no buffers.
  for (size_t i = 0; i + 1 < collector.buffers.size(); i += 2) {
    fields.emplace_back(text(collector.buffers[i]), text(collector.buffers[i + 1]));
  }
  return fields;
}

TEST(ClsMbRequestTest, ParserAgreesWithThePlainReferenceOnRandomBodies) {
  // Bodies from the characters that matter, short enough that every
  // arrangement of "%", "=", "&" and the ends of pieces comes up.
  const std::string alphabet = std::string("a=&+%0F9zZ\xE9") + '\0';
  // The seed is fixed and the generator's sequence is defined by the standard, so a failing round
  // comes up again on the next run.
  std::mt19937 random(12);
  for (int round = 0; round < 20000; ++round) {
    // Lengths run from 0 to 23, so the empty body is covered too.
    std::string body(random() % 24, ' ');
    for (char& c : body) c = alphabet[random() % alphabet.size()];
    ASSERT_EQ(ParsedFields(body), ReferenceForm::Parse(body)) << testing::PrintToString(body);
  }
}

TEST(ClsMbRequestTest, GettersFollowTheirNullEmptyAndNoDataRules) {
  ReadBody read("a=1&b=2&e=");
  const Request& form = read.request;
  EXPECT_EQ(form.GetNumParams(), 3);
  EXPECT_EQ(Utf8Of(form.GetNameByIndex(1)), "b");
  EXPECT_EQ(ValueNamed(form, "a"), "1");
  EXPECT_EQ(ValueNamed(form, "e"), "<null>") << "an empty value is VT_NULL";
  // These differ from "a" by case, by being absent, by being empty and by a trailing space. A
  // missing name gives the text "NO DATA", which keeps it apart from a field whose value is empty.
  for (const char* missing : {"A", "c", "", "a "}) {
    EXPECT_EQ(ValueNamed(form, missing), "NO DATA") << "names compare exactly: " << missing;
  }
  // -1 and 3 lie just outside the valid 0 to 2, and the two extremes would expose an index
  // computed without a range check.
  for (int32_t index : {-1, 3, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(ValueAt(form, index), "<null>") << index;
    BSTR name = form.GetNameByIndex(index);
    ASSERT_NE(name, nullptr) << "an empty text, never a null one";
    EXPECT_EQ(SysStringLen(name), 0u);
    SysFreeString(name);
  }
  VARIANT data;
  form.GetData(&data);
  EXPECT_EQ(BytesOf(data), "a=1&b=2&e=");
  // Quoted-printable must escape the equals sign itself, as =3D, while the ampersand passes
  // unchanged.
  EXPECT_EQ(Utf8Of(form.GetDataQP()), "a=3D1&b=3D2&e=3D");
}

TEST(ClsMbRequestTest, GetValueFindsTheFirstOfRepeatedNamesAndAnEmptyName) {
  ReadBody read("r=1&r=2&=anon");
  EXPECT_EQ(ValueNamed(read.request, "r"), "1");
  EXPECT_EQ(ValueNamed(read.request, ""), "anon");
}

TEST(ClsMbRequestTest, NamesAreTextInTheAnsiCodePage) {
  qvtest::HooksScope hooks;
  hooks.SetAnsiCodePage(1252);
  // In page 1252 the byte E9 is é and 80 is the euro sign, U+20AC. ISO 8859-1 would agree on the
  // first but not on the second.
  ReadBody read("caf%E9=1&%80=2");
  EXPECT_EQ(Utf8Of(read.request.GetNameByIndex(0)), "caf\xC3\xA9");
  EXPECT_EQ(Utf8Of(read.request.GetNameByIndex(1)), "\xE2\x82\xAC");
  EXPECT_EQ(ValueNamed(read.request, "caf\xC3\xA9"), "1") << "the name asked for goes through the code page too";
}

TEST(ClsMbRequestTest, GetValueMatchesOnlyANameTheCodePageHoldsExactly) {
  qvtest::HooksScope hooks;
  for (const qvtest::LookupCase& c : qvtest::LookupCases()) {
    // The page is set before the held names are converted, because the body and the lookup must
    // both use the page of the case.
    hooks.SetAnsiCodePage(c.codePage);
    std::vector<std::string> names;
    for (const std::string& held : c.held) {
      // Held names are turned into ANSI bytes by the library's own conversion and copied by their
      // length. The object returned is the caller's to delete.
      const std::unique_ptr<StringBuffer> ansi(StringBufferUtf16::NewFromUtf16(qvtest::Bstr(held).Get()));
      names.emplace_back(ansi->GetText(), ansi->Length());
    }
    ReadBody read(qvtest::LookupFormBody(names));
    // If a held name did not become a field of its own, the lookup below would prove nothing, so
    // the case stops here.
    ASSERT_EQ(read.request.GetNumParams(), static_cast<int32_t>(c.held.size()));
    EXPECT_EQ(ValueNamed(read.request, c.argument), qvtest::LookupValue(c))
        << c.codePage << ": " << c.argument;
  }
}

TEST(ClsMbRequestTest, EmptyRequestLeavesNothing) {
  // This request was never started or read; its members must still give proper empty results.
  Request request;
  EXPECT_EQ(request.GetNumParams(), 0);
  EXPECT_EQ(ValueNamed(request, "a"), "NO DATA");
  VARIANT data;
  request.GetData(&data);
  EXPECT_EQ(BytesOf(data), "<null>");
  EXPECT_EQ(Utf8Of(request.GetDataQP()), "");
  EXPECT_EQ(Utf8Of(request.GetNameByIndex(0)), "");
}

TEST(ClsMbRequestTest, ThreeThousandFieldsInBodyOrder) {
  std::string body;
  // Only the first field goes without a leading ampersand, so the body is "f0=v0&f1=v1" and so on,
  // and field i has index i.
  for (int i = 0; i < 3000; ++i) body += (i ? "&f" : "f") + std::to_string(i) + "=v" + std::to_string(i);
  ReadBody read(body);
  ASSERT_EQ(read.request.GetNumParams(), 3000);
  EXPECT_EQ(Utf8Of(read.request.GetNameByIndex(2999)), "f2999");
  EXPECT_EQ(ValueNamed(read.request, "f1234"), "v1234");
  EXPECT_EQ(ValueAt(read.request, 0), "v0");
}

// ---- The page lifecycle ----

TEST(ClsMbRequestTest, StartObtainsTheFiveObjectsInOrderAndReleasesOnlyTheContext) {
  Page page;
  Request request;
  EXPECT_EQ(request.OnStartPage(&page), S_OK);
  EXPECT_EQ(page.journal.Events(), (Events{"query context", "get Request", "get Response", "get Server",
                                            "get Session", "get Application", "release context"}));
  EXPECT_EQ(page.References(), 1u) << "the context is not kept";
  // Two references are the page's own and the one the request took; a count of 1 would mean that
  // the request keeps a pointer it does not own.
  for (const auto* object : {&page.response, &page.server, &page.session, &page.application}) {
    EXPECT_EQ(object->References(), 2u) << object->Name();
  }
  EXPECT_EQ(page.request.References(), 2u);

  page.journal.Clear();
  // The objects are released in the order in which they were obtained, not in reverse, and each
  // one once.
  request.OnEndPage();
  EXPECT_EQ(page.journal.Events(), (Events{"release Request", "release Response", "release Server",
                                            "release Session", "release Application"}));
  EXPECT_TRUE(page.AllReleased());
}

TEST(ClsMbRequestTest, FailingStartReleasesWhatItObtainedAndSkipsTheRest) {
  const struct {
    const char* failing;
    Events released;
  } cases[] = {
      {"Request", {}},
      {"Server", {"release Request", "release Response"}},
      {"Session", {"release Request", "release Response", "release Server"}},
      {"Application", {"release Request", "release Response", "release Server", "release Session"}},
  };
  // With "Server" failing, Request and Response have been obtained and must be released. Server
  // gave nothing to release, and the context goes last in each case.
  for (const auto& c : cases) {
    Page page;
    page.FailGetter(c.failing, kAspFailure);
    Request request;
    EXPECT_EQ(request.OnStartPage(&page), kAspFailure) << c.failing;
    Events expected = c.released;
    expected.push_back("release context");
    EXPECT_EQ(page.journal.From("release"), expected) << c.failing;
    EXPECT_TRUE(page.AllReleased()) << c.failing;
    const Events events = page.journal.Events();
    // The failing getter is asked once; there is no second try.
    EXPECT_EQ(std::count(events.begin(), events.end(), "get " + std::string(c.failing)), 1);
    EXPECT_EQ(events.back(), "release context");
    // Nothing after the failing getter was asked for.
    if (std::string(c.failing) == "Session") {
      EXPECT_EQ(std::count(events.begin(), events.end(), "get Application"), 0);
    }
    // The journal is cleared so that an entry made by the read itself would stand out.
    page.journal.Clear();
    request.BinaryRead();
    EXPECT_TRUE(page.journal.Events().empty()) << "a failed start holds no Request";
  }
}

TEST(ClsMbRequestTest, StartRefusesNullAndAnUnknownWithoutAContext) {
  Request request;
  EXPECT_EQ(request.OnStartPage(nullptr), E_POINTER);
  Page page;
  page.FailContextQuery(E_NOINTERFACE);
  EXPECT_EQ(request.OnStartPage(&page), E_NOINTERFACE);
  // No release of a context is expected: the failed query handed none out.
  EXPECT_EQ(page.journal.Events(), (Events{"query context"}));
  EXPECT_TRUE(page.AllReleased());
}

// A query that answers S_OK with a null pointer was dereferenced: it is no
// context, and the request, started on a good page before, keeps nothing.
TEST(ClsMbRequestTest, AContextQueryThatSucceedsWithNullIsNoContext) {
  ReadBody read("a=1");
  Page broken;
  broken.AnswerContextQueryWithNull();
  EXPECT_EQ(read.request.OnStartPage(&broken), E_NOINTERFACE);
  EXPECT_EQ(broken.journal.Events(), (Events{"query context"}));
  EXPECT_TRUE(broken.AllReleased());
  // A failed start also lets go of the objects from the good page before it, which is why the read
  // below has nothing to ask.
  EXPECT_TRUE(read.page.AllReleased());
  read.request.BinaryRead();
  EXPECT_EQ(read.request.GetNumParams(), 1) << "no Request to read from, the fields stay";
}

TEST(ClsMbRequestTest, BinaryReadAsksForTheTotalOnceAndReadsItInOneCall) {
  ReadBody read("a=1&b=2");
  // The body is 7 bytes long, and the whole total is asked for in one call rather than in pieces.
  EXPECT_EQ(read.page.journal.From("TotalBytes"), (Events{"TotalBytes", "BinaryRead 7"}));
  EXPECT_EQ(read.page.request.LastCountType(), VT_I4);
  EXPECT_EQ(read.request.GetNumParams(), 2);
}

TEST(ClsMbRequestTest, SecondBinaryReadParsesTheWholeBodyAgain) {
  ReadBody read("a=1&b=2");
  // The bytes from the first read are kept and parsed from the start again, and the fields are
  // added to the two already there, which makes four.
  read.request.BinaryRead();
  EXPECT_EQ(FieldsOf(read.request), (std::vector<std::string>{"a|1", "b|2", "a|1", "b|2"}));
  VARIANT data;
  read.request.GetData(&data);
  EXPECT_EQ(BytesOf(data), "a=1&b=2") << "nothing more was delivered";
}

TEST(ClsMbRequestTest, ABstrResultContributesItsBytes) {
  Page page;
  page.request.SetDelivery(qvtest::RequestDouble<AspRequest>::Delivery::kBstr);
  // Seven bytes are an odd number, which whole UTF-16 units cannot make up, so the result has to
  // be taken by its length in bytes.
  page.request.SetBody("k=v&w=x");
  Request request;
  request.OnStartPage(&page);
  request.BinaryRead();
  EXPECT_EQ(FieldsOf(request), (std::vector<std::string>{"k|v", "w|x"}));
}

TEST(ClsMbRequestTest, FailingOrEmptyTotalReadsNothing) {
  // The first row has a valid total of 3, so only the failure can stop the read; the other two
  // succeed with a total that leaves nothing to ask for.
  const struct {
    const char* why;
    HRESULT totalFailure;
    LONG total;
  } cases[] = {
      {"TotalBytes fails", kAspFailure, 3},
      {"a total of 0", S_OK, 0},
      {"a negative total", S_OK, -5},
  };
  for (const auto& c : cases) {
    Page page;
    page.request.SetBody("a=1");
    page.request.FailTotalBytes(c.totalFailure);
    page.request.SetTotal(c.total);
    Request request;
    request.OnStartPage(&page);
    request.BinaryRead();
    // The journal ends with the total: no BinaryRead call follows it.
    EXPECT_EQ(page.journal.From("TotalBytes"), (Events{"TotalBytes"})) << c.why;
    EXPECT_EQ(request.GetNumParams(), 0) << c.why;
    VARIANT data;
    request.GetData(&data);
    EXPECT_EQ(BytesOf(data), "<null>") << c.why;
  }
}

TEST(ClsMbRequestTest, FailingBinaryReadAddsNoBytesButStillParses) {
  ReadBody read("a=1");
  read.page.request.SetBody("b=2");
  read.page.request.FailBinaryRead(kAspFailure);
  // The bytes of "b=2" never arrive, but the kept "a=1" is parsed once more, hence the doubled
  // field.
  read.request.BinaryRead();
  EXPECT_EQ(FieldsOf(read.request), (std::vector<std::string>{"a|1", "a|1"}));
}

TEST(ClsMbRequestTest, BinaryReadWithoutARequestDoesNothing) {
  Request never;
  never.BinaryRead();
  EXPECT_EQ(never.GetNumParams(), 0);

  ReadBody read("a=1");
  read.request.OnEndPage();
  // The releases made by OnEndPage are cleared away, so an empty journal afterwards means that the
  // read made no call at all.
  read.page.journal.Clear();
  read.request.BinaryRead();
  EXPECT_TRUE(read.page.journal.Events().empty()) << "a released Request is never touched";
  EXPECT_EQ(FieldsOf(read.request), (std::vector<std::string>{"a|1"})) << "the fields stay after OnEndPage";
}

TEST(ClsMbRequestTest, DestroyingWithoutOnEndPageReleasesEverything) {
  Page page;
  {
    // The inner block ends the request's life before the page is checked, leaving the releasing to
    // its destructor.
    Request request;
    request.OnStartPage(&page);
  }
  EXPECT_TRUE(page.AllReleased());
}

TEST(ClsMbRequestTest, StartingTwiceKeepsOnlyTheSecondPagesObjects) {
  Page first, second;
  Request request;
  request.OnStartPage(&first);
  // The second start has to give up the first page's objects itself, as no OnEndPage was called in
  // between.
  request.OnStartPage(&second);
  EXPECT_TRUE(first.AllReleased());
  request.OnEndPage();
  EXPECT_TRUE(second.AllReleased());
}

// A body or a field that cannot be held fails the read and leaves the form
// as it was; a result that cannot be made fails its member. The block hook
// makes the memory at hand 4 KiB.
TEST(ClsMbRequestSizeTest, WhatCannotBeHeldFailsAndLeavesTheForm) {
  qvtest::HooksScope hooks;
  const std::string value(3000, 'v');
  ReadBody read("a=1&b=" + value);
  const std::vector<std::string> fields = FieldsOf(read.request);
  ASSERT_EQ(fields.size(), 2u);

  read.page.request.SetBody("&c=1");
  // The request holds 3006 bytes, 6 for "a=1&b=" and 3000 for the value. The 4 new ones make 3010,
  // just over the limit, although either part alone would fit.
  hooks.LimitBlocks(3008);
  EXPECT_FALSE(read.request.BinaryRead()) << "the body and the bytes delivered would pass the memory";
  hooks.LimitBlocks(2048);
  VARIANT out;
  EXPECT_FALSE(read.request.GetData(&out)) << "a 3008-byte array";
  // A failed member leaves VT_EMPTY, which a caller can tell from the VT_NULL that stands for a
  // value with nothing in it.
  EXPECT_EQ(out.vt, VT_EMPTY);
  EXPECT_EQ(read.request.GetDataQP(), nullptr) << "quoted-printable text beyond the memory";
  EXPECT_FALSE(read.request.GetValueByIndex(1, &out));
  BSTR name = read.request.GetNameByIndex(0);
  EXPECT_EQ(Utf8Of(name), "a") << "what fits is made";
  hooks.UnlimitBlocks();
  // The fields equal the list taken before the limit: the failed read added neither "c" nor a
  // second copy of "a" and "b".
  EXPECT_EQ(FieldsOf(read.request), fields);
  EXPECT_EQ(ValueNamed(read.request, "b"), value);
}

TEST(ClsMbRequestSizeTest, AFieldTheFormCannotGrowByFailsTheRead) {
  // The fields' first block holds a few fields (512 bytes of them); the
  // memory at hand holds the body but no second block, so a body of many
  // short fields cannot be parsed whole.
  qvtest::HooksScope hooks;
  // The first read runs without a limit, so the form already has its first block when memory
  // becomes short.
  ReadBody read("a=1");
  std::string more;
  // Ten pieces of 5 characters and thirty of 6 make 230 bytes. With the 3 bytes already held the
  // body stays well below 400, so it is the growth of the field list that fails, not the body.
  for (int i = 0; i < 40; ++i) more += "&f" + std::to_string(i) + "=v";
  read.page.request.SetBody(more);
  hooks.LimitBlocks(400);
  ASSERT_LT(more.size(), 400u);
  EXPECT_FALSE(read.request.BinaryRead());
  hooks.UnlimitBlocks();
  // Fields parsed before the failure are taken back as well; otherwise "a" would appear a second
  // time, since the parse begins again at the start of the body.
  EXPECT_EQ(FieldsOf(read.request), (std::vector<std::string>{"a|1"}));
}

}  // namespace
