#pragma once
// The two main screens as frames: the file panel's frame and the editor window, with the keys
// that switch screens (F5, Tab on the file screen) and quit (Alt-X). They stand in for the
// file menu screen and the command screen while those are not plugged into the hooks.

#include <string>

#include "taviro/Program.h"

namespace taviro {

// The right half: the date on row 1, the two detail bars, the entry slots and the divider.
void DrawFilePanelFrame(Program& program);

// The file menu screen: returns the command line to run ("" here).
std::string FileScreenFrame(Program& program);

// The command screen: returns the command line; PendingKey is the key that ended it.
std::string CommandScreenFrame(Program& program);

}  // namespace taviro
