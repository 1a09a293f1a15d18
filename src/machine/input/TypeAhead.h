#pragma once
// The BIOS type-ahead buffer: room for 15 keys, first in first out. A key that finds it full
// is not taken; the machine then leaves further input unread in the terminal, so nothing
// typed or pasted is lost, it only waits.

#include <array>
#include <cstddef>
#include <optional>

#include "machine/input/Key.h"

namespace machine {

class TypeAhead {
 public:
  static constexpr std::size_t Capacity = 15;

  // Adds a key at the end; false (and the key not taken) when the buffer is full.
  bool Push(Key key);
  // Puts a key in front of the others, as a program's look-ahead puts back a key it read;
  // false when full.
  bool PushFront(Key key);
  std::optional<Key> Peek() const;
  std::optional<Key> Pop();
  void Clear() { count_ = 0; }

  bool Full() const { return count_ == Capacity; }
  bool Empty() const { return count_ == 0; }
  std::size_t Size() const { return count_; }

 private:
  std::array<Key, Capacity> keys_{};
  std::size_t head_ = 0;  // index of the oldest key
  std::size_t count_ = 0;
};

}  // namespace machine
