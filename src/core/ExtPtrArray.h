// ExtPtrArray: a growable array of QuorvelObject pointers.
//
// The array does not own its elements: destroying it frees the slot array
// alone. An owner that wants the elements destroyed calls DeleteAll first.
// Elements may be null. Bad indexes are not errors: GetAt and RemoveAt
// answer null, InsertAt clamps, SetAt grows, and a negative SetAt index is
// ignored.
//
// Growth: the slot array is created with 5 slots on first use; whenever the
// count would exceed the capacity, the capacity grows by the growth step,
// which then becomes the new capacity (at most 100,000). So capacities run
// 5, 10, 20, 40, ... doubling until steps of 100,000 slots.
//
// The elements need not start at the first slot: free slots before them
// (the front room) let InsertAt and RemoveAt move whichever side of the
// index is shorter, so insertion and removal at both ends are amortised
// O(1). The front room appears only when an element is inserted or
// removed nearer the front than the back: an array only appended to keeps
// the capacities above. An insertion in front of a block with no front
// room moves the elements once, leaving as much front room as there are
// elements; when the back is full and the front room is at least as large
// as what is held, the elements slide down instead of the block growing.
// Capacity() counts every slot of the block, the front room included.
//
// An array whose elements a client adds is set to give up
// (SetGivesUp): a growth whose block cannot be had, or a count beyond the
// 32-bit range, then leaves the array as it was and the adding member
// reports it. An array not set to give up stops the process there, as the
// library's own fixed-size blocks do.
#pragma once

#include <cstdint>

#include "core/QuorvelObject.h"

class ExtPtrArray {
 public:
  // Three-way comparison of the elements held in two slots (negative, zero,
  // positive); it receives the slots' addresses.
  using SlotCompare = int (*)(QuorvelObject* const* a, QuorvelObject* const* b);

  ExtPtrArray() = default;
  ExtPtrArray(const ExtPtrArray&) = delete;
  ExtPtrArray& operator=(const ExtPtrArray&) = delete;
  virtual ~ExtPtrArray();

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  // The element at `index`, or null when the index is out of range.
  QuorvelObject* GetAt(int32_t index) const;
  // The last element, or null when empty.
  QuorvelObject* LastItem() const;

  // Growth that cannot be had fails the adding member instead of stopping
  // the process (see above).
  void SetGivesUp(bool givesUp = true) { givesUp_ = givesUp; }

  // Adds the element at the end; returns the new count, or 0 (the element
  // not added) when an array set to give up cannot grow.
  int32_t Append(QuorvelObject* element);
  // Inserts at `index` clamped to 0..Count(), shifting the elements on the
  // shorter side of it; false, with nothing changed, when an array set to
  // give up cannot grow.
  bool InsertAt(int32_t index, QuorvelObject* element);
  // Overwrites slot `index` (the old element is not destroyed), or, beyond
  // the end, appends nulls until the element can be stored last; false, the
  // count as it was, when an array set to give up cannot grow that far.
  bool SetAt(int32_t index, QuorvelObject* element);
  // Removes slot `index` and hands its element to the caller; null and no
  // change when the index is out of range.
  QuorvelObject* RemoveAt(int32_t index);
  // Removes and returns the last element; null when empty.
  QuorvelObject* Pop();

  // Count 0 without destroying the elements; the capacity stays.
  void Clear();
  // Destroys every non-null element, then empties the array.
  void DeleteAll();

  // Unstable in-place sort of the slots: quicksort, with heapsort taking
  // over a range that partitioning fails to split (O(n log n) comparisons
  // at worst, stack depth O(log n)).
  void Sort(SlotCompare compare);

 private:
  // Each of these answers false, the array unchanged, only when it gives
  // up (an array not set to give up stops the process instead).
  // Adds one null slot at the end, making room at the back when needed.
  bool AddSlot();
  // Before the last slot is added: slides the elements down into the front
  // room, or grows the block by the growth step.
  bool MakeRoomAtBack();
  // Before an insertion at the front of a block without front room.
  bool MakeRoomAtFront();
  // Moves the first `held` elements to a new block of `capacity` slots,
  // starting at slot `front`.
  bool MoveToBlock(int64_t capacity, int32_t front, int32_t held);
  // A count one above the present one; false past the 32-bit range.
  bool MayCountOneMore();

  bool givesUp_ = false;
  int32_t growthStep_ = 5;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
  int32_t front_ = 0;  // the slot of element 0
  QuorvelObject** slots_ = nullptr;
};
