#pragma once
// The pop-up menu engine: every menu of the program is one call of ShowMenu.

#include <string>
#include <vector>

#include "taviro/Program.h"

namespace taviro {

// `items`[0] is the title ("" for none) and `items`[1..N] the items; each item is padded with
// blanks, in the caller's vector, to the width of the longest element. Item 1 stands on `row`,
// the left border on `column`. `selection` names the item to highlight first (0 as 1) and comes
// back as the chosen item, or 0 after Esc. ExitFlag becomes 1 on Esc, 2 on Enter (or a left
// click) and stays as it was on the space bar. The screen under the menu is saved on page 2
// and restored.
void ShowMenu(Program& program, std::vector<std::string>& items, int row, int column,
              int foreground, int background, int& selection);

}  // namespace taviro
