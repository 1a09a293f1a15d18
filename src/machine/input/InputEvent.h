#pragma once
// What terminal input decodes into: keys for the type-ahead buffer and reports for the mouse
// driver.

#include <variant>

#include "machine/input/Key.h"

namespace machine {

struct MouseReport {
  // The buttons held after this report: bit 0 left, bit 1 right, bit 2 middle (the mouse
  // driver's order, not the terminal's).
  int buttons = 0;
  // The pointer's cell, 0-based.
  int col = 0;
  int row = 0;
  // True when the report is a movement rather than a press or a release.
  bool motion = false;
  // Wheel turns in this report: -1 away from the user (up), +1 towards (down), 0 none.
  int wheel = 0;

  friend bool operator==(const MouseReport&, const MouseReport&) = default;
};

using InputEvent = std::variant<Key, MouseReport>;

}  // namespace machine
