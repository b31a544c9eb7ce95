/*
 * Checks StringBuffer, a growable text that keeps its own length, a terminating 0 and a growth
 * increment. Tables of small cases cover construction, appending, replacing, trimming, splitting
 * and comparing, and most compare the counted content, so bytes behind an embedded 0 are seen as
 * well. Several operations work on the text before the first 0 while others work on all counted
 * bytes, and the cases record which does which. Later tests cover handing blocks in and out,
 * system error texts, and buffers set to give up: those keep their text when memory runs out,
 * where a plain buffer stops the process.
 */
#include "core/StringBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/ExtPtrArray.h"
#include "core/Memory.h"
#include "os/Os.h"
#include "support/HooksScope.h"
#include "support/TestSupport.h"

namespace {

// The counted content, 0 bytes included.
std::string Content(const StringBuffer& sb) { return std::string(sb.GetText(), sb.Length()); }

// Goes through AppendBytes because a text constructor has no length to carry bytes behind a 0. The
// caller owns the result.
StringBuffer* BufferOf(const std::string& bytes) {
  auto* sb = new StringBuffer();
  sb->AppendBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  return sb;
}

TEST(StringBufferConstruction, SizesTheFirstBlock) {
  struct Case {
    const char* name;
    std::function<StringBuffer*()> make;
    int32_t capacity;
    int32_t increment;
    const char* text;
  };
  // The capacity counts the terminator, so "abc" needs 4. A size of 0 falls back to 200, and is
  // written as uint32_t{0} because a bare 0 would also convert to a null text pointer.
  const Case cases[] = {
      {"default", [] { return new StringBuffer(); }, 200, 200, ""},
      {"initial size", [] { return new StringBuffer(uint32_t{50}); }, 50, 50, ""},
      {"initial size 0", [] { return new StringBuffer(uint32_t{0}); }, 200, 200, ""},
      {"text", [] { return new StringBuffer("abc"); }, 4, 200, "abc"},
      {"null text", [] { return new StringBuffer(static_cast<const char*>(nullptr)); }, 4, 200, ""},
  };
  for (const Case& c : cases) {
    StringBuffer* sb = c.make();
    EXPECT_EQ(sb->Capacity(), c.capacity) << c.name;
    EXPECT_EQ(sb->GrowthIncrement(), c.increment) << c.name;
    EXPECT_STREQ(sb->GetText(), c.text) << c.name;
    EXPECT_EQ(sb->Length(), std::string(c.text).size()) << c.name;
    delete sb;
  }
}

TEST(StringBufferGrowth, FollowsTheRuleOfEachOperation) {
  const std::string t250(250, 'x');
  struct Case {
    const char* name;
    std::function<void(StringBuffer&)> grow;
    int32_t capacity;
    int32_t increment;
  };
  // A move gives increment + new length, plus 1 for the terminator except in AppendBytes and
  // AppendChar; the appends then set the increment to half the new capacity. Append 250 gives 200
  // + 250 + 1 = 451 and an increment of 225; a second one gives 225 + 500 + 1 = 726 and 363.
  // Prepend and Reserve leave the increment at 200.
  const Case cases[] = {
      {"Append 250", [&](StringBuffer& sb) { sb.Append(t250.c_str()); }, 451, 225},
      {"AppendBytes 250", [&](StringBuffer& sb) { sb.AppendBytes(t250.data(), 250); }, 450, 225},
      {"Prepend 250", [&](StringBuffer& sb) { sb.Prepend(t250.c_str()); }, 451, 200},
      {"Reserve 250", [](StringBuffer& sb) { sb.Reserve(250); }, 451, 200},
      {"Reserve 199", [](StringBuffer& sb) { sb.Reserve(199); }, 200, 200},
      {"Reserve 200", [](StringBuffer& sb) { sb.Reserve(200); }, 401, 200},
      {"Append 199 then a char", [](StringBuffer& sb) {
         sb.Append(std::string(199, 'x').c_str());
         sb.AppendChar('y');
       }, 400, 200},
      {"Append 199 then a text", [](StringBuffer& sb) {
         sb.Append(std::string(199, 'x').c_str());
         sb.Append("y");
       }, 401, 200},
      {"two moves", [&](StringBuffer& sb) {
         sb.Append(t250.c_str());
         sb.Append(t250.c_str());
       }, 225 + 500 + 1, 363},
  };
  for (const Case& c : cases) {
    StringBuffer sb;
    c.grow(sb);
    EXPECT_EQ(sb.Capacity(), c.capacity) << c.name;
    EXPECT_EQ(sb.GrowthIncrement(), c.increment) << c.name;
  }
}

TEST(StringBufferGrowth, IncrementStopsAtHalfAMillion) {
  StringBuffer sb(uint32_t{400000});
  sb.Append(std::string(700000, 'x').c_str());
  // 400,000 + 700,000 + 1. Half of that would be 550,000, so the increment is held at 500,000, and
  // the next growth adds just that much slack.
  EXPECT_EQ(sb.Capacity(), 1100001);
  EXPECT_EQ(sb.GrowthIncrement(), 500000);
  sb.Append(std::string(600000, 'y').c_str());
  EXPECT_EQ(sb.Capacity(), 500000 + 1300000 + 1);
  EXPECT_EQ(sb.GrowthIncrement(), 500000);
  EXPECT_EQ(sb.Length(), 1300000u);
}

TEST(StringBufferGrowth, BlockMovesOnlyWhenTheTerminatorNoLongerFits) {
  StringBuffer sb;
  const char* block = sb.GetText();
  // 199 bytes and the terminator fill the block of 200 exactly, so one more byte has to move it.
  sb.Append(std::string(199, 'x').c_str());
  EXPECT_EQ(sb.GetText(), block);
  sb.AppendChar('y');
  EXPECT_NE(sb.GetText(), block);
  EXPECT_EQ(Content(sb), std::string(199, 'x') + "y");
}

TEST(StringBufferAppend, EmptyArgumentsChangeNothing) {
  const std::function<void(StringBuffer&)> noOps[] = {
      [](StringBuffer& sb) { sb.Append(nullptr); },
      [](StringBuffer& sb) { sb.Append(""); },
      [](StringBuffer& sb) { sb.AppendBytes("abc", 0); },
      [](StringBuffer& sb) { sb.AppendBytes("abc", -1); },
      [](StringBuffer& sb) { sb.AppendBytes(nullptr, 3); },
      [](StringBuffer& sb) { sb.Prepend(nullptr); },
      [](StringBuffer& sb) { sb.Prepend(""); },
  };
  for (const auto& noOp : noOps) {
    // The block of 4 is already full, so a call that asked for even one more byte would show in
    // the capacity.
    StringBuffer sb("abc");
    noOp(sb);
    EXPECT_EQ(Content(sb), "abc");
    EXPECT_EQ(sb.Capacity(), 4);
  }
}

TEST(StringBufferAppend, CountedBytesKeepTheirZeros) {
  StringBuffer sb("a");
  sb.AppendBytes("b\0c", 3);
  EXPECT_EQ(Content(sb), std::string("ab\0c", 4));
  StringBuffer copy;
  copy.AppendBuffer(sb);
  EXPECT_EQ(Content(copy), std::string("ab\0c", 4));
  // SetBuffer takes the text up to the first 0, where AppendBuffer above took all four counted
  // bytes.
  copy.SetBuffer(sb);
  EXPECT_EQ(Content(copy), "ab");
  // Written as a subtraction because 2147483648 does not fit an int. The 11 characters bring the
  // length from 4 to 15.
  sb.AppendInt(-2147483647 - 1);
  EXPECT_EQ(Content(sb), std::string("ab\0c-2147483648", 15));
}

TEST(StringBufferAppend, OwnContentSurvivesTheBlockMoving) {
  // Appending or prepending a buffer's own text while its block moves must
  // read the text from the new block, not the freed one.
  StringBuffer sb("abc");
  sb.AppendBuffer(sb);
  EXPECT_EQ(Content(sb), "abcabc");
  // The source ends at the terminator, which is where the first new byte goes if the block stays
  // in place. The length therefore has to be known before copying starts.
  sb.Append(sb.GetText() + 3);
  EXPECT_EQ(Content(sb), "abcabcabc");
  StringBuffer front("xy");
  front.Prepend(front.GetText());
  EXPECT_EQ(Content(front), "xyxy");
  // The new text lies inside the old one, so emptying the buffer before reading the argument would
  // lose it.
  front.SetText(front.GetText() + 1);
  EXPECT_EQ(Content(front), "yxy");
}

// Source and target are the same object, so the text has to survive being replaced by itself; the
// bytes from the 0 on are dropped.
TEST(StringBufferSetBuffer, WithItselfKeepsTheTextBeforeTheFirstZero) {
  StringBuffer sb("ab");
  sb.AppendBytes("\0c", 2);
  sb.SetBuffer(sb);
  EXPECT_EQ(Content(sb), "ab");
}

TEST(StringBufferReplaceAll, ReplacesLeftToRightWithoutRescanning) {
  struct Case {
    const char* text;
    const char* find;
    const char* replacement;
    int32_t count;
    const char* expected;
  };
  // The search goes on behind each match and does not look at inserted text: "aaa" with "aa"
  // matches once and leaves the last "a", and replacing "a" by "aa" ends after one step. A null or
  // empty search text matches nothing, and a null replacement deletes.
  const Case cases[] = {
      {"one\ntwo\n", "\n", "\r\n", 2, "one\r\ntwo\r\n"},
      {"abc", "", "x", 0, "abc"},
      {"abc", nullptr, "x", 0, "abc"},
      {"abc", "x", "y", 0, "abc"},
      {"aaa", "aa", "b", 1, "ba"},
      {"abab", "ab", nullptr, 2, ""},
      {"xax", "a", "aa", 1, "xaax"},
      {"hello", "hello", "bye", 1, "bye"},
      {"<&>", "&", "&amp;", 1, "<&amp;>"},
  };
  for (const Case& c : cases) {
    StringBuffer sb(c.text);
    EXPECT_EQ(sb.ReplaceAll(c.find, c.replacement), c.count) << c.text;
    EXPECT_EQ(Content(sb), c.expected) << c.text;
  }
}

TEST(StringBufferReplaceAll, NoMatchLeavesCountedBytesAndAMatchCutsAtZero) {
  const std::string bytes("ab\0cd", 5);
  StringBuffer sb;
  sb.AppendBytes(bytes.data(), 5);
  // The search ends at the first 0, so the "c" behind it is not found and the buffer is left
  // untouched, all five bytes included.
  EXPECT_EQ(sb.ReplaceAll("c", "x"), 0);
  EXPECT_EQ(Content(sb), bytes);
  // A match rebuilds the content from the text before the 0, so "cd" is lost.
  EXPECT_EQ(sb.ReplaceAll("a", "A"), 1);
  EXPECT_EQ(Content(sb), "Ab");
}

TEST(StringBufferReplaceAll, StartsOverWithABlockOfTheIncrement) {
  // This block holds 4 bytes. The result is built in a new one of 200, the increment, rather than
  // in a block fitted to the text.
  StringBuffer sb("abc");
  sb.ReplaceAll("b", "x");
  EXPECT_EQ(sb.Capacity(), 200);
}

TEST(StringBufferLineEnds, ConvertAndEscape) {
  struct Case {
    const char* name;
    void (StringBuffer::*convert)();
    const char* text;
    const char* expected;
  };
  // The conversions differ on a CR without an LF: ToCrlf drops it, while ToLf and ToBareLf keep
  // it. Both escapes also escape an ampersand that already starts an entity, so applying one twice
  // changes the text twice; only EscapeHtml replaces double quotes.
  const Case cases[] = {
      {"ToCrlf", &StringBuffer::ToCrlf, "one\r\ntw\ro\n", "one\r\ntwo\r\n"},
      {"ToCrlf bare LF", &StringBuffer::ToCrlf, "a\nb", "a\r\nb"},
      {"ToLf", &StringBuffer::ToLf, "one\r\ntw\ro\n", "one\ntw\ro\n"},
      {"ToBareLf", &StringBuffer::ToBareLf, "one\r\ntw\ro\n", "one\ntw\ro\n"},
      {"ToBareLf takes every CR before an LF", &StringBuffer::ToBareLf, "a\r\r\nb\r\r\r\n", "a\nb\n"},
      {"ToBareLf keeps CRs before other bytes", &StringBuffer::ToBareLf, "\r\ra\r\r", "\r\ra\r\r"},
      {"EscapeHtml", &StringBuffer::EscapeHtml, "<a t=\"x\">&amp;</a>",
       "&lt;a t=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt;"},
      {"EscapeXmlText", &StringBuffer::EscapeXmlText, "<a t=\"x\">&</a>", "&lt;a t=\"x\"&gt;&amp;&lt;/a&gt;"},
  };
  for (const Case& c : cases) {
    StringBuffer sb(c.text);
    (sb.*c.convert)();
    EXPECT_EQ(Content(sb), c.expected) << c.name;
  }
}

TEST(StringBufferTrim, CutsWhitespaceAtBothEnds) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Space, tab, CR and LF are cut, while vertical tab and form feed stay. Trimming sees the text
  // before the first 0 and drops the rest, so the six bytes of "ab ", 0, "cd" end as "ab".
  const Case cases[] = {
      {" \t\r\n \n", ""},
      {" two words ", "two words"},
      {"\r\nx\t", "x"},
      {"x", "x"},
      {"", ""},
      {"\v x \f", "\v x \f"},
      {std::string("ab \0cd", 6), "ab"},
      {std::string(" \0ab", 4), ""},
  };
  for (const Case& c : cases) {
    StringBuffer* sb = BufferOf(c.text);
    sb->Trim();
    EXPECT_EQ(Content(*sb), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(sb->GetText()[sb->Length()], 0);
    delete sb;
  }
}

TEST(StringBufferShorten, RemovesUpToTheLength) {
  struct Case {
    uint32_t count;
    const char* expected;
  };
  // A count beyond the length empties the buffer instead of wrapping below zero.
  const Case cases[] = {{0, "abc"}, {1, "ab"}, {3, ""}, {5, ""}};
  for (const Case& c : cases) {
    StringBuffer sb("abc");
    sb.Shorten(c.count);
    EXPECT_EQ(Content(sb), c.expected) << c.count;
    // Reads all three former text bytes, beyond the new length, to show that the removed ones are
    // overwritten with 0: removing one leaves "ab" and a 0.
    EXPECT_EQ(std::string(sb.GetText(), 3), std::string(c.expected).append(3 - sb.Length(), '\0'));
  }
}

TEST(StringBufferRemoveChar, ClosesTheGapsInTheCountedContent) {
  struct Case {
    std::string text;
    char c;
    std::string expected;
  };
  // The whole counted content is searched, so even 0 can be removed: a, 0, b, 0 becomes "ab" with
  // length 2.
  const Case cases[] = {
      {"a,b,,c", ',', "abc"},
      {"xxx", 'x', ""},
      {"", 'x', ""},
      {"abc", 'z', "abc"},
      {std::string("a\0b\0", 4), '\0', "ab"},
  };
  for (const Case& c : cases) {
    StringBuffer* sb = BufferOf(c.text);
    sb->RemoveChar(c.c);
    EXPECT_EQ(Content(*sb), c.expected) << c.text;
    EXPECT_EQ(sb->GetText()[sb->Length()], 0);
    delete sb;
  }
}

TEST(StringBufferCompare, EqualsAndEqualsIgnoreCase) {
  struct Case {
    const char* buffer;
    const char* text;
    bool equalIgnoringCase;
  };
  // A null text equals an empty buffer. Only the letters A to Z are folded: "[" and "{", "@" and
  // "`", and the bytes C4 and E4 also differ by just 0x20, yet have to stay unequal.
  const Case cases[] = {
      {"", nullptr, true},       {"a", nullptr, false},   {"", "", true},
      {"Hello", "hELLO", true},  {"Hello", "Hell", false}, {"Hell", "Hello", false},
      {"[@", "{`", false},       {"\xC4", "\xE4", false},  {"a1-Z", "A1-z", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringBuffer(c.buffer).EqualsIgnoreCase(c.text), c.equalIgnoringCase)
        << c.buffer << " / " << (c.text ? c.text : "null");
  }

  StringBuffer ab("ab");
  std::unique_ptr<StringBuffer> abZero(BufferOf(std::string("ab\0", 3)));
  std::unique_ptr<StringBuffer> abZeroX(BufferOf(std::string("ab\0x", 4)));
  std::unique_ptr<StringBuffer> abZeroY(BufferOf(std::string("ab\0y", 4)));
  EXPECT_TRUE(ab.Equals(StringBuffer("ab")));
  EXPECT_FALSE(ab.Equals(StringBuffer("aB")));
  // Equals needs equal lengths, here 2 against 3, and then compares up to the first 0. That is why
  // the two buffers below, which differ only behind their 0, count as equal.
  EXPECT_FALSE(ab.Equals(*abZero));
  EXPECT_TRUE(abZeroX->Equals(*abZeroY));
}

TEST(StringBufferLastChar, IsTheLastCountedByte) {
  EXPECT_EQ(StringBuffer().LastChar(), 0);
  EXPECT_EQ(StringBuffer("xyz").LastChar(), 'z');
}

TEST(StringBufferBlocks, ShrinkFitsTheContent) {
  StringBuffer sb;
  sb.AppendBytes("a\0b", 3);
  sb.Shrink();
  // Three counted bytes, the embedded 0 among them, and the terminator.
  EXPECT_EQ(sb.Capacity(), 4);
  EXPECT_EQ(Content(sb), std::string("a\0b", 3));

  StringBuffer tight(uint32_t{7});
  tight.Append("abc");
  tight.Shrink();
  // Three spare bytes are left alone, so Shrink does not promise a capacity of length + 1.
  EXPECT_EQ(tight.Capacity(), 7);
}

TEST(StringBufferBlocks, DetachHandsOverTheBlock) {
  StringBuffer sb;
  sb.Append(std::string(250, 'x').c_str());
  uint32_t length = 0;
  char* block = sb.Detach(&length);
  EXPECT_EQ(length, 250u);
  EXPECT_EQ(std::string(block), std::string(250, 'x'));
  // The detached block belongs to the caller and goes back through QvFree.
  QvFree(block);

  EXPECT_EQ(Content(sb), "");
  // The emptied buffer stays usable with a fresh block of the current increment, which the append
  // of 250 bytes had set to 225.
  EXPECT_EQ(sb.Capacity(), 225);
  sb.Append("again");
  block = sb.Detach();
  EXPECT_STREQ(block, "again");
  QvFree(block);
}

TEST(StringBufferBlocks, TakeOwnershipAdoptsTheBlockAndTerminatesIt) {
  std::unique_ptr<StringBuffer> sb(StringBuffer::NewGivingUp(16));
  sb->Append("old");
  char* block = static_cast<char*>(QvAlloc(8));
  std::memcpy(block, "a\0bcdefg", 8);
  // The arguments are block, length and capacity. The terminator is written at index 3, over the
  // "d", so the length has to be smaller than the capacity. The block comes from QvAlloc because
  // the buffer now owns it.
  sb->TakeOwnership(block, 3, 8);
  EXPECT_EQ(sb->GetText(), block);
  EXPECT_EQ(Content(*sb), std::string("a\0b", 3));
  EXPECT_EQ(block[3], 0);
  EXPECT_EQ(sb->Capacity(), 8);
  EXPECT_EQ(sb->GrowthIncrement(), 16);
  sb->Append("xyz");  // grows out of the adopted block
  EXPECT_EQ(Content(*sb), std::string("a\0bxyz", 6));
  // The give-up setting stayed with the buffer.
  qvtest::HooksScope hooks;
  hooks.LimitBlocks(1024);
  // 2,000 bytes cannot fit under the limit of 1,024, so the append is dropped as a whole and the
  // six bytes before it remain.
  sb->Append(std::string(2000, 'z').c_str());
  EXPECT_TRUE(sb->HasGivenUp());
  EXPECT_EQ(Content(*sb), std::string("a\0bxyz", 6));
}

TEST(StringBufferSplit, CutsAtEverySeparator) {
  struct Case {
    std::string text;
    const char* separators;  // one byte for Split, a set for SplitAny
    bool any;
    std::vector<std::string> pieces;
  };
  // Each separator ends a piece, so n separators give n + 1 pieces, empty ones included; an empty
  // text gives none at all. With the set "\r\n" a CR LF pair counts as two separators and leaves
  // an empty piece between them. Text behind a 0 is not split.
  const Case cases[] = {
      {"a,,b", ",", false, {"a", "", "b"}},
      {"", ",", false, {}},
      {",", ",", false, {"", ""}},
      {"a,b,", ",", false, {"a", "b", ""}},
      {"abc", ",", false, {"abc"}},
      {std::string("a,b\0,c", 6), ",", false, {"a", "b"}},
      {"l1\r\nl2\nl3", "\r\n", true, {"l1", "", "l2", "l3"}},
      {"a\r", "\r\n", true, {"a", ""}},
      {"abc", "", true, {"abc"}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<StringBuffer> sb(BufferOf(c.text));
    ExtPtrArray out;
    if (c.any) {
      sb->SplitAny(out, c.separators);
    } else {
      sb->Split(out, c.separators[0]);
    }
    std::vector<std::string> pieces;
    for (int32_t i = 0; i < out.Count(); ++i) pieces.push_back(Content(*static_cast<StringBuffer*>(out.GetAt(i))));
    EXPECT_EQ(pieces, c.pieces) << '"' << c.text << '"';
    // The pieces are new buffers that belong to the receiver of the array, and Clear would leave
    // them allocated.
    out.DeleteAll();
  }
}

TEST(StringBufferSplit, StoredPiecesAreShrunk) {
  StringBuffer sb("ab,c");
  ExtPtrArray out;
  sb.Split(out, ',');
  ASSERT_EQ(out.Count(), 2);
  // Each piece takes its length and the terminator: 2 + 1 here and 1 + 1 below.
  EXPECT_EQ(static_cast<StringBuffer*>(out.GetAt(0))->Capacity(), 3);
  EXPECT_EQ(static_cast<StringBuffer*>(out.GetAt(1))->Capacity(), 2);
  out.DeleteAll();

  // SplitAny leaves its last piece as it grew.
  sb.SplitAny(out, ",");
  EXPECT_EQ(static_cast<StringBuffer*>(out.GetAt(0))->Capacity(), 3);
  EXPECT_EQ(static_cast<StringBuffer*>(out.GetAt(1))->Capacity(), 200);
  out.DeleteAll();
}

TEST(StringBufferFormatInt, GivesTheDecimalForm) {
  struct Case {
    int32_t value;
    const char* text;
  };
  const Case cases[] = {{0, "0"}, {-1, "-1"}, {42, "42"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(FormatInt(c.value), c.text);
    StringBuffer sb("n=");
    sb.AppendInt(c.value);
    EXPECT_EQ(Content(sb), std::string("n=") + c.text);
  }
  // Each result is its own text.
  IntText one = FormatInt(1);
  IntText two = FormatInt(2);
  EXPECT_STREQ(one, "1");
  EXPECT_STREQ(two, "2");
}

// The system's text for a code, trimmed as a buffer would trim it.
std::string TrimmedSystemText(uint32_t code) {
  std::string text;
  EXPECT_TRUE(qv::os::SystemMessageText(code, text));
  const char* space = " \t\r\n";
  // The end is cut first. If the text is all whitespace, find_last_not_of gives npos, npos + 1
  // wraps to 0 and everything is erased; the next line then works on an empty string without harm.
  text.erase(text.find_last_not_of(space) + 1);
  text.erase(0, text.find_first_not_of(space));
  return text;
}

TEST(StringBufferErrorText, CodeWithoutMessageChangesNothing) {
  StringBuffer sb(" keep ");
  // With no message to add, even the trimming is skipped, so the outer spaces stay.
  sb.AppendErrorText(12345);
  EXPECT_EQ(Content(sb), " keep ");
}

TEST(StringBufferErrorText, KnownCodeIsAppendedAndTheWholeBufferTrimmed) {
  // The wording depends on the system and its language, so the expected text is asked from the
  // system instead of being written out.
  const std::string expected = "error: " + TrimmedSystemText(2);
  // Makes sure that there is a message at all; without one the comparison would say nothing about
  // appending.
  ASSERT_GT(expected.size(), std::string("error: ").size());
  StringBuffer sb("  error: ");
  sb.AppendErrorText(2);
  EXPECT_EQ(Content(sb), expected);

  StringBuffer last("  error: ");
  // Set directly before the call that reads it, because other system calls in between could change
  // the thread's last error.
  qv::os::SetLastError(2);
  last.AppendLastError();
  EXPECT_EQ(Content(last), expected);
}

TEST(StringBufferDeathTest, UseAfterDestructionStopsTheProcess) {
  // Storage on the stack stays readable after the destructor has run, so the stop comes from the
  // buffer's own check and not from freed memory.
  alignas(StringBuffer) unsigned char storage[sizeof(StringBuffer)];
  StringBuffer* sb = new (storage) StringBuffer("text");
  sb->~StringBuffer();
  EXPECT_DEATH(sb->Append("more"), qvtest::kDeadObjectMessage);
  EXPECT_DEATH((void)sb->Length(), qvtest::kDeadObjectMessage);
}

// A buffer that gives up keeps its text when a growth cannot be had: the
// operation that needed the block changes nothing (a ReplaceAll gives the
// whole text back, not the part built so far), and later growths change
// nothing either. The block hook makes the memory at hand 1 KiB.
TEST(StringBufferGiveUp, AGrowthThatCannotBeHadLeavesTheText) {
  qvtest::HooksScope hooks;
  // Sized to pass the limit during the conversion: 600 line ends become 1,200 bytes in ToCrlf and
  // 2,400 in the ReplaceAll case, both over 1,024.
  const std::string lines(600, '\n');
  const std::string longText(2000, 'z');
  const struct {
    const char* name;
    std::string text;
    std::function<void(StringBuffer&)> grow;
  } cases[] = {
      {"Append", "a", [&](StringBuffer& b) { b.Append(longText.c_str()); }},
      {"AppendBytes", "a", [&](StringBuffer& b) { b.AppendBytes(longText.data(), 2000); }},
      {"Prepend", "a", [&](StringBuffer& b) { b.Prepend(longText.c_str()); }},
      {"Reserve", "a", [](StringBuffer& b) { b.Reserve(4000); }},
      {"Reallocate", "a", [](StringBuffer& b) { b.Reallocate(4000); }},
      {"ReplaceAll part way", lines, [](StringBuffer& b) { b.ReplaceAll("\n", "\r\n\r\n"); }},
      {"ToCrlf", lines, [](StringBuffer& b) { b.ToCrlf(); }},
      {"EscapeHtml", std::string(600, '<'), [](StringBuffer& b) { b.EscapeHtml(); }},
  };
  for (const auto& c : cases) {
    StringBuffer buffer;
    buffer.SetGivesUpBeyondLimit();
    buffer.Append(c.text.c_str());
    // Set after the starting text is in place, so it is the tested operation that meets the limit.
    hooks.LimitBlocks(1024);
    c.grow(buffer);
    const bool givenUp = buffer.HasGivenUp();
    // The short text would fit the spare room in the cases that start from "a", so it is the
    // lasting given-up state that drops it. The append after the limit is lifted shows that
    // returning memory does not end that state.
    buffer.Append("more");
    hooks.UnlimitBlocks();
    buffer.Append("after");
    EXPECT_TRUE(givenUp) << c.name;
    EXPECT_EQ(std::string(buffer.GetText(), buffer.Length()), c.text) << c.name;
  }
}

TEST(StringBufferGiveUp, MadeWithRoomOrNotAtAllAndBackToTheDefault) {
  qvtest::HooksScope hooks;
  hooks.LimitBlocks(1024);
  // Failure to get the first block is reported as null, so callers have to test the result before
  // using it.
  EXPECT_EQ(StringBuffer::NewGivingUp(2000), nullptr);
  const std::unique_ptr<StringBuffer> made(StringBuffer::NewGivingUp(1000));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Capacity(), 1000);
  EXPECT_EQ(made->GrowthIncrement(), 1000);
  EXPECT_FALSE(made->TryReallocate(2000));
  EXPECT_FALSE(made->HasGivenUp()) << "TryReallocate answers, it does not give up";
  EXPECT_EQ(made->Claim(2000), nullptr) << "a claim beyond the memory is refused";
  hooks.UnlimitBlocks();
  made->GiveUp();
  EXPECT_TRUE(made->HasGivenUp());
  // Switching the setting off also clears the given-up state, so the buffer accepts text again.
  made->SetGivesUpBeyondLimit(false);
  EXPECT_FALSE(made->HasGivenUp());
  made->Append("again");
  EXPECT_STREQ(made->GetText(), "again");
  // The statement runs in a child process, so the block limit it sets does not carry over to this
  // one. The 300 bytes exceed the first block of 200, and a plain buffer stops when the larger one
  // is refused.
  EXPECT_DEATH(
      {
        StringBuffer plain;
        BlockLimitTestHook().active = true;
        BlockLimitTestHook().largest = 16;
        plain.Append(std::string(300, 'p').c_str());
      },
      "out of memory");
  EXPECT_DEATH(
      {
        StringBuffer plain;
        plain.GiveUp();
      },
      "size exceeds");
}

}  // namespace
