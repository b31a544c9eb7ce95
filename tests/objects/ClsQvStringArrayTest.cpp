// QvStringArray's members apart from the files: the unique rule, the
// normal form of held strings, lookups that take their argument unchanged,
// indexes, the serialized form, sorting and the set operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "StringArraySupport.h"
#include "TextSupport.h"
#include "objects/ClsQvStringArray.h"
#include "objects/ClsStringArray.h"
#include "support/HooksScope.h"
#include "support/LookupCases.h"
#include "support/TestSupport.h"

namespace {

using qvtest::AppendAll;
using qvtest::Bstr;
using qvtest::ForeignStringArray;
using qvtest::StringsOf;
using qvtest::Utf8Of;
using Strings = std::vector<std::string>;

class ClsQvStringArrayTest : public ::testing::Test {
 protected:
  // The array holds its strings in the ANSI code page, so the page is pinned here. Under another
  // one "café" could become other bytes, which would change the serialized text and the sort
  // order.
  ClsQvStringArrayTest() { hooks_.SetAnsiCodePage(1252); }

  int32_t Contains(const std::string& text) { return array_.Contains(Bstr(text).Get()); }
  int32_t Find(const std::string& text, int32_t from) { return array_.Find(Bstr(text).Get(), from); }

  qvtest::HooksScope hooks_;
  ClsQvStringArray array_;
};

TEST_F(ClsQvStringArrayTest, UniqueIsOnByDefaultAndSwitchingItOnKeepsFirstOccurrences) {
  EXPECT_EQ(array_.Unique(), 1);
  EXPECT_EQ(array_.Trim(), 0);
  EXPECT_EQ(array_.Crlf(), 1);
  AppendAll(array_, {"a", "a"});
  EXPECT_EQ(array_.Count(), 1);
  array_.SetUnique(0);
  AppendAll(array_, {"a", "b", "a", "c", "b"});
  EXPECT_EQ(StringsOf(array_), (Strings{"a", "a", "b", "a", "c", "b"}));
  // A setting that is not zero reads back as 1. Switching the rule on goes through the held
  // strings a, a, b, a, c, b and leaves the first of each: a, b, c.
  array_.SetUnique(5);
  EXPECT_EQ(array_.Unique(), 1);
  EXPECT_EQ(StringsOf(array_), (Strings{"a", "b", "c"}));
  // The lookups still see the survivors after the removal.
  EXPECT_EQ(Contains("c"), 1);
  array_.Append(Bstr("c").Get());
  EXPECT_EQ(array_.Count(), 3);
  // Three a's were held before the duplicates went. If the lookup still counted the two that were
  // dropped, Contains would report an "a" here.
  array_.RemoveAt(0);
  EXPECT_EQ(Contains("a"), 0) << "the last a went";
}

TEST_F(ClsQvStringArrayTest, StringsAreHeldInTheNormalFormOfTheSettings) {
  struct Case {
    bool trim;
    bool crlf;
    const char* in;
    const char* held;
  };
  // With crlf on, a lone LF grows to CR LF, a pair stays, and a lone CR is dropped, so a CR b CR
  // gives "ab". With crlf off, a pair shrinks to LF and a lone CR stays. Trim takes blanks, tabs
  // and line ends off both ends but leaves the inner ones: LF, blank, x, LF, y, blank, LF ends as
  // x CR LF y.
  const Case cases[] = {
      {false, true, "x\ny", "x\r\ny"},         {false, true, "x\r\ny", "x\r\ny"},
      {false, true, "a\rb\r", "ab"},           {false, true, "\n", "\r\n"},
      {false, false, "x\r\ny\r\n", "x\ny\n"},  {false, false, "a\rb", "a\rb"},
      {true, true, " \t a b \r\n", "a b"},     {true, true, "\n x\ny \n", "x\r\ny"},
      {true, false, "  x\r\ny  ", "x\ny"},     {true, true, " \r\n\t ", ""},
  };
  for (const Case& c : cases) {
    ClsQvStringArray array;
    array.SetTrim(c.trim);
    array.SetCrlf(c.crlf);
    array.Append(Bstr(c.in).Get());
    EXPECT_EQ(StringsOf(array), Strings{c.held}) << testing::PrintToString(c.in) << " trim " << c.trim
                                                 << " crlf " << c.crlf;
  }
}

// With crlf off, CR CR LF was held as CR LF, which the next pass (a set
// operation with the list itself, appending a held string again) turned
// into LF.
TEST_F(ClsQvStringArrayTest, TheNormalFormIsKeptByEveryFurtherPass) {
  const Strings inputs{"a\r\r\nb", "a\r\nb", "a\rb\r", "\r\r\r\n", " x\r\r\n ", "a\nb\r\n\r"};
  for (const bool crlf : {false, true}) {
    for (const bool trim : {false, true}) {
      const std::string why = std::string("crlf ") + (crlf ? "on" : "off") + ", trim " + (trim ? "on" : "off");
      ClsQvStringArray array;
      array.SetUnique(0);
      array.SetCrlf(crlf);
      array.SetTrim(trim);
      AppendAll(array, inputs);
      const Strings held = StringsOf(array);
      array.Intersect(&array);
      EXPECT_EQ(StringsOf(array), held) << why;
      ClsQvStringArray again;
      again.SetUnique(0);
      again.SetCrlf(crlf);
      again.SetTrim(trim);
      AppendAll(again, held);
      EXPECT_EQ(StringsOf(again), held) << why << ": held strings appended again";
    }
  }
  // Ordinary input keeps the forms it always had.
  array_.SetCrlf(0);
  AppendAll(array_, {"a\r\nb", "a\rb", "a\nb\r\n"});
  array_.Append(Bstr("a\r\r\nb").Get());
  EXPECT_EQ(StringsOf(array_), (Strings{"a\nb", "a\rb", "a\nb\n"})) << "CR CR LF is LF, held once";
}

TEST_F(ClsQvStringArrayTest, ChangingTrimOrCrlfNormalizesEveryHeldString) {
  // The unique rule must be off, since " a " and "a" become equal once trim is on and the test
  // wants to see both.
  array_.SetUnique(0);
  AppendAll(array_, {"x\ny", " a ", "a"});
  // The text was stored with CR LF when it was appended, so switching crlf off rewrites it to a
  // bare LF, and switching it on again brings the pair back.
  array_.SetCrlf(0);
  EXPECT_EQ(StringsOf(array_), (Strings{"x\ny", " a ", "a"}));
  array_.SetCrlf(1);
  EXPECT_EQ(StringsOf(array_), (Strings{"x\r\ny", " a ", "a"}));
  array_.SetTrim(1);
  EXPECT_EQ(StringsOf(array_), (Strings{"x\r\ny", "a", "a"}));
  array_.Remove(Bstr("a").Get());
  EXPECT_EQ(StringsOf(array_), (Strings{"x\r\ny"})) << "the index knows the trimmed forms";
}

TEST_F(ClsQvStringArrayTest, LookupsTakeTheirArgumentUnchanged) {
  array_.SetTrim(1);
  AppendAll(array_, {"  padded  ", "x\ny"});
  EXPECT_EQ(Contains("padded"), 1);
  EXPECT_EQ(Contains("  padded  "), 0);
  EXPECT_EQ(Contains("x\ny"), 0) << "the stored form is x CR LF y";
  EXPECT_EQ(Contains("x\r\ny"), 1);
  EXPECT_EQ(Find("x\ny", 0), -1);
  array_.Remove(Bstr("x\ny").Get());
  EXPECT_EQ(array_.Count(), 2);
  EXPECT_EQ(Contains(""), 0);
}

TEST_F(ClsQvStringArrayTest, LookupsMatchOnlyAnArgumentTheCodePageHoldsExactly) {
  for (const qvtest::LookupCase& c : qvtest::LookupCases()) {
    hooks_.SetAnsiCodePage(c.codePage);
    const std::string why = std::to_string(c.codePage) + ": " + c.argument;
    ClsQvStringArray array;
    AppendAll(array, c.held);
    ASSERT_EQ(StringsOf(array), c.held) << why;
    const Bstr argument(c.argument);
    EXPECT_EQ(array.Contains(argument.Get()), c.found >= 0 ? 1 : 0) << why;
    EXPECT_EQ(array.Find(argument.Get(), 0), c.found) << why;
    array.Remove(argument.Get());
    Strings kept = c.held;
    if (c.found >= 0) kept.erase(kept.begin() + c.found);
    EXPECT_EQ(StringsOf(array), kept) << why;
  }
}

TEST_F(ClsQvStringArrayTest, FindSearchesFromItsBeginIndex) {
  array_.SetUnique(0);
  AppendAll(array_, {"a", "b", "a"});
  // A negative start counts as 0, and a start at or past the count finds nothing. In a, b, a the
  // search for "a" from 1 passes b and answers 2, which is an index in the whole array and not an
  // offset from the start. The two extreme values must not overflow the range check.
  const struct {
    const char* text;
    int32_t from;
    int32_t found;
  } cases[] = {{"a", -5, 0}, {"a", 0, 0}, {"a", 1, 2}, {"a", 3, -1}, {"b", 2, -1},
               {"z", 0, -1}, {"a", INT32_MIN, 0}, {"a", INT32_MAX, -1}};
  for (const auto& c : cases) EXPECT_EQ(Find(c.text, c.from), c.found) << c.text << " from " << c.from;
}

TEST_F(ClsQvStringArrayTest, IndexesOutOfRangeGiveEmptyTextChangeNothingOrAreClamped) {
  EXPECT_EQ(Utf8Of(array_.Pop()), "");
  EXPECT_EQ(array_.Count(), 0);
  EXPECT_EQ(Utf8Of(array_.LastString()), "");
  AppendAll(array_, {"a", "b", "c"});
  // With three strings held, 3 is the first index past the end. GetString answers such an index
  // with an empty BSTR, not a null one, and RemoveAt leaves the array as it is.
  for (int32_t index : {-1, 3, INT32_MIN, INT32_MAX}) {
    const Bstr text = Bstr::Taken(array_.GetString(index));
    EXPECT_FALSE(text.IsNull()) << index;
    EXPECT_EQ(text.Utf8(), "") << index;
    array_.RemoveAt(index);
  }
  EXPECT_EQ(array_.Count(), 3);
  // A position past the end is clamped to the end and a negative one to the front, so a, b, c
  // becomes start, a, b, c, end. Then "mid" goes in before index 2, and Prepend moves everything
  // up by one.
  array_.InsertAt(1000, Bstr("end").Get());
  array_.InsertAt(-7, Bstr("start").Get());
  array_.InsertAt(2, Bstr("mid").Get());
  array_.Prepend(Bstr("first").Get());
  EXPECT_EQ(StringsOf(array_), (Strings{"first", "start", "a", "mid", "b", "c", "end"}));
  array_.InsertAt(0, Bstr("mid").Get());
  EXPECT_EQ(array_.Count(), 7) << "InsertAt keeps the unique rule";
  EXPECT_EQ(Utf8Of(array_.LastString()), "end");
  EXPECT_EQ(Utf8Of(array_.Pop()), "end");
  EXPECT_EQ(Contains("end"), 0);
  array_.RemoveAt(0);
  EXPECT_EQ(Utf8Of(array_.GetString(0)), "start");
  array_.Clear();
  EXPECT_EQ(array_.Count(), 0);
  EXPECT_EQ(Contains("a"), 0);
}

TEST_F(ClsQvStringArrayTest, TextOutsideTheAnsiCodePageIsLostOnTheWayIn) {
  array_.Append(Bstr("café").Get());
  array_.Append(Bstr("αβ").Get());  // not in 1252
  // The second string is not refused and gets no substitute characters: it is held as an empty
  // string and still takes up a place.
  EXPECT_EQ(StringsOf(array_), (Strings{"café", ""}));
  EXPECT_EQ(Contains("café"), 1);
}

// ---- The serialized form ----

TEST_F(ClsQvStringArrayTest, SerializeWritesBase64PiecesBetweenCommas) {
  // Each piece encodes the bytes of the code page, so é is the single byte E9 and not two UTF-8
  // bytes. An empty array and one that holds a single empty string give the same text. The Base64
  // is broken after 72 characters, which stand for 54 bytes: 54 x's fill one line with no break
  // after it, and the 55th starts a second line.
  const struct {
    Strings strings;
    const char* serialized;
  } cases[] = {
      {{}, ""},
      {{""}, ""},
      {{"abc", "", "hello"}, "YWJj,,aGVsbG8="},
      {{"", ""}, ","},
      {{"café"}, "Y2Fm6Q=="},
      {{std::string(54, 'x')}, "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"},
      {{std::string(55, 'x'), "y"},
       "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4\r\neA==,eQ=="},
  };
  for (const auto& c : cases) {
    ClsQvStringArray array;
    array.SetUnique(0);
    AppendAll(array, c.strings);
    EXPECT_EQ(Utf8Of(array.Serialize()), c.serialized) << testing::PrintToString(c.strings);
  }
}

TEST_F(ClsQvStringArrayTest, AppendSerializedGivesTheStringsBackAndDropsEveryDuplicate) {
  array_.SetUnique(0);
  array_.AppendSerialized(Bstr("YWJj,,aGVsbG8=").Get());
  EXPECT_EQ(StringsOf(array_), (Strings{"abc", "", "hello"}));
  array_.AppendSerialized(Bstr("YWJj,,aGVsbG8=").Get());
  EXPECT_EQ(array_.Count(), 3) << "a second time adds nothing, unique off or not";

  // A comma stands between two pieces, so "," holds two empty strings, of which the second is
  // dropped as a duplicate, and the comma after "x" adds an empty string. Line breaks inside the
  // Base64 are skipped, even before its padding. "eAp5" decodes to x LF y.
  const struct {
    const char* serialized;
    Strings strings;
  } cases[] = {
      {"", {}},
      {",", {""}},
      {"YQ==,YQ==,Yg==", {"a", "b"}},
      {"eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4\r\neA==",
       {std::string(55, 'x')}},
      {"eA\r\n==,", {"x", ""}},
      {"eAp5", {"x\r\ny"}},  // decoded strings are normalized
      {"Y2Fm6Q==", {"café"}},
  };
  for (const auto& c : cases) {
    ClsQvStringArray array;
    array.SetUnique(0);
    array.AppendSerialized(Bstr(c.serialized).Get());
    EXPECT_EQ(StringsOf(array), c.strings) << testing::PrintToString(c.serialized);
  }
}

TEST_F(ClsQvStringArrayTest, DistinctStringsSurviveSerializeAndAppendSerialized) {
  ClsQvStringArray source;
  Strings strings;
  for (uint32_t seed = 0; seed < 60; ++seed) {
    std::vector<uint8_t> bytes = qvtest::RandomBytes(seed, seed % 90);
    std::string text;
    for (uint8_t b : bytes) text += static_cast<char>(b % 94 + 33);  // printable ASCII, never blank
    strings.push_back(text);
  }
  // Both arrays have the unique rule on, so duplicates are taken out first. Otherwise the
  // comparison with strings would fail for a reason that has nothing to do with the serialized
  // form.
  std::sort(strings.begin(), strings.end());
  strings.erase(std::unique(strings.begin(), strings.end()), strings.end());
  AppendAll(source, strings);
  const Bstr serialized = Bstr::Taken(source.Serialize());
  array_.AppendSerialized(serialized.Get());
  EXPECT_EQ(StringsOf(array_), strings);
  EXPECT_EQ(Bstr::Taken(array_.Serialize()).Utf8(), serialized.Utf8());
}

TEST_F(ClsQvStringArrayTest, StringsHoldingZeroBytesKeepThemThroughTheSerializedForm) {
  array_.AppendSerialized(Bstr("YQBi,YQ==").Get());  // "a", 0, "b" and "a"
  // If decoding stopped at the zero byte, the first piece would become "a", the second would be
  // dropped as its duplicate, and the count would be 1.
  ASSERT_EQ(array_.Count(), 2);
  // Units goes by the length of the BSTR. Utf8 converts from a bare pointer that ends at the first
  // zero, so it would show "a" alone.
  EXPECT_EQ(Bstr::Taken(array_.GetString(0)).Units(), std::u16string(u"a\0b", 3));
  EXPECT_EQ(Utf8Of(array_.Serialize()), "YQBi,YQ==");
  EXPECT_EQ(array_.Contains(Bstr::Taken(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(u"a\0b"), 3)).Get()), 1);
}

// ---- Sorting ----

TEST_F(ClsQvStringArrayTest, SortOrdersBytesAsUnsignedWithPrefixesFirst) {
  AppendAll(array_, {"b", "B", "a"});
  array_.Sort(1);
  EXPECT_EQ(StringsOf(array_), (Strings{"B", "a", "b"}));
  array_.Sort(0);
  EXPECT_EQ(StringsOf(array_), (Strings{"b", "a", "B"}));
  array_.Clear();
  AppendAll(array_, {"é", "abc", "z", "ab", ""});
  // -1 sorts upwards like 1. A comparison of signed chars would take E9 as -23 and put é before
  // "ab".
  array_.Sort(-1);
  EXPECT_EQ(StringsOf(array_), (Strings{"", "ab", "abc", "z", "é"})) << "é is E9, above every ASCII byte";
}

TEST_F(ClsQvStringArrayTest, SortAgreesWithTheStandardSortOnEveryShape) {
  struct Case {
    const char* name;
    Strings strings;
  };
  Strings random, equal(2000, "same"), ascending, descending;
  // One letter and one digit from 0 to 6 make at most 182 different strings, so 3000 of them must
  // repeat. The numbers have six digits throughout, which makes their byte order the same as their
  // numeric order. Ordered and equal inputs are the ones on which a simple quicksort does worst.
  for (uint32_t i = 0; i < 3000; ++i) {
    std::vector<uint8_t> bytes = qvtest::RandomBytes(i, 1 + i % 5);
    random.push_back(std::string(1, static_cast<char>('a' + bytes[0] % 26)) + std::to_string(bytes.back() % 7));
    ascending.push_back(std::to_string(100000 + i));
    descending.push_back(std::to_string(200000 - i));
  }
  const Case cases[] = {{"random with repeats", random}, {"all equal", equal}, {"ascending", ascending},
                        {"descending", descending}};
  for (const Case& c : cases) {
    ClsQvStringArray array;
    array.SetUnique(0);
    AppendAll(array, c.strings);
    Strings expected = c.strings;
    std::sort(expected.begin(), expected.end());
    array.Sort(1);
    EXPECT_EQ(StringsOf(array), expected) << c.name;
    array.Sort(0);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(StringsOf(array), expected) << c.name;
  }
}

// ---- Set operations ----

TEST_F(ClsQvStringArrayTest, SetOperationsWithAForeignArrayUseOnlyItsThreeMembers) {
  array_.SetUnique(0);
  AppendAll(array_, {"a", "b", "c", "b"});
  ForeignStringArray other({"b", "c"});
  array_.Intersect(&other);
  EXPECT_EQ(StringsOf(array_), (Strings{"b", "c", "b"}));
  EXPECT_EQ(other.containsCalls, 4) << "asked once about each string";

  ForeignStringArray more({"d", "b", "d\ne"});
  array_.Union(&more);
  EXPECT_EQ(StringsOf(array_), (Strings{"b", "c", "b", "d", "b", "d\r\ne"})) << "appended, normalized";
  EXPECT_EQ(more.countCalls, 1);
  EXPECT_EQ(more.getStringCalls, 3);

  ForeignStringArray unwanted({"b", "d\ne", "zzz"});
  array_.Subtract(&unwanted);
  EXPECT_EQ(StringsOf(array_), (Strings{"c", "d", "d\r\ne"})) << "every equal string goes; arguments unchanged";

  // A null argument is ignored. Intersect does not treat it as an empty array, which would have
  // removed the three strings.
  array_.Union(nullptr);
  array_.Intersect(nullptr);
  array_.Subtract(nullptr);
  EXPECT_EQ(array_.Count(), 3);
}

TEST_F(ClsQvStringArrayTest, UnionKeepsTheUniqueRule) {
  AppendAll(array_, {"a", "b"});
  ForeignStringArray other({"b", "c", "c"});
  array_.Union(&other);
  EXPECT_EQ(StringsOf(array_), (Strings{"a", "b", "c"}));
}

// A foreign array that claimed 20,000,000 strings and failed every
// GetString made Union build 20 M empty entries (1.7 GB) to add one
// string; a claimed 2^31 - 1 exhausted memory.
TEST_F(ClsQvStringArrayTest, AForeignArrayIsReadUpToTheFirstStringItCannotGive) {
  struct Claiming : ForeignStringArray {
    Claiming(Strings strings, int32_t claimed) : ForeignStringArray(std::move(strings)), claimed_(claimed) {}
    int32_t Count() const override {
      ForeignStringArray::Count();
      return claimed_;
    }
    int32_t claimed_;
  };
  const struct {
    const char* name;
    Strings strings;
    int32_t claimed;
    Strings united;
    int reads;
  } cases[] = {
      {"every GetString fails", {}, 20000000, {"a"}, 1},
      {"two strings, then failures", {"b", "c"}, INT32_MAX, {"a", "b", "c"}, 3},
      {"as many as claimed", {"b", ""}, 2, {"a", "b", ""}, 2},
  };
  for (const auto& c : cases) {
    ClsQvStringArray array;
    array.SetUnique(0);
    AppendAll(array, {"a"});
    const Claiming other(c.strings, c.claimed);
    EXPECT_TRUE(array.Union(&other)) << c.name;
    EXPECT_EQ(StringsOf(array), c.united) << c.name;
    EXPECT_EQ(other.getStringCalls, c.reads) << c.name;
    const Claiming unwanted(c.strings, c.claimed);
    EXPECT_TRUE(array.Subtract(&unwanted)) << c.name;
    EXPECT_EQ(StringsOf(array), Strings{"a"}) << c.name;
  }
}

// Without reading the argument first, Union(self) appended to the very list
// it was reading and never ended, Subtract(self) skipped every second
// string, and Intersect(self) asked an emptied array and kept nothing.
TEST_F(ClsQvStringArrayTest, SetOperationsWithTheArrayItselfReadItOnceFirst) {
  const Strings start{"a", "b", "a", "c"};
  const struct {
    const char* name;
    bool unique;
    bool (ClsQvStringArray::*operation)(const StringArrayPeer*);
    Strings result;
  } cases[] = {
      {"Union, unique on", true, &ClsQvStringArray::Union, {"a", "b", "c"}},
      {"Union, unique off", false, &ClsQvStringArray::Union, {"a", "b", "a", "c", "a", "b", "a", "c"}},
      {"Subtract", false, &ClsQvStringArray::Subtract, {}},
      {"Intersect", false, &ClsQvStringArray::Intersect, start},
      {"Intersect, unique on", true, &ClsQvStringArray::Intersect, {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    ClsQvStringArray array;
    array.SetUnique(0);
    AppendAll(array, start);
    array.SetUnique(c.unique);
    (array.*c.operation)(&array);
    EXPECT_EQ(StringsOf(array), c.result) << c.name;
  }
}

// ---- ClsStringArray and the array made from it ----

TEST(ClsStringArrayTest, KeepsEveryStringNormalizedAndCountsTheirOccurrences) {
  ClsStringArray list;
  list.AppendText("one");
  list.AppendText("two\nlines");
  list.AppendText(nullptr);
  list.Append(new StringBuffer("one"));
  EXPECT_EQ(list.Count(), 4) << "unique is off by default";
  EXPECT_EQ(list.Occurrences(StringBuffer("one")), 2);
  EXPECT_EQ(list.Occurrences(StringBuffer("three")), 0);
  StringBuffer out("stale");
  ASSERT_TRUE(list.GetString(1, out));
  EXPECT_STREQ(out.GetText(), "two\r\nlines");
  ASSERT_TRUE(list.GetString(2, out));
  EXPECT_STREQ(out.GetText(), "");
  for (int32_t index : {-1, 4, INT32_MAX}) {
    out.SetText("stale");
    EXPECT_FALSE(list.GetString(index, out)) << index;
    EXPECT_EQ(out.Length(), 0u) << index;
  }
  // Four strings were held, "one" twice. The two-line text is refused and "three" is added, so a
  // count of 5 shows that switching the rule on here leaves held duplicates alone, unlike
  // SetUnique of ClsQvStringArray.
  list.SetUnique(true);
  list.AppendText("two\r\nlines");
  list.AppendText("three");
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Occurrences(StringBuffer("three")), 1);
}

TEST(ClsStringArrayTest, TheArrayMadeFromItHasTheDefaultSettings) {
  qvtest::HooksScope hooks;
  hooks.SetAnsiCodePage(1252);
  ClsStringArray names;
  // The names are code page bytes, E9 being é in 1252. The list keeps both "root" strings, so the
  // duplicate is dropped only when the new array is made.
  for (const char* name : {"root", "Caf\xe9", "root", "with\nbreak"}) names.AppendText(name);
  const std::unique_ptr<ClsQvStringArray> array = ClsQvStringArray::NewFrom(names);
  EXPECT_EQ(array->Unique(), 1);
  EXPECT_EQ(StringsOf(*array), (Strings{"root", "Café", "with\r\nbreak"})) << "the duplicate is dropped";
  EXPECT_EQ(ClsQvStringArray::NewFrom(ClsStringArray())->Count(), 0);
}

}  // namespace
