#include "core/ExtPtrArray.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/Memory.h"

namespace {

constexpr int32_t kFirstCapacity = 5;
constexpr int32_t kMaxGrowthStep = 100000;

using Slot = QuorvelObject*;

// Hoare partition around the middle element of a[lo..hi] after ordering the
// first, middle and last elements (median of three), so sorted and reversed
// input stay fast and runs of equal elements split evenly. Returns j such
// that a[lo..j] <= pivot <= a[j+1..hi], with lo <= j < hi.
int32_t Partition(Slot* a, int32_t lo, int32_t hi, ExtPtrArray::SlotCompare compare) {
  int32_t mid = lo + (hi - lo) / 2;
  if (compare(&a[mid], &a[lo]) < 0) std::swap(a[mid], a[lo]);
  if (compare(&a[hi], &a[lo]) < 0) std::swap(a[hi], a[lo]);
  if (compare(&a[hi], &a[mid]) < 0) std::swap(a[hi], a[mid]);
  Slot pivot = a[mid];
  int32_t i = lo - 1;
  int32_t j = hi + 1;
  for (;;) {
    do ++i; while (compare(&a[i], &pivot) < 0);
    do --j; while (compare(&a[j], &pivot) > 0);
    if (i >= j) return j;
    std::swap(a[i], a[j]);
  }
}

// Heapsort of a[lo..hi]: the fallback that keeps the worst case at
// O(n log n) when partitioning keeps going badly.
void HeapSort(Slot* a, int32_t lo, int32_t hi, ExtPtrArray::SlotCompare compare) {
  const auto less = [compare](const Slot& x, const Slot& y) { return compare(&x, &y) < 0; };
  std::make_heap(a + lo, a + hi + 1, less);
  std::sort_heap(a + lo, a + hi + 1, less);
}

// Recurses into the smaller part and loops over the larger one, so the
// stack depth stays logarithmic whatever the input. Median of three still
// has inputs that make every partition lopsided (and quicksort quadratic),
// so once `depthBudget` partitions have been spent on one range it is
// finished with heapsort instead.
void QuickSort(Slot* a, int32_t lo, int32_t hi, ExtPtrArray::SlotCompare compare, int32_t depthBudget) {
  while (lo < hi) {
    if (depthBudget-- == 0) {
      HeapSort(a, lo, hi, compare);
      return;
    }
    int32_t j = Partition(a, lo, hi, compare);
    if (j - lo < hi - j) {
      QuickSort(a, lo, j, compare, depthBudget);
      lo = j + 1;
    } else {
      QuickSort(a, j + 1, hi, compare, depthBudget);
      hi = j;
    }
  }
}

// Twice the number of halvings that bring `count` down to one: balanced
// partitioning never runs out of it.
int32_t DepthBudget(int32_t count) {
  int32_t budget = 0;
  for (uint32_t n = static_cast<uint32_t>(count); n > 1; n >>= 1) budget += 2;
  return budget;
}

}  // namespace

ExtPtrArray::~ExtPtrArray() { QvFree(slots_); }

QuorvelObject* ExtPtrArray::GetAt(int32_t index) const {
  if (index < 0 || index >= count_) return nullptr;
  return slots_[front_ + index];
}

QuorvelObject* ExtPtrArray::LastItem() const { return GetAt(count_ - 1); }

int32_t ExtPtrArray::Append(QuorvelObject* element) {
  if (!AddSlot()) return 0;
  slots_[front_ + count_ - 1] = element;
  return count_;
}

bool ExtPtrArray::InsertAt(int32_t index, QuorvelObject* element) {
  if (index < 0) index = 0;
  if (index > count_) index = count_;
  if (index < count_ - index) {
    // Fewer elements before the index than after it: those move down, into
    // the room before the first element.
    if (!MayCountOneMore() || (front_ == 0 && !MakeRoomAtFront())) return false;
    ++count_;
    --front_;
    std::memmove(&slots_[front_], &slots_[front_ + 1], static_cast<size_t>(index) * sizeof(Slot));
  } else {
    if (!AddSlot()) return false;
    std::memmove(&slots_[front_ + index + 1], &slots_[front_ + index],
                 static_cast<size_t>(count_ - 1 - index) * sizeof(Slot));
  }
  slots_[front_ + index] = element;
  return true;
}

bool ExtPtrArray::SetAt(int32_t index, QuorvelObject* element) {
  if (index < 0) return true;
  const int32_t before = count_;
  while (count_ <= index) {
    if (!AddSlot()) {
      count_ = before;
      return false;
    }
  }
  slots_[front_ + index] = element;
  return true;
}

QuorvelObject* ExtPtrArray::RemoveAt(int32_t index) {
  if (index < 0 || index >= count_) return nullptr;
  Slot* first = &slots_[front_];
  Slot element = first[index];
  --count_;
  if (index < count_ - index) {
    // The elements before the index move up, and the first slot frees.
    std::memmove(&first[1], &first[0], static_cast<size_t>(index) * sizeof(Slot));
    first[0] = nullptr;
    ++front_;
  } else {
    std::memmove(&first[index], &first[index + 1], static_cast<size_t>(count_ - index) * sizeof(Slot));
    first[count_] = nullptr;
  }
  if (count_ == 0) front_ = 0;
  return element;
}

QuorvelObject* ExtPtrArray::Pop() { return RemoveAt(count_ - 1); }

void ExtPtrArray::Clear() {
  count_ = 0;
  front_ = 0;
}

void ExtPtrArray::DeleteAll() {
  for (int32_t i = 0; i < count_; ++i) {
    delete slots_[front_ + i];
    slots_[front_ + i] = nullptr;
  }
  Clear();
}

void ExtPtrArray::Sort(SlotCompare compare) {
  if (count_ > 1) QuickSort(slots_ + front_, 0, count_ - 1, compare, DepthBudget(count_));
}

bool ExtPtrArray::MayCountOneMore() {
  if (static_cast<uint64_t>(count_) + 1 <= kQvMaxBlock) return true;
  // A count beyond the 32-bit range stops an array that does not give up
  // instead of wrapping.
  if (!givesUp_) QvCheckedSize(static_cast<uint64_t>(count_) + 1);
  return false;
}

bool ExtPtrArray::AddSlot() {
  if (!slots_ && !MoveToBlock(kFirstCapacity, 0, 0)) return false;
  if (!MayCountOneMore()) return false;
  if (static_cast<int64_t>(front_) + count_ + 1 > capacity_ && !MakeRoomAtBack()) return false;
  ++count_;
  // Slots past the count may still hold elements from before a Clear.
  slots_[front_ + count_ - 1] = nullptr;
  return true;
}

bool ExtPtrArray::MakeRoomAtBack() {
  // When the room freed at the front is as large as what is held, the
  // elements slide down into it instead of the block growing, so a list
  // used as a queue stays in its block.
  const int32_t held = count_;
  if (front_ > 0 && front_ >= held) {
    std::memmove(&slots_[0], &slots_[front_], static_cast<size_t>(held) * sizeof(Slot));
    front_ = 0;
    return true;
  }
  int64_t capacity = static_cast<int64_t>(capacity_) + growthStep_;
  if (capacity < static_cast<int64_t>(front_) + count_ + 1) capacity = static_cast<int64_t>(front_) + count_ + 1;
  if (!MoveToBlock(capacity, front_, held)) return false;
  if (growthStep_ < kMaxGrowthStep) growthStep_ = capacity_ < kMaxGrowthStep ? capacity_ : kMaxGrowthStep;
  return true;
}

bool ExtPtrArray::MakeRoomAtFront() {
  // Room for as many elements as are held, so that a run of insertions at
  // the front moves the elements once per doubling: amortised O(1) each.
  const int32_t room = count_ > kFirstCapacity ? count_ : kFirstCapacity;
  const int64_t back = static_cast<int64_t>(capacity_) - front_ - count_;
  return MoveToBlock(static_cast<int64_t>(room) + count_ + back, room, count_);
}

bool ExtPtrArray::MoveToBlock(int64_t capacity, int32_t front, int32_t held) {
  const uint64_t bytes = static_cast<uint64_t>(capacity) * sizeof(Slot);
  Slot* slots = nullptr;
  if (givesUp_) {
    if (static_cast<uint64_t>(capacity) > kQvMaxBlock) return false;
    slots = static_cast<Slot*>(QvTryAllocZeroed(bytes));
    if (slots == nullptr) return false;
  } else {
    QvCheckedSize(static_cast<uint64_t>(capacity));
    slots = static_cast<Slot*>(QvAllocZeroed(bytes));
  }
  if (held > 0) std::memcpy(&slots[front], &slots_[front_], static_cast<size_t>(held) * sizeof(Slot));
  QvFree(slots_);
  slots_ = slots;
  capacity_ = static_cast<int32_t>(capacity);
  front_ = front;
  return true;
}
