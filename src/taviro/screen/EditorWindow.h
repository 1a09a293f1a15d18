#pragma once
// The editor window on the left of the screen and the full redraw of the screen.

#include <string>

#include "taviro/Program.h"

namespace taviro {

// Selects the region colour of buffer line n: the lower editor colours after SplitLine and in
// tree mode, the upper ones otherwise. n is a buffer line, not a screen row.
void SetEditorLineColour(Program& program, int lineNumber);

// Writes the visible part of buffer line n (`EditorWidth` characters from character `start`,
// blank-padded) at the cursor, the marked characters in the inverse of MainColors and the rest
// in the line's region colour. The block's ends may be given in either order.
void DrawLineWithMark(Program& program, const std::string& text, int lineNumber, int start);

// Redraws the editor window, each line shown from character `startColumn` on.
void RedrawEditorWindow(Program& program, int startColumn);

// The full redraw after the screen was disturbed: free space, title line, editor window and,
// unless the full-width editor hides it, the mouse pointer cell and the file panel.
void RedrawScreen(Program& program);

}  // namespace taviro
