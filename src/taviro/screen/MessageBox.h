#pragma once
// The framed box in the middle of the screen through which all short dialogue goes: notices,
// warnings, questions, status notes, the ringing alarm; and the wait the boxes use.

#include <array>
#include <string>
#include <string_view>

#include "taviro/Program.h"

namespace taviro {

// The box is 39 columns by 7 rows; its text lines hold 37 characters.
inline constexpr int MessageBoxWidth = 39;
inline constexpr int MessageLineWidth = 37;

// Where the first four lines of `text` end when it is wrapped into lines of 37: character
// counts into the text, 0 for a line the text does not reach. A line ends after the last blank
// within its first 37 characters; a word longer than a line is cut at 37.
std::array<int, 4> MessageLineEnds(std::string_view text);

// Draws the box with its top-left corner at (row, column), or only its title and text rows
// when the corner already stands there in the same colour, records LineEnd1-LineEnd4 and
// leaves the cursor after the last text line shown.
void DrawMessageBox(Program& program, const std::string& text, const std::string& title, int row,
                    int column, int foreground, int background);

// The message box of the given kind (0-16). Kinds that stand for another kind leave that kind
// in `kind`; kinds 4, 5, 14 and 15 return their answer in `text`.
void MessageBox(Program& program, std::string& text, int& kind);
// The same for a text and a kind the caller does not keep; returns what `text` would hold.
std::string MessageBox(Program& program, std::string_view text, int kind);

// Waits until more than `seconds` have passed on the clock (at the latest until midnight).
void Delay(Program& program, double seconds);

}  // namespace taviro
