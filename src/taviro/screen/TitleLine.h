#pragma once
// Row 1 of the screen (product name, current directory, editor position, day and date) and
// the mode indicator on row 2.

#include "taviro/Program.h"

namespace taviro {

// Draws row 1 and the mode indicator; the current colour is MainColors afterwards. With
// "Capitalize filenames" "n" the stored CurrentDir is lower-cased as well.
void DrawTitleLine(Program& program);

// Row 2, columns 28-39: "Tree " / "ASC  " / "Text ", then "Command" or "Edit   ".
void DrawModeIndicator(Program& program);

}  // namespace taviro
