// ClsStringArray: the library's small internal string list, with which an
// object collects strings (the provider inspection object collects key
// container names) before handing them to a client in a new QvStringArray
// (ClsQvStringArray::NewFrom natively, CoCreateInstance and Append through
// the COM runtime in the DLL).
//
// Strings are held in order, normalized (StringForm: trim off, crlf on).
// With unique off (the default) every string is added, with unique on one
// equal to a held string is dropped; a 499-bucket HashMap counts the
// occurrences of each distinct string. Its keys are compared up to their first 0 byte, which
// the texts this list collects never hold.
#pragma once

#include <cstdint>

#include "core/ExtPtrArray.h"
#include "core/HashMap.h"
#include "core/StringBuffer.h"
#include "objects/StringForm.h"

class ClsStringArray {
 public:
  static constexpr uint32_t kBuckets = 499;

  ClsStringArray();
  ClsStringArray(const ClsStringArray&) = delete;
  ClsStringArray& operator=(const ClsStringArray&) = delete;
  // Frees the strings and the hash table.
  virtual ~ClsStringArray();

  // Changes only what later appends do.
  void SetUnique(bool unique) { unique_ = unique; }
  // Appends a copy of the 8-bit text (null counts as empty).
  void AppendText(const char* text);
  // Appends `text`, which the list then owns (or frees at once, when unique
  // is on and an equal string is held).
  void Append(StringBuffer* text);
  int32_t Count() const;
  // Clears `out`, then appends the string at `index`; false (and `out`
  // empty) for an index out of range.
  bool GetString(int32_t index, StringBuffer& out) const;
  // How many held strings equal `text` (0 when none does).
  int32_t Occurrences(const StringBuffer& text) const;

 private:
  bool unique_ = false;
  StringForm form_;
  ExtPtrArray strings_;
  HashMap counts_;
};
