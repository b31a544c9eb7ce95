/*
 * Adds and removes nodes at the tail; Clear reads a node's predecessor before deleting the node,
 * because the link is stored in it.
 */
#include "core/QV_List.h"

QV_List::~QV_List() { Clear(); }

void QV_List::Append(void* value) { AppendItem(new QV_ListItem(value)); }

void QV_List::AppendItem(QV_ListItem* item) {
  item->previous_ = last_;
  item->next_ = nullptr;
  if (last_) {
    last_->next_ = item;
  } else {
    first_ = item;
  }
  last_ = item;
  ++count_;
}

void QV_List::Clear() {
  while (last_) {
    QV_ListItem* previous = last_->previous_;
    delete last_;
    last_ = previous;
  }
  first_ = nullptr;
  count_ = 0;
}
