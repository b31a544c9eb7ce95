/*
 * Erases an entry when its count reaches 0, so that Holds need only test whether the key is
 * present.
 */
#include "objects/StringCounts.h"

void StringCounts::Add(std::string_view text) {
  const auto found = counts_.find(text);
  if (found != counts_.end()) {
    ++found->second;
  } else {
    counts_.emplace(text, 1);
  }
}

void StringCounts::RemoveOne(std::string_view text) {
  const auto found = counts_.find(text);
  if (found == counts_.end()) return;
  if (--found->second == 0) counts_.erase(found);
}
