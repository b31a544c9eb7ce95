/*
 * Checks ExtPtrArray, a growable array of object pointers, through its growth steps, index rules,
 * behaviour when memory runs out, ownership and sorting. Small cases use Marker objects and
 * compare the whole array as a string of letters, while longer runs are checked against std::deque
 * and std::sort. Elements removed, cleared or left in a destroyed array stay alive; DeleteAll is
 * the call that destroys them, which the live counter of TrackedObject makes visible. The last
 * part feeds the sort an input that is built during the comparisons to force quadratic behaviour,
 * and limits the number of comparisons.
 */
#include "core/ExtPtrArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "TrackedObject.h"
#include "support/HooksScope.h"
#include "support/TestSupport.h"

namespace {

// An element with a name to print. The tests keep these on the stack or in containers, so an array
// that deleted its elements on destruction would crash them.
struct Marker : QuorvelObject {
  explicit Marker(char name) : name(name) {}
  char name;
};

// The array's elements as one letter each ('.' for a null slot).
std::string Names(const ExtPtrArray& array) {
  std::string names;
  for (int32_t i = 0; i < array.Count(); ++i) {
    auto* marker = static_cast<Marker*>(array.GetAt(i));
    names += marker ? marker->name : '.';
  }
  return names;
}

// Starts each test with A, B and C in a block of five slots, so up to two more elements fit
// without a growth.
class ExtPtrArrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (Marker& m : markers_) array_.Append(&m);
  }

  Marker markers_[3] = {Marker('A'), Marker('B'), Marker('C')};
  Marker x_{'X'};
  ExtPtrArray array_;
};

TEST(ExtPtrArrayGrowth, CapacityDoublesFromFive) {
  struct Step {
    int32_t count;
    int32_t capacity;
  };
  // A full block doubles on the next element, so the steps straddle each limit: 5 still fits, 6
  // gives 10, 11 gives 20, 21 gives 40 and 41 gives 80. An array without elements has no block
  // yet.
  const Step steps[] = {{1, 5}, {5, 5}, {6, 10}, {10, 10}, {11, 20}, {20, 20}, {21, 40}, {41, 80}};
  ExtPtrArray array;
  EXPECT_EQ(array.Count(), 0);
  EXPECT_EQ(array.Capacity(), 0);
  for (const Step& step : steps) {
    while (array.Count() < step.count) array.Append(nullptr);
    EXPECT_EQ(array.Capacity(), step.capacity) << "count " << step.count;
  }
}

TEST(ExtPtrArrayGrowth, StepStopsAtOneHundredThousand) {
  // 5, 10, ... 81920, 163840; the step after that is capped at 100,000.
  ExtPtrArray array;
  while (array.Count() < 163841) array.Append(nullptr);
  // 163,840 + 100,000, where doubling would have given 327,680.
  EXPECT_EQ(array.Capacity(), 263840);
  while (array.Count() < 263841) array.Append(nullptr);
  EXPECT_EQ(array.Capacity(), 363840);
}

TEST(ExtPtrArrayGivingUp, GrowthThatCannotBeHadFailsAndLeavesTheArray) {
  // Five elements fill the first block; the memory at hand holds no larger
  // one, so every way of adding a slot needs a block that cannot be had.
  Marker markers[5] = {Marker('A'), Marker('B'), Marker('C'), Marker('D'), Marker('E')};
  Marker x('X');
  const struct Case {
    const char* name;
    // Reduces the different return values to success or failure: Append gives the new count, so 0
    // means that nothing was added.
    std::function<bool(ExtPtrArray&)> add;
  } cases[] = {
      {"Append", [&x](ExtPtrArray& a) { return a.Append(&x) != 0; }},
      {"InsertAt near the front (room made before the first)", [&x](ExtPtrArray& a) { return a.InsertAt(1, &x); }},
      {"InsertAt near the back", [&x](ExtPtrArray& a) { return a.InsertAt(4, &x); }},
      {"SetAt beyond the end", [&x](ExtPtrArray& a) { return a.SetAt(7, &x); }},
  };
  for (const Case& c : cases) {
    qvtest::HooksScope hooks;
    ExtPtrArray array;
    array.SetGivesUp();
    for (Marker& m : markers) array.Append(&m);
    // Set after the five appends and equal to the block they fill, so the present block is allowed
    // and any larger one is refused. Using the pointer size keeps this true for 32-bit and 64-bit
    // builds.
    hooks.LimitBlocks(5 * sizeof(QuorvelObject*));
    EXPECT_FALSE(c.add(array)) << c.name;
    EXPECT_EQ(Names(array), "ABCDE") << c.name;
    EXPECT_EQ(array.Capacity(), 5) << c.name;
    hooks.UnlimitBlocks();
    // A refused growth leaves no lasting state in the array: the same call on the same array works
    // as soon as the memory is there.
    EXPECT_TRUE(c.add(array)) << c.name << " once the memory is there";
  }
}

TEST(ExtPtrArrayGivingUp, AnArrayNotSetToGiveUpIsNotLimited) {
  // The library's own lists take their blocks from the stopping allocator,
  // which the hook of the memory at hand does not limit.
  qvtest::HooksScope hooks;
  hooks.LimitBlocks(0);
  ExtPtrArray array;
  // The first append takes a block and the sixth needs a larger one, so both the first allocation
  // and a growth run under a limit of 0.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(array.Append(nullptr), i + 1);
}

TEST_F(ExtPtrArrayTest, AppendReturnsTheNewCount) {
  EXPECT_EQ(array_.Append(&x_), 4);
  EXPECT_EQ(array_.LastItem(), &x_);
}

TEST_F(ExtPtrArrayTest, GetAtOutOfRangeIsNull) {
  EXPECT_EQ(array_.GetAt(-1), nullptr);
  EXPECT_EQ(array_.GetAt(3), nullptr);
  EXPECT_EQ(array_.GetAt(2), &markers_[2]);
  EXPECT_EQ(ExtPtrArray().LastItem(), nullptr);
}

// A negative index inserts at the front and one past the end appends. No null slots are made,
// unlike SetAt beyond the end.
TEST_F(ExtPtrArrayTest, InsertAtClampsTheIndex) {
  struct Case {
    int32_t index;
    const char* expected;
  };
  const Case cases[] = {{-3, "XABC"}, {0, "XABC"}, {1, "AXBC"}, {2, "ABXC"}, {3, "ABCX"}, {3 + 7, "ABCX"}};
  for (const Case& c : cases) {
    ExtPtrArray array;
    for (Marker& m : markers_) array.Append(&m);
    array.InsertAt(c.index, &x_);
    EXPECT_EQ(Names(array), c.expected) << "index " << c.index;
  }
}

// Setting index 5 of three elements makes the count 6 and fills slots 3 and 4 with null. A
// negative index is ignored.
TEST_F(ExtPtrArrayTest, SetAtOverwritesWithinAndGrowsBeyond) {
  array_.SetAt(1, &x_);
  EXPECT_EQ(Names(array_), "AXC");
  array_.SetAt(5, &x_);
  EXPECT_EQ(Names(array_), "AXC..X");
  array_.SetAt(-1, &x_);
  EXPECT_EQ(Names(array_), "AXC..X");
}

TEST(ExtPtrArraySetAt, OnEmptyArrayPadsWithNulls) {
  Marker p('P');
  ExtPtrArray array;
  array.SetAt(4, &p);
  EXPECT_EQ(Names(array), "....P");
}

TEST_F(ExtPtrArrayTest, SlotsReusedAfterClearStartNull) {
  // Clear keeps the slot array with its old pointers; growing again must not
  // bring them back.
  array_.Clear();
  // Slots 0 and 1 still hold the old pointers to A and B, and have to be set to null as the count
  // jumps from 0 to 3.
  array_.SetAt(2, &x_);
  EXPECT_EQ(Names(array_), "..X");
  array_.Clear();
  array_.InsertAt(0, nullptr);
  array_.Append(nullptr);
  EXPECT_EQ(Names(array_), "..");
}

// The removed pointer goes back to the caller and the element is not destroyed. An index outside
// the array, or a Pop on an empty one, gives null and changes nothing.
TEST_F(ExtPtrArrayTest, RemoveAtShiftsAndHandsBack) {
  EXPECT_EQ(array_.RemoveAt(3), nullptr);
  EXPECT_EQ(array_.RemoveAt(-1), nullptr);
  EXPECT_EQ(Names(array_), "ABC");
  EXPECT_EQ(array_.RemoveAt(1), &markers_[1]);
  EXPECT_EQ(Names(array_), "AC");
  EXPECT_EQ(array_.Pop(), &markers_[2]);
  EXPECT_EQ(array_.Pop(), &markers_[0]);
  EXPECT_EQ(array_.Pop(), nullptr);
  EXPECT_EQ(array_.Count(), 0);
}

// Insertions and removals at every position, at both ends most of all, in
// runs that cross the block's growth and the moves into and out of the
// room before the first element, against std::deque.
TEST(ExtPtrArrayBothEnds, AgreesWithADequeOnMixedInsertionsAndRemovals) {
  std::deque<Marker> markers;
  // A deque keeps the addresses of its elements when it grows at the end, so pointers to them stay
  // valid.
  for (int i = 0; i < 64; ++i) markers.emplace_back(static_cast<char>('0' + i));
  for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
    // Fixed seeds, with a generator whose sequence the standard defines, make a failure repeatable
    // from the seed and step it prints.
    std::mt19937 random(seed);
    ExtPtrArray array;
    std::deque<QuorvelObject*> expected;
    for (int step = 0; step < 20000; ++step) {
      const auto count = static_cast<int32_t>(expected.size());
      QuorvelObject* element = &markers[random() % markers.size()];
      // Phases that mostly grow, then mostly shrink, so both directions run long.
      const bool growing = (step / 2500) % 2 == 0;
      // While growing, choices 0 to 6 insert and 7 to 9 remove, a gain of about 1,000 elements in
      // 2,500 steps. While shrinking, only 0 and 1 insert, so the array tends to run empty, and a
      // removal drawn then does nothing.
      const uint32_t choice = random() % 10;
      if (choice < (growing ? 3u : 1u)) {
        array.InsertAt(0, element);
        expected.push_front(element);
      } else if (choice < (growing ? 6u : 2u)) {
        array.Append(element);
        expected.push_back(element);
      } else if (choice == 6 && growing) {
        // The range includes count itself, so insertion at the very end is covered; the removal
        // below stops at count - 1.
        const int32_t at = static_cast<int32_t>(random() % static_cast<uint32_t>(count + 1));
        array.InsertAt(at, element);
        expected.insert(expected.begin() + at, element);
      } else if (count > 0 && choice < 8) {
        EXPECT_EQ(array.RemoveAt(0), expected.front());
        expected.pop_front();
      } else if (count > 0 && choice == 8) {
        EXPECT_EQ(array.Pop(), expected.back());
        expected.pop_back();
      } else if (count > 0) {
        const int32_t at = static_cast<int32_t>(random() % static_cast<uint32_t>(count));
        EXPECT_EQ(array.RemoveAt(at), expected[static_cast<size_t>(at)]);
        expected.erase(expected.begin() + at);
      }
      ASSERT_EQ(array.Count(), static_cast<int32_t>(expected.size())) << "seed " << seed << " step " << step;
      // Comparing every slot takes linear time, so it is done at every 97th step. Counts and
      // removed elements are compared as they occur.
      if (step % 97 == 0) {
        for (int32_t i = 0; i < array.Count(); ++i) {
          ASSERT_EQ(array.GetAt(i), expected[static_cast<size_t>(i)]) << "seed " << seed << " step " << step;
        }
      }
    }
    EXPECT_EQ(array.GetAt(-1), nullptr);
    EXPECT_EQ(array.GetAt(array.Count()), nullptr);
  }
}

TEST(ExtPtrArrayBothEnds, SortAndDeleteAllSeeOnlyTheElements) {
  int live = 0;
  ExtPtrArray array;
  for (int i = 0; i < 12; ++i) array.InsertAt(0, new TrackedObject(&live));
  // Five removals at the front leave 7 elements behind freed slots. Sort and DeleteAll have to
  // begin at the first element, not at the start of the block, or they would touch pointers
  // already deleted here.
  for (int i = 0; i < 5; ++i) delete array.RemoveAt(0);
  EXPECT_EQ(live, 7);
  array.Sort([](QuorvelObject* const* a, QuorvelObject* const* b) { return (*a < *b) ? -1 : (*a > *b) ? 1 : 0; });
  for (int32_t i = 1; i < array.Count(); ++i) EXPECT_LT(array.GetAt(i - 1), array.GetAt(i));
  array.DeleteAll();
  EXPECT_EQ(live, 0);
  EXPECT_EQ(array.Count(), 0);
}

// A list used as a queue (append at the back, remove at the front) slides
// its elements down into the freed room rather than growing for ever.
TEST(ExtPtrArrayBothEnds, AQueueStaysInItsBlock) {
  Marker marker('q');
  ExtPtrArray array;
  for (int i = 0; i < 10; ++i) array.Append(&marker);
  for (int i = 0; i < 100000; ++i) {
    array.Append(&marker);
    ASSERT_EQ(array.RemoveAt(0), &marker);
  }
  // The count swings between 10 and 11, and the 11th element doubles the block from 10 to 20 once.
  // After that the freed front slots have to be reused.
  EXPECT_EQ(array.Count(), 10);
  EXPECT_LE(array.Capacity(), 20);
}

TEST(ExtPtrArrayOwnership, ClearKeepsElementsAndDeleteAllDestroysThem) {
  int live = 0;
  TrackedObject kept(&live);
  {
    ExtPtrArray array;
    array.Append(&kept);
    array.Clear();
    EXPECT_EQ(array.Count(), 0);
    EXPECT_EQ(array.Capacity(), 5);
  }
  EXPECT_EQ(live, 1);

  ExtPtrArray array;
  array.Append(new TrackedObject(&live));
  array.Append(nullptr);
  array.Append(new TrackedObject(&live));
  // The object on the stack plus the two on the heap; the null between them is skipped by
  // DeleteAll.
  EXPECT_EQ(live, 3);
  array.DeleteAll();
  EXPECT_EQ(live, 1);
  EXPECT_EQ(array.Count(), 0);
}

// The sort passes the addresses of two slots, hence the double indirection. Subtracting two
// comparisons gives -1, 0 or 1 without the overflow that x - y would have for values far apart.
int CompareInts(QuorvelObject* const* a, QuorvelObject* const* b) {
  int32_t x = static_cast<QuorvelInt*>(*a)->Value();
  int32_t y = static_cast<QuorvelInt*>(*b)->Value();
  return (x > y) - (x < y);
}

TEST(ExtPtrArraySort, SortsEveryShapeOfInput) {
  struct Case {
    const char* name;
    std::function<std::vector<int32_t>()> values;
  };
  // Bytes give at most 256 different values, so 5,000 of them are bound to repeat.
  auto random = [](size_t n) {
    std::vector<uint8_t> bytes = qvtest::RandomBytes(7, n);
    return std::vector<int32_t>(bytes.begin(), bytes.end());
  };
  // Only the sign of step counts: for n = 3 the results are 0, 1, 2 and 3, 2, 1.
  auto ramp = [](int32_t n, int32_t step) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < n; ++i) v.push_back(step > 0 ? i : n - i);
    return v;
  };
  const Case cases[] = {
      {"empty", [] { return std::vector<int32_t>{}; }},
      {"one", [] { return std::vector<int32_t>{5}; }},
      {"two reversed", [] { return std::vector<int32_t>{2, 1}; }},
      {"three", [] { return std::vector<int32_t>{2, 3, 1}; }},
      {"random with repeats", [&] { return random(5000); }},
      {"all equal", [] { return std::vector<int32_t>(3000, 4); }},
      {"ascending", [&] { return ramp(3000, 1); }},
      {"descending", [&] { return ramp(3000, -1); }},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> values = c.values();
    ExtPtrArray array;
    for (int32_t v : values) array.Append(new QuorvelInt(v));
    array.Sort(CompareInts);
    std::sort(values.begin(), values.end());
    std::vector<int32_t> sorted;
    for (int32_t i = 0; i < array.Count(); ++i) sorted.push_back(static_cast<QuorvelInt*>(array.GetAt(i))->Value());
    EXPECT_EQ(sorted, values) << c.name;
    array.DeleteAll();
  }
}

// McIlroy's adversary ("A killer adversary for quicksort"): it decides the
// order of the elements only as the sort compares them, always so that the
// pivot candidate is as small as possible, which drives any quicksort to
// n^2 / 4 comparisons. Elements are QuorvelInts holding their own index.
class Adversary {
 public:
  // The value n marks an element whose order is still open ("gas"). Frozen elements get 0 to n -
  // 1, so an open one compares greater than every frozen one.
  explicit Adversary(int32_t n) : values_(static_cast<size_t>(n), n) {}

  static int Compare(QuorvelObject* const* a, QuorvelObject* const* b) {
    return active_->Judge(static_cast<QuorvelInt*>(*a)->Value(), static_cast<QuorvelInt*>(*b)->Value());
  }
  // Has to run before the sort: the comparator receives two slots and no context, so it finds its
  // adversary through the static pointer. One adversary can be active at a time.
  void Activate() { active_ = this; }
  uint64_t Comparisons() const { return comparisons_; }
  int32_t ValueOf(int32_t index) const { return values_[static_cast<size_t>(index)]; }

 private:
  bool IsGas(int32_t i) const { return values_[static_cast<size_t>(i)] == static_cast<int32_t>(values_.size()); }
  void Freeze(int32_t i) { values_[static_cast<size_t>(i)] = solid_++; }
  // Two open elements force a decision, and the one last seen as candidate is frozen at the next
  // lowest value. Comparing 0 with 1 first freezes 0 at value 0 and makes 1 the candidate;
  // comparing 1 with 2 then freezes 1 at value 1. Frozen values do not change, so earlier answers
  // stay true.
  int Judge(int32_t x, int32_t y) {
    ++comparisons_;
    if (IsGas(x) && IsGas(y)) Freeze(x == candidate_ ? x : y);
    if (IsGas(x)) {
      candidate_ = x;
    } else if (IsGas(y)) {
      candidate_ = y;
    }
    const int32_t vx = values_[static_cast<size_t>(x)], vy = values_[static_cast<size_t>(y)];
    return (vx > vy) - (vx < vy);
  }

  static inline Adversary* active_ = nullptr;
  std::vector<int32_t> values_;
  int32_t solid_ = 0;
  int32_t candidate_ = 0;
  uint64_t comparisons_ = 0;
};

// Median-of-three quicksort alone made about n^2 / 4 comparisons here
// (6 million for 5,000 elements); the heapsort fallback keeps it near n log n.
TEST(ExtPtrArraySort, QuadraticInputForQuicksortStaysWithinNLogN) {
  for (int32_t n : {100, 5000, 20000}) {
    Adversary adversary(n);
    adversary.Activate();
    ExtPtrArray array;
    for (int32_t i = 0; i < n; ++i) array.Append(new QuorvelInt(i));
    array.Sort(Adversary::Compare);
    // For 5,000 elements this allows about 491,500 comparisons, against some 6 million for the
    // quadratic case. At 100 elements the bound lies above n^2 / 4, so the larger sizes carry the
    // test.
    const double bound = 8.0 * n * std::log2(n);
    EXPECT_LT(static_cast<double>(adversary.Comparisons()), bound) << n << " elements";
    // Demands strictly rising values, which holds if at most one element is still open: two open
    // ones would both have the value n.
    for (int32_t i = 1; i < n; ++i) {
      ASSERT_LT(adversary.ValueOf(static_cast<QuorvelInt*>(array.GetAt(i - 1))->Value()),
                adversary.ValueOf(static_cast<QuorvelInt*>(array.GetAt(i))->Value()))
          << "out of order at " << i << " of " << n;
    }
    array.DeleteAll();
  }
}

}  // namespace
