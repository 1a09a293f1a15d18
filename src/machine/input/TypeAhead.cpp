/*
 * Keeps the keys in a ring: head_ marks the oldest, count_ the fill, and indexes wrap at Capacity.
 */
#include "machine/input/TypeAhead.h"

namespace machine {

bool TypeAhead::Push(Key key) {
  if (Full()) return false;
  keys_[(head_ + count_) % Capacity] = key;
  ++count_;
  return true;
}

bool TypeAhead::PushFront(Key key) {
  if (Full()) return false;
  // Adding Capacity first keeps the unsigned index from underflowing: head_ 0 becomes 14.
  head_ = (head_ + Capacity - 1) % Capacity;
  keys_[head_] = key;
  ++count_;
  return true;
}

std::optional<Key> TypeAhead::Peek() const {
  if (Empty()) return std::nullopt;
  return keys_[head_];
}

std::optional<Key> TypeAhead::Pop() {
  if (Empty()) return std::nullopt;
  Key key = keys_[head_];
  head_ = (head_ + 1) % Capacity;
  --count_;
  return key;
}

}  // namespace machine
