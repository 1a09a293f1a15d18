#pragma once
// The one-line input editor of every prompt, its numeric wrappers, and the saving of a screen
// rectangle under a box.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "taviro/Program.h"
#include "taviro/screen/NumberText.h"

namespace taviro {

// Edits `text` in a message box titled `prompt` + ":" (untitled for an empty prompt) at
// (row, column); 0 means the centre row and column 22, and both variables receive the values
// used. Returns on Enter, or on Esc with the offered text back and ExitFlag 1. A character
// typed first replaces the offered text; an editing key first keeps it for editing.
void GetInput(Program& program, int& row, int& column, const std::string& prompt,
              std::string& text);

// Offer a value, let the user edit it, store the number read from a non-empty answer.
// GetInteger takes the integer part (towards minus infinity), clamped to -32768..32767.
void GetNumber(Program& program, int& row, int& column, const std::string& prompt, double& value);
void GetNumber(Program& program, int& row, int& column, const std::string& prompt, float& value);
void GetInteger(Program& program, int& row, int& column, const std::string& prompt, int& value);

// A rectangle of the screen: rows row..row+height and columns column..column+width, inclusive.
struct SavedRegion {
  int row = 0;
  int column = 0;
  int height = 0;
  int width = 0;
  std::vector<std::uint8_t> characters;
  std::vector<std::uint8_t> attributes;
};
SavedRegion SaveRegion(Program& program, int row, int column, int height, int width);
// Writes every cell back in its own attribute, then releases the saved cells.
void RestoreRegion(Program& program, SavedRegion& region);

}  // namespace taviro
