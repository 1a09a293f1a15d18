/*
 * Draws the panel frame and runs two simple key loops, one for each main screen. Each loop ignores
 * keys it does not know and ends on a switch key or a completed quit, returning an empty command
 * line. ExitFlag 2 tells MainLoop to change screens, while EndRequested tells it to stop. After a
 * refused quit the loop redraws and waits again.
 */
#include "taviro/startup/InterimScreens.h"

#include "taviro/screen/TextScreen.h"
#include "taviro/screen/TitleLine.h"
#include "taviro/startup/Startup.h"

namespace taviro {
namespace {

// Extended keys arrive as a zero byte followed by the scan code. The zero is added as a counted
// string because a literal starting with it would be read as empty.
const std::string F5 = std::string(1, '\0') + "\x3F";
const std::string AltX = std::string(1, '\0') + "\x2D";
constexpr char Tab[] = "\t";

}  // namespace

void DrawFilePanelFrame(Program& program) {
  Services& services = program.services;
  const Settings& settings = program.settings;
  const int rows = settings.ScreenRows;
  SelectColours(program, settings.MainColors);
  BlankStrip(program, 1, 41, 40);
  services.Locate(1, 41);
  services.Print(DayName(program) + " " + services.DateText() + "   ");
  SelectInverse(program, settings.MainColors);
  BlankStrip(program, 2, 41, 40);
  BlankStrip(program, 3, 41, 40);
  SelectColours(program, settings.MainColors);
  for (int row = 4; row <= rows; ++row)
    BlankStrip(program, row, 41, 40);
  // WriteCell takes its own attribute, so the divider does not depend on the current colour;
  // column 40 lies just outside the strips blanked above.
  const int attribute =
      TextAttribute(settings.MainColors.foreground, settings.MainColors.background);
  for (int row = 1; row <= rows; ++row)
    services.WriteCell(row, 40, 0xB3, attribute);
  services.Locate(4, 41);
}

std::string FileScreenFrame(Program& program) {
  Services& services = program.services;
  SessionState& session = program.session;
  DrawFilePanelFrame(program);
  DrawTitleLine(program);
  // The cursor bar on the first slot.
  SelectInverse(program, program.settings.MainColors);
  BlankStrip(program, 4, 41, 20);
  SelectColours(program, program.settings.MainColors);
  services.HideCursor();
  for (;;) {
    const std::string key = services.WaitKey();
    if (key == F5 || key == Tab) {
      DrawFilePanelFrame(program);  // the bar goes with the screen
      session.ExitFlag = 2;
      program.editor.EditorColumn = 1;
      return "";
    }
    if (key == AltX) {
      QuitProgram(program);
      if (session.EndRequested) return "";
      DrawFilePanelFrame(program);
      DrawTitleLine(program);
    }
  }
}

std::string CommandScreenFrame(Program& program) {
  Services& services = program.services;
  SessionState& session = program.session;
  EditorState& editor = program.editor;
  // Keeps the cursor out of the rows above the editor window and on a valid column before Locate
  // uses them.
  if (editor.EditorRow < editor.EditorTopRow) editor.EditorRow = editor.EditorTopRow;
  if (editor.EditorColumn < 1) editor.EditorColumn = 1;
  DrawTitleLine(program);
  for (;;) {
    services.Locate(editor.EditorRow, editor.EditorColumn);
    services.ShowCursor();
    const std::string key = services.WaitKey();
    if (key == F5) {
      session.ExitFlag = 2;
      DrawFilePanelFrame(program);
      // MainLoop recognises a lone zero byte as "no command", so switching screens executes
      // nothing.
      session.PendingKey = std::string(1, '\0');
      editor.MarkState = -1;
      return "";
    }
    if (key == AltX) {
      QuitProgram(program);
      if (session.EndRequested) return "";
      DrawTitleLine(program);
    }
  }
}

}  // namespace taviro
