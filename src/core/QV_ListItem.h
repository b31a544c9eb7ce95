// QV_ListItem: one node of a QV_List. Its value is any pointer (or a number
// cast to one) that the list never destroys.
#pragma once

class QV_List;

class QV_ListItem {
 public:
  explicit QV_ListItem(void* value) : value_(value) {}
  QV_ListItem(const QV_ListItem&) = delete;
  QV_ListItem& operator=(const QV_ListItem&) = delete;
  virtual ~QV_ListItem() = default;

  // True when both items hold the same value.
  virtual bool Equals(const QV_ListItem& other) const { return value_ == other.value_; }

  void* Value() const { return value_; }
  QV_ListItem* Previous() const { return previous_; }
  QV_ListItem* Next() const { return next_; }

 private:
  friend class QV_List;

  void* value_;
  QV_ListItem* previous_ = nullptr;
  QV_ListItem* next_ = nullptr;
};
