// StringCounts: how often each distinct string occurs in a string list, so
// that the list answers "is an equal string held?" in constant time on
// average instead of comparing with every string it holds.
//
// Strings are equal when they have the same length and the same bytes, 0
// bytes included. The counts keep their own copies of the strings, so the
// list may change or free its strings as long as it reports each change.
// The copies and the table come from QvTryAlloc: an Add that cannot have
// its memory answers false and leaves the counts as they were.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "core/StringBuffer.h"
#include "core/TryAllocator.h"

class StringCounts {
 public:
  static std::string_view Key(const StringBuffer& text) { return {text.GetText(), text.Length()}; }

  bool Holds(std::string_view text) const { return counts_.find(text) != counts_.end(); }
  bool Add(std::string_view text);
  // Takes one occurrence away; a string not held changes nothing.
  void RemoveOne(std::string_view text);
  void Clear() { counts_.clear(); }

 private:
  // Transparent, so that lookups take views without making a string.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };

  std::unordered_map<TryString, int32_t, Hash, std::equal_to<>, TryAllocator<std::pair<const TryString, int32_t>>>
      counts_;
};
