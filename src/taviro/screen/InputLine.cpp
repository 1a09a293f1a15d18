/*
 * Lets the user edit a text in a message box and hands it back as text or as a number. GetInput
 * saves the cells under the box, then loops: a key or click changes the text and the cursor index,
 * DrawMessageBox shows the result, and the line ends it stores in program.screen tell where the
 * cursor goes. The numeric functions turn their value into text, pass it through GetInput and
 * parse the answer.
 */
#include "taviro/screen/InputLine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "taviro/screen/EditorWindow.h"
#include "taviro/screen/MessageBox.h"
#include "taviro/screen/Mouse.h"
#include "taviro/screen/TextScreen.h"

namespace taviro {
namespace {

constexpr char ScanHome = 71;
constexpr char ScanLeft = 75;
constexpr char ScanRight = 77;
constexpr char ScanEnd = 79;
constexpr char ScanDel = 83;
// The display maps the cursor index onto three rows of 38 cursor positions each; the text may
// grow while its length plus the display offset stays below this.
constexpr int InputLimit = 113;
constexpr int MaxCursor = 114;
constexpr int DisplayLine = 38;

}  // namespace

void GetInput(Program& program, int& row, int& column, const std::string& prompt,
              std::string& text) {
  Services& services = program.services;
  EditorState& editor = program.editor;
  SessionState& session = program.session;
  const ColourPair colours = program.settings.MessageColors;

  services.ShowCursor();
  const int bigClockShown = editor.BigClockShown;
  const int clipboardShown = editor.ClipboardShown;
  const int editorRow = editor.EditorRow;
  // Both fields keep these values while the prompt is up. They and EditorRow are written back at
  // the end, so a change the clock hook makes meanwhile does not last.
  editor.BigClockShown = 0;
  editor.ClipboardShown = -1;

  if (row == 0) row = program.settings.ScreenRows / 2 - 3;
  if (column == 0) column = 22;
  // Both bounds are inclusive, so this saves 7 rows of 40 columns, one column more than the box is
  // wide.
  SavedRegion under = SaveRegion(program, row, column, 6, 39);

  const std::string title = prompt.empty() ? std::string() : prompt + ":";
  auto draw = [&] {
    DrawMessageBox(program, text, title, row, column, colours.foreground, colours.background);
  };
  draw();
  program.screen.LastKeyTime = services.Timer();

  const std::string offered = text;
  int pos = static_cast<int>(text.size());
  // shift is added to pos to find the cell of a wrapped text, at 38 positions a row. If 40
  // characters wrap after 30, the draw above leaves the cursor behind 10 characters on the second
  // line: 10 - 40 % 38 = 8, and index 40 maps to 48, which is cell 10 of that line.
  int shift = services.CursorColumn() - static_cast<int>(text.size()) % DisplayLine - column - 1;
  bool firstKey = true;
  int lastSecond = static_cast<int>(services.Timer());

  auto placeCursor = [&] {
    const int d = shift + pos;
    services.Locate(row + d / DisplayLine + 3, d % DisplayLine + column + 1);
  };

  for (;;) {
    std::string key = services.InKey();
    // A space counts as an editing key here, so typed first it is added to the offered text
    // instead of replacing it. An empty read leaves firstKey as it is.
    if (key.size() > 1 || (key.size() == 1 && static_cast<std::uint8_t>(key[0]) <= 32))
      firstKey = false;
    MouseKey(program, key);

    bool moved = false;
    const int second = static_cast<int>(services.Timer());
    if (second != lastSecond) {
      lastSecond = second;
      if (program.hooks.ClockTick) program.hooks.ClockTick();
      services.ShowCursor();
      // A missing corner shows that the box was drawn over, and only then is it drawn again.
      if (services.CharAt(row, column) != static_cast<std::uint8_t>(Box::TopLeft)) draw();
      moved = true;
    }

    bool done = false;
    const int length = static_cast<int>(text.size());
    if (key.size() >= 2) {
      switch (key[1]) {
        case ScanHome:
          pos = 0;
          break;
        case ScanLeft:
          if (pos >= 1) --pos;
          break;
        case ScanRight:
          if (length + shift < InputLimit) {
            pos = MinOf(pos + 1, MaxCursor);
            // At the end of the text the right arrow adds a blank, which keeps pos within the
            // text.
            if (pos > static_cast<int>(text.size())) text += ' ';
          }
          break;
        case ScanEnd:
          pos = length;
          break;
        case ScanDel:
          if (pos < length) text.erase(static_cast<std::size_t>(pos), 1);
          break;
        default:
          break;
      }
    } else if (key.size() == 1) {
      const auto code = static_cast<std::uint8_t>(key[0]);
      if (code == 8) {
        if (pos >= 1) --pos;
        // At the very start this deletes the first character.
        if (!text.empty() && pos < static_cast<int>(text.size()))
          text.erase(static_cast<std::size_t>(pos), 1);
      } else if (code == 27) {
        session.ExitFlag = 1;
        text = offered;
        done = true;
      } else if (code == 13) {
        done = true;
      } else if (code >= 32) {
        if (firstKey) {
          text.clear();
          pos = 0;
          shift = 0;
          draw();
          firstKey = false;
        }
        if (static_cast<int>(text.size()) + shift < InputLimit) {
          text.insert(static_cast<std::size_t>(MinOf(pos, static_cast<int>(text.size()))), 1,
                      key[0]);
          pos = MinOf(pos + 1, MaxCursor);
        } else {
          services.Sound(4000, 0.1);
        }
      }
    }

    if (!key.empty()) {
      draw();
      const int line = (shift + pos) / DisplayLine + 1;
      const ScreenState& screen = program.screen;
      shift = line == 1   ? 0
              : line == 2 ? DisplayLine - screen.LineEnd1
                          : 2 * DisplayLine - screen.LineEnd2;
      moved = true;
    }
    // The cursor is placed only when something changed, so that a waiting prompt leaves the
    // machine idle.
    if (moved) placeCursor();
    if (done) break;
  }

  editor.EditorRow = editorRow;
  editor.BigClockShown = bigClockShown;
  SetEditorLineColour(program, 1);
  editor.ClipboardShown = clipboardShown;
  RestoreRegion(program, under);
}

void GetNumber(Program& program, int& row, int& column, const std::string& prompt, double& value) {
  std::string text = NumberText(value);
  GetInput(program, row, column, prompt, text);
  // After Esc the value is read back from the offered text; an emptied text leaves it unchanged.
  if (!text.empty()) value = NumberValue(text);
}

void GetNumber(Program& program, int& row, int& column, const std::string& prompt, float& value) {
  double number = value;
  GetNumber(program, row, column, prompt, number);
  value = static_cast<float>(number);
}

void GetInteger(Program& program, int& row, int& column, const std::string& prompt, int& value) {
  std::string text = std::to_string(value);
  GetInput(program, row, column, prompt, text);
  if (text.empty()) return;
  // Rounding down comes first, then the clamp keeps the cast in range: -2.5 ends as -3 and 40000
  // as 32767.
  const double number = std::floor(NumberValue(text));
  value = static_cast<int>(std::clamp(number, -32768.0, 32767.0));
}

SavedRegion SaveRegion(Program& program, int row, int column, int height, int width) {
  SavedRegion region{row, column, height, width, {}, {}};
  for (int r = row; r <= row + height; ++r) {
    for (int c = column; c <= column + width; ++c) {
      region.characters.push_back(program.services.CharAt(r, c));
      region.attributes.push_back(static_cast<std::uint8_t>(program.services.AttributeAt(r, c)));
    }
  }
  return region;
}

void RestoreRegion(Program& program, SavedRegion& region) {
  std::size_t i = 0;
  for (int r = region.row; r <= region.row + region.height; ++r) {
    for (int c = region.column; c <= region.column + region.width; ++c, ++i) {
      // The lists are emptied after a restore, so a second call with the same region stops here
      // and writes nothing.
      if (i >= region.characters.size()) break;
      program.services.WriteCell(r, c, region.characters[i], region.attributes[i]);
    }
  }
  region.characters.clear();
  region.attributes.clear();
}

}  // namespace taviro
