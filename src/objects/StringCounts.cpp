#include "objects/StringCounts.h"

#include <new>

bool StringCounts::Add(std::string_view text) {
  const auto found = counts_.find(text);
  if (found != counts_.end()) {
    ++found->second;
    return true;
  }
  // emplace gives the strong guarantee: a node or a table that cannot be
  // had leaves the counts as they were.
  try {
    counts_.emplace(text, 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void StringCounts::RemoveOne(std::string_view text) {
  const auto found = counts_.find(text);
  if (found == counts_.end()) return;
  if (--found->second == 0) counts_.erase(found);
}
