/*
 * Checks the log's single record type: the fields each factory fills in, its private copies of the
 * texts, its time stamp, and the guard that ends the process when a destroyed record is used. The
 * factories return raw pointers that the caller owns, so the tests wrap them in unique_ptr.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <tuple>

#include "log/LogEntry.h"
#include "support/TestSupport.h"

namespace {

// Keeps a null pointer apart from an empty string, and lets both be compared as strings.
std::string TextOf(const char* text) { return text ? text : "(absent)"; }

TEST(LogEntry, EachKindCarriesItsFields) {
  struct Case {
    const char* name;
    LogEntry* entry;
    char kind, level;
    const char* text;
    const char* keyword;
    bool continuation, capture;
  };
  // A null message or value is stored as "", while a context end has no text at all. Kinds other
  // than messages carry the level '0'.
  const Case cases[] = {
      {"error line", LogEntry::Message('E', "oops", false), 'M', 'E', "oops", nullptr, false,
       false},
      {"continued line", LogEntry::Message('I', "  more", true), 'M', 'I', "  more", nullptr, true,
       false},
      {"null message", LogEntry::Message('D', nullptr, false), 'M', 'D', "", nullptr, false, false},
      {"context", LogEntry::ContextStart("Ctx", true), 'C', '0', "Ctx", nullptr, false, true},
      {"context end", LogEntry::ContextEnd(), 'E', '0', nullptr, nullptr, false, false},
      {"data", LogEntry::Data("key", "value"), 'D', '0', "value", "key", false, false},
      {"null value", LogEntry::Data("key", nullptr), 'D', '0', "", "key", false, false},
  };
  for (const Case& c : cases) {
    // Takes over the record that the table created, so each is freed after its checks.
    std::unique_ptr<LogEntry> entry(c.entry);
    EXPECT_EQ(entry->Kind(), c.kind) << c.name;
    EXPECT_EQ(entry->Level(), c.level) << c.name;
    EXPECT_EQ(TextOf(entry->Text()), TextOf(c.text)) << c.name;
    EXPECT_EQ(TextOf(entry->Keyword()), TextOf(c.keyword)) << c.name;
    EXPECT_EQ(entry->IsContinuation(), c.continuation) << c.name;
    EXPECT_EQ(entry->Capture(), c.capture) << c.name;
  }
}

TEST(LogEntry, KeepsItsOwnCopiesOfTheTexts) {
  char keyword[] = "key";
  char value[] = "value";
  std::unique_ptr<LogEntry> entry(LogEntry::Data(keyword, value));
  // The new texts have the same length as the old ones, so they fit the arrays.
  std::strcpy(keyword, "KEY");
  std::strcpy(value, "VALUE");
  EXPECT_STREQ(entry->Keyword(), "key");
  EXPECT_STREQ(entry->Text(), "value");
}

// Fields run from the largest unit to the smallest, so tuple comparison follows time. The day of
// the week is left out because it wraps around.
auto Ordered(const qv::os::LocalTime& t) {
  return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
}

TEST(LogEntry, IsStampedWithTheLocalTimeOfItsCreation) {
  const qv::os::LocalTime before = qv::os::LocalTimeNow();
  std::unique_ptr<LogEntry> entry(LogEntry::Message('I', "now", false));
  const qv::os::LocalTime after = qv::os::LocalTimeNow();
  // Not strictly less, because all three times can fall within the same millisecond.
  EXPECT_LE(Ordered(before), Ordered(entry->Time()));
  EXPECT_LE(Ordered(entry->Time()), Ordered(after));
  EXPECT_EQ(entry->Time().dayOfWeek, after.dayOfWeek);
}

TEST(LogEntryDeathTest, ADestroyedRecordStopsTheProcess) {
  // Storage that outlives the record, so reading it afterwards reads a dead
  // record rather than freed memory.
  alignas(LogEntry) unsigned char storage[sizeof(LogEntry)];
  // Placement new lets the destructor run without releasing the storage. Each death check runs its
  // statement in a child process, so this process goes on to the next one.
  LogEntry* dead = new (storage) LogEntry('M', 'E', "gone", nullptr, false, false);
  dead->~LogEntry();
  EXPECT_DEATH((void)dead->Kind(), qvtest::kDeadObjectMessage);
  EXPECT_DEATH((void)dead->Text(), qvtest::kDeadObjectMessage);
  // Qualified, so the call reaches this class's destructor and not the
  // base class's that the destroyed record's vtable now leads to.
  EXPECT_DEATH(dead->LogEntry::~LogEntry(), qvtest::kDeadObjectMessage);
}

}  // namespace
