/*
 * Paints the editor buffer into its screen window, one row per line, with the marked block
 * inverted. RedrawScreen draws the title line and then calls RedrawEditorWindow, which sends
 * marked lines to DrawLineWithMark and prints the others in the colour of their region. Lines and
 * columns count from 1, and what lies outside the buffer is drawn as blanks.
 */
#include "taviro/screen/EditorWindow.h"

#include <algorithm>
#include <utility>

#include "taviro/screen/TextScreen.h"
#include "taviro/screen/TitleLine.h"

namespace taviro {
namespace {

const std::string& BufferLine(const Program& program, int lineNumber) {
  // Static, so that the reference returned for a line outside the table stays valid. Entry 0 is
  // never handed out.
  static const std::string Empty;
  const auto& lines = program.editor.EditorLines;
  if (lineNumber < 1 || lineNumber >= static_cast<int>(lines.size())) return Empty;
  return lines[static_cast<std::size_t>(lineNumber)];
}

const ColourPair& RegionColours(const Program& program, int lineNumber) {
  // The split line itself still belongs to the upper region; tree mode has the lower colours
  // throughout.
  if (lineNumber > program.settings.SplitLine || program.editor.TreeMode == 1)
    return program.settings.LowerEditorColors;
  return program.settings.UpperEditorColors;
}

// The characters of `text` from `start` (1-based) on, at most `width`, padded to `width`.
std::string VisiblePart(const std::string& text, int start, int width) {
  std::string visible;
  if (start >= 1 && static_cast<int>(text.size()) >= start)
    visible = text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(width));
  visible.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
  return visible;
}

}  // namespace

void SetEditorLineColour(Program& program, int lineNumber) {
  SelectColours(program, RegionColours(program, lineNumber));
}

void DrawLineWithMark(Program& program, const std::string& text, int lineNumber, int start) {
  const EditorState& editor = program.editor;
  if (start < 1) start = 1;
  // Turns the mark columns into offsets within the visible part. Marks 5 and 9 with start 1 invert
  // offsets 5 to 8, which are text columns 6 to 9; with start 4 the offsets are 2 to 5, the same
  // characters.
  int s = MaxOf(0, editor.MarkStartCol - start + 1);
  int e = MaxOf(0, editor.MarkEndCol - start + 1);
  int startLine = editor.MarkStartLine;
  int endLine = editor.MarkEndLine;
  // A block marked backwards is turned round. The columns move with their lines, and within a
  // single line they are ordered by themselves.
  if (endLine < startLine) {
    std::swap(startLine, endLine);
    std::swap(s, e);
  } else if (startLine == endLine && e < s) {
    std::swap(s, e);
  }
  const int width = editor.EditorWidth;
  const std::string visible = VisiblePart(text, start, width);
  // Held within the width so that the three parts below fit the visible text and together fill it
  // exactly.
  s = std::min(s, width);
  e = std::min(e, width);

  // The inverted span [from, to) of the visible part.
  int from = 0;
  int to = 0;
  if (lineNumber < startLine || lineNumber > endLine) {
    from = to = 0;
  } else if (lineNumber == startLine && lineNumber == endLine) {
    from = s;
    to = std::max(s, e);
  } else if (lineNumber == startLine) {
    from = s;
    to = width;
  } else if (lineNumber == endLine) {
    from = 0;
    to = e;
  } else {
    from = 0;
    to = width;
  }

  Services& services = program.services;
  const ColourPair& region = RegionColours(program, lineNumber);
  auto part = [&](int a, int b) {
    return std::string_view(visible).substr(static_cast<std::size_t>(a),
                                            static_cast<std::size_t>(b - a));
  };
  SelectColours(program, region);
  services.Print(part(0, from));
  SelectInverse(program, program.settings.MainColors);
  services.Print(part(from, to));
  SelectColours(program, region);
  services.Print(part(to, width));
}

void RedrawEditorWindow(Program& program, int startColumn) {
  EditorState& editor = program.editor;
  Services& services = program.services;
  const int screenRows = program.settings.ScreenRows;
  program.screen.RedrawInProgress = true;

  // Only the line range is ordered here; DrawLineWithMark orders its own copy together with the
  // columns.
  int markFirst = editor.MarkStartLine;
  int markLast = editor.MarkEndLine;
  if (markFirst > markLast) std::swap(markFirst, markLast);

  SelectColours(program, program.settings.MainColors);
  const int lastLine = MinOf(editor.EditorFirstLine + screenRows - editor.EditorTopRow,
                             program.settings.EditorMaxLines);
  int row = editor.EditorTopRow;
  for (int n = editor.EditorFirstLine; n <= lastLine; ++n, ++row) {
    services.Locate(row, 1);
    const std::string& text = BufferLine(program, n);
    // A last mark line of 0 means that nothing is marked.
    if (n >= markFirst && n <= markLast && markLast > 0) {
      DrawLineWithMark(program, text, n, startColumn);
    } else {
      SetEditorLineColour(program, n);
      services.Print(VisiblePart(text, startColumn, editor.EditorWidth));
    }
    // Text of width 79 does not reach column 80, so that cell is blanked separately.
    if (editor.EditorWidth == 79) BlankStrip(program, row, 80, 1);
  }
  // Rows left over when the buffer ends above the bottom are cleared of old text.
  for (; row <= screenRows; ++row)
    BlankStrip(program, row, 1, editor.EditorWidth);

  SelectColours(program, program.settings.MainColors);
  program.screen.RedrawInProgress = false;
}

void RedrawScreen(Program& program) {
  if (program.hooks.RedrawFreeSpace) program.hooks.RedrawFreeSpace();
  DrawTitleLine(program);
  RedrawEditorWindow(program, 1);
  // An editor wider than 78 columns leaves no room for the file panel, so the panel is drawn only
  // for a narrower one or on screen "r".
  if (program.session.CurrentScreen != "r" && program.editor.EditorWidth > 78) return;
  if (program.hooks.DrawMousePointer) program.hooks.DrawMousePointer(320, 24);
  if (program.hooks.RedrawFilePanel) program.hooks.RedrawFilePanel();
}

}  // namespace taviro
