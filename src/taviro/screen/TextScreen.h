#pragma once
// The screen vocabulary every screen of the program shares: colour pairs and the current
// colour, blank strips, the box characters, the shadow, and the small helpers for numbers,
// the day name and the time of day.

#include <cstdint>
#include <string>
#include <string_view>

#include "taviro/Program.h"

namespace taviro {

// Box characters of code page 437.
namespace Box {
inline constexpr char TopLeft = '\xDA';  // single line, message boxes
inline constexpr char Horizontal = '\xC4';
inline constexpr char TopRight = '\xBF';
inline constexpr char Vertical = '\xB3';  // also the divider and the menu sides
inline constexpr char TeeLeft = '\xC3';
inline constexpr char TeeRight = '\xB4';
inline constexpr char BottomLeft = '\xC0';
inline constexpr char BottomRight = '\xD9';
inline constexpr char MenuTopLeft = '\xD5';  // double horizontal, single vertical: menus
inline constexpr char MenuHorizontal = '\xCD';
inline constexpr char MenuTopRight = '\xB8';
inline constexpr char MenuBottomLeft = '\xD4';
inline constexpr char MenuBottomRight = '\xBE';
inline constexpr char DoubleTopLeft = '\xC9';  // double line: the password box
inline constexpr char DoubleHorizontal = '\xCD';
inline constexpr char DoubleTopRight = '\xBB';
inline constexpr char DoubleVertical = '\xBA';
inline constexpr char DoubleBottomLeft = '\xC8';
inline constexpr char DoubleBottomRight = '\xBC';
inline constexpr char TitleMark = '\xFE';
inline constexpr char FullBlock = '\xDB';  // big clock digits
inline constexpr char LowerHalf = '\xDC';
inline constexpr char UpperHalf = '\xDF';
}  // namespace Box

// Shadows, the menu highlight and the fixed colours outside the pairs.
inline constexpr int ShadowForeground = 8;
inline constexpr int ShadowBackground = 0;

// Makes a pair, or its inverse (background as foreground and the other way round), the colour
// that the next text is written in.
void SelectColours(Program& program, const ColourPair& pair);
void SelectInverse(Program& program, const ColourPair& pair);

// `width` blanks in the current colour from (row, column). A strip ending in column 80 leaves
// the cursor there: it neither wraps nor scrolls.
void BlankStrip(Program& program, int row, int column, int width);

// Re-writes `count` cells from (row, column), their characters unchanged, in 8 on 0.
void DrawShadow(Program& program, int row, int column, int count);

inline int MaxOf(int a, int b) {
  return a > b ? a : b;
}
inline int MinOf(int a, int b) {
  return a < b ? a : b;
}

// Today's day name ("Sun", "Mon", "Tues", "Wed", "Thur", "Fri", "Sat"); sets TodayWeekday.
std::string DayName(Program& program);

// The display form of a time of day "hh:mm" or "hh:mm:ss" (optionally a blank and more text)
// in the hour mode of the settings, padded to 11 characters. An empty `time` first becomes the
// current time, in the caller's variable.
std::string FormatTime(Program& program, std::string& time);

// The current time, as the clocks of the menus and boxes show it.
std::string FormatCurrentTime(Program& program);

}  // namespace taviro
