// QV_List: a doubly linked list of QV_ListItem nodes. The list owns its
// items but never their values.
#pragma once

#include <cstdint>

#include "core/QV_ListItem.h"

class QV_List {
 public:
  QV_List() = default;
  QV_List(const QV_List&) = delete;
  QV_List& operator=(const QV_List&) = delete;
  virtual ~QV_List();

  int32_t Count() const { return count_; }
  QV_ListItem* First() const { return first_; }
  QV_ListItem* Last() const { return last_; }

  // Wraps the value in a new item linked at the end.
  void Append(void* value);
  // Links a new item (which the list then owns) at the end.
  void AppendItem(QV_ListItem* item);
  // Destroys every item, last to first, and leaves the list empty.
  void Clear();

 private:
  int32_t count_ = 0;
  QV_ListItem* last_ = nullptr;
  QV_ListItem* first_ = nullptr;
};
