// Root of the library's heap objects: containers hold QuorvelObject pointers
// and destroy their elements through the virtual destructor.
#pragma once

#include <cstdint>

class QuorvelObject {
 public:
  QuorvelObject() = default;
  QuorvelObject(const QuorvelObject&) = delete;
  QuorvelObject& operator=(const QuorvelObject&) = delete;
  virtual ~QuorvelObject() = default;
};

// A boxed signed 32-bit integer.
class QuorvelInt : public QuorvelObject {
 public:
  explicit QuorvelInt(int32_t value = 0) : value_(value) {}
  int32_t Value() const { return value_; }
  void SetValue(int32_t value) { value_ = value; }

 private:
  int32_t value_;
};
