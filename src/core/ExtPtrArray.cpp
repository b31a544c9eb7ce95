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
  return slots_[index];
}

QuorvelObject* ExtPtrArray::LastItem() const { return GetAt(count_ - 1); }

int32_t ExtPtrArray::Append(QuorvelObject* element) {
  AddSlot();
  slots_[count_ - 1] = element;
  return count_;
}

void ExtPtrArray::InsertAt(int32_t index, QuorvelObject* element) {
  if (index < 0) index = 0;
  if (index > count_) index = count_;
  AddSlot();
  std::memmove(&slots_[index + 1], &slots_[index],
               static_cast<size_t>(count_ - 1 - index) * sizeof(Slot));
  slots_[index] = element;
}

void ExtPtrArray::SetAt(int32_t index, QuorvelObject* element) {
  if (index < 0) return;
  while (count_ <= index) AddSlot();
  slots_[index] = element;
}

QuorvelObject* ExtPtrArray::RemoveAt(int32_t index) {
  if (index < 0 || index >= count_) return nullptr;
  Slot element = slots_[index];
  --count_;
  std::memmove(&slots_[index], &slots_[index + 1],
               static_cast<size_t>(count_ - index) * sizeof(Slot));
  slots_[count_] = nullptr;
  return element;
}

QuorvelObject* ExtPtrArray::Pop() { return RemoveAt(count_ - 1); }

void ExtPtrArray::Clear() { count_ = 0; }

void ExtPtrArray::DeleteAll() {
  for (int32_t i = 0; i < count_; ++i) {
    delete slots_[i];
    slots_[i] = nullptr;
  }
  count_ = 0;
}

void ExtPtrArray::Sort(SlotCompare compare) {
  if (count_ > 1) QuickSort(slots_, 0, count_ - 1, compare, DepthBudget(count_));
}

void ExtPtrArray::AddSlot() {
  if (!slots_) {
    slots_ = static_cast<Slot*>(QvAllocZeroed(kFirstCapacity * sizeof(Slot)));
    capacity_ = kFirstCapacity;
  }
  // A count beyond the 32-bit range stops the process instead of wrapping.
  count_ = static_cast<int32_t>(QvCheckedSize(static_cast<uint64_t>(count_) + 1));
  if (count_ > capacity_) Enlarge();
  // Slots past the count may still hold elements from before a Clear.
  slots_[count_ - 1] = nullptr;
}

void ExtPtrArray::Enlarge() {
  int64_t capacity = static_cast<int64_t>(capacity_) + growthStep_;
  if (capacity <= count_) capacity = static_cast<int64_t>(count_) + 1;
  capacity_ = static_cast<int32_t>(QvCheckedSize(static_cast<uint64_t>(capacity)));
  Slot* slots = static_cast<Slot*>(QvAllocZeroed(static_cast<uint64_t>(capacity_) * sizeof(Slot)));
  std::memcpy(slots, slots_, static_cast<size_t>(count_ - 1) * sizeof(Slot));
  QvFree(slots_);
  slots_ = slots;
  if (growthStep_ < kMaxGrowthStep) growthStep_ = capacity_ < kMaxGrowthStep ? capacity_ : kMaxGrowthStep;
}
