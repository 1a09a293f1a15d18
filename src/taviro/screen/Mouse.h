#pragma once
// The program's gateway to the mouse driver, with the driver presence test and the reading of
// the buttons as clicks and drags.

#include <string>

#include "taviro/Program.h"

namespace taviro {

// Button states of a read (function 3).
namespace MouseButtons {
inline constexpr int None = 0;
inline constexpr int LeftClick = 1;
inline constexpr int RightClick = 2;
inline constexpr int BothClick = 3;
inline constexpr int DragSideways = 4;
inline constexpr int DragVertical = 5;
}  // namespace MouseButtons

// Calls the driver as INT 33h with AX = function, BX = buttons, CX = x, DX = y and returns its
// results in the same variables, `buttons` turned into the states above. Does nothing while
// "Use mouse" is not "y" or no driver is behind the interrupt vector. A read with a button held
// waits until the button comes up or the pointer moves.
void MouseCall(Program& program, int& function, int& buttons, int& x, int& y);

// Resets and sets up the driver; "Use mouse" follows whether a driver was ever found.
void InitMouse(Program& program);

// Moves the pointer to pixel (x, y) when a driver has been found.
void SetMousePosition(Program& program, int x, int y);

// A left click becomes Enter, a right click Esc; otherwise `key` stays as it is.
void MouseKey(Program& program, std::string& key);

}  // namespace taviro
