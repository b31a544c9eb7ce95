// ClsQvStringArray: the behaviour behind the QvStringArray automation
// class, an ordered list of 8-bit strings for scripts.
//
// Text arrives as UTF-16 and is held in the ANSI code page (characters it
// cannot represent are lost); it goes out converted back. Every string that
// enters the list is normalized with the list's trim and crlf settings
// (StringForm), and all held strings are normalized again when one of them
// changes; arguments of Contains, Find and Remove are taken unchanged, and
// one that the ANSI code page cannot represent exactly equals no held
// string (its lossy form never stands in for it). Two strings are equal
// when they have the same length and bytes. With unique
// on, a string equal to a held one is dropped instead of added.
//
// A StringCounts index mirrors the held strings, so every "is an equal
// string held?" question (unique appends, loads, AppendSerialized, Contains,
// Find, Remove) is answered in constant time on average; it is built on the
// first such question, and from then on every change of the list goes
// through the few members that keep it in step.
//
// The strings sit in an ExtPtrArray with room before the first one, so
// Prepend, InsertAt near either end, RemoveAt(0) and Pop are amortised
// O(1). The slots, the index and the snapshots of other arrays take their
// memory as a text does: a string that cannot be given a slot fails the
// member that adds it, and an index that cannot be built or grown is let
// go (the questions are then answered by comparing with every string).
//
// The file members fail with false. Every other member that takes in or
// makes a text fails (false, or a null BSTR) only when that text cannot be
// held: beyond the library's 32-bit lengths or the automation limit, or
// with no memory for it; the list is then as it was before the call.
// Bad indexes give an empty text, change nothing or are clamped. Text
// results are new BSTRs, zero-length rather than null. The object keeps
// no log.
//
// Set operations read the other array once, before changing anything (a
// foreign one as far as it answers, StringArrayPeer), so the array itself
// can be the argument: Union(self) doubles the list (or,
// with unique on, changes nothing), Subtract(self) empties it and
// Intersect(self) keeps it as it is. Another array of this class (the
// array itself included) is compared by the bytes it holds, so those
// promises hold for strings the ANSI code page cannot read back too; a
// foreign array is read through its three members, as text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "automation/Automation.h"
#include "core/ExtPtrArray.h"
#include "core/StringBuffer.h"
#include "core/TryAllocator.h"
#include "objects/ClsStringArray.h"
#include "objects/StringArrayPeer.h"
#include "objects/StringCounts.h"
#include "objects/StringForm.h"

class ClsQvStringArray : public StringArrayPeer {
 public:
  // Strings taken in before they are added (the snapshot of another array).
  using Strings = std::vector<std::unique_ptr<StringBuffer>, TryAllocator<std::unique_ptr<StringBuffer>>>;

  ClsQvStringArray();
  ClsQvStringArray(const ClsQvStringArray&) = delete;
  ClsQvStringArray& operator=(const ClsQvStringArray&) = delete;
  ~ClsQvStringArray() override;

  // A new array with the default settings, filled with the strings of
  // `strings` in order as Append adds them.
  static std::unique_ptr<ClsQvStringArray> NewFrom(const ClsStringArray& strings);

  // StringArrayPeer: Count, GetString (the string at `index`, empty when
  // the index is out of range, null when it cannot be made) and Contains
  // (1 or 0).
  int32_t Count() const override;
  BSTR GetString(int32_t index) const override;
  int32_t Contains(BSTR text) const override;
  const ClsQvStringArray* HeldArray() const override { return this; }
  // A copy of the bytes held at `index`, exactly as held (no conversion);
  // empty out of range, null when the copy cannot be had.
  std::unique_ptr<StringBuffer> HeldCopy(int32_t index) const;

  bool Append(BSTR text);
  bool Prepend(BSTR text);
  // At `index` clamped to 0..Count().
  bool InsertAt(int32_t index, BSTR text);
  void Clear();
  // Removes every string equal to `text`.
  void Remove(BSTR text);
  void RemoveAt(int32_t index);
  // The lowest index from `beginIndex` on (0 when negative) whose string
  // equals `text`, or -1.
  int32_t Find(BSTR text, int32_t beginIndex) const;
  BSTR LastString() const;
  // The last string, which is removed; empty when there is none. A string
  // that cannot be returned (null) is not removed.
  BSTR Pop();

  // The flags read back as 1 or 0; any non-zero value sets one. Switching
  // Unique on drops every string equal to an earlier one (false, with the
  // flag and the list as they were, when there is no memory to find them);
  // a changed Trim or Crlf normalizes every held string again, all of them
  // or (false, the flag and every string as they were, when one of the new
  // forms cannot be held) none.
  int32_t Unique() const;
  bool SetUnique(int32_t value);
  int32_t Trim() const;
  bool SetTrim(int32_t value);
  int32_t Crlf() const;
  bool SetCrlf(int32_t value);

  // The serialized form: the strings in order, separated by commas, each
  // as its Base64 (lines of 72 characters joined by CR LF, nothing behind
  // the last); an empty string contributes nothing but its comma.
  BSTR Serialize() const;
  // Adds the strings of a serialized form that no held string (nor an
  // earlier string of the same form) equals, whatever Unique says.
  bool AppendSerialized(BSTR encoded);

  // Appends the non-blank lines of a text file, trimmed. A file with a
  // Unicode byte-order mark is read as Unicode text and converted to the
  // ANSI code page; a file without one is taken as ANSI bytes. False when
  // the file cannot be read.
  bool LoadFromFile(BSTR filename);
  // Writes every string (up to a 0 byte, if it holds one) and a line break
  // to the file under its exact name, in text form: every LF becomes CR LF,
  // a CR before it staying. False when the file cannot be created or not
  // every byte could be written.
  bool SaveToFile(BSTR filename) const;

  // Byte order (unsigned; a prefix first), or its reverse for 0.
  void Sort(int32_t ascending);

  // Null arrays change nothing.
  bool Union(const StringArrayPeer* array);
  bool Intersect(const StringArrayPeer* array);
  bool Subtract(const StringArrayPeer* array);

 private:
  static constexpr int32_t kAtEnd = INT32_MAX;

  StringBuffer* At(int32_t index) const;
  // Normalizes the string and adds it at `index` (Count() and beyond: at
  // the end), unless `dropIfHeld` is set and an equal string is held.
  // False, with nothing added, for a null string (one that could not be
  // made) and for one whose normal form cannot be held.
  bool Add(std::unique_ptr<StringBuffer> text, int32_t index, bool dropIfHeld);
  // Adds the strings at the end as Append does; false, with none of them
  // added, when one of them cannot be.
  bool AddAll(Strings& strings);
  // Frees every held string for which `drop` answers true, keeping the
  // order of the rest, in one pass.
  void RemoveWhere(const std::function<bool(const StringBuffer&)>& drop);
  // Frees the strings from index `count` on: undoes the adds at the end
  // of a member that fails part way.
  void DropFrom(int32_t count);
  // The string in normal form for `form`; null for a null string and for
  // one whose normal form (CR LF for LF: longer) cannot be held.
  static std::unique_ptr<StringBuffer> InNormalForm(std::unique_ptr<StringBuffer> text, const StringForm& form);
  // Takes up `form` and normalizes every held string with it (nothing to do
  // when it is the present one): the new forms
  // are all made aside first, so that false (one cannot be held) leaves the
  // settings and the strings as they were. The index is then built afresh
  // when next asked.
  bool NormalizeAll(const StringForm& form);
  // Whether a string equal to `key` is held: through the index when it can
  // be had, by comparing with every string otherwise.
  bool Holds(std::string_view key) const;
  // The index of the held strings, built on the first question that needs
  // it and kept in step from then on by NoteAdded and NoteRemoved, so that
  // a list that is never asked (a run of Prepends with unique off, say)
  // never pays for it. Null when it cannot be built; one that cannot grow
  // with the list is dropped.
  const StringCounts* Index() const;
  void NoteAdded(std::string_view key);
  void NoteRemoved(std::string_view key);
  void DropIndex();

  bool unique_ = true;
  StringForm form_;
  ExtPtrArray strings_;
  mutable StringCounts counts_;
  mutable bool indexed_ = false;
};
