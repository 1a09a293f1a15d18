/*
 * Paints the top row piece by piece at fixed columns, overwriting what stands there instead of
 * clearing first, and then goes on to the mode indicator. Blanks printed after the path and the
 * date cover the remains of longer, older text. Both functions take their colours from MainColors
 * and select it again before they return, so a caller can go on printing.
 */
#include "taviro/screen/TitleLine.h"

#include <string>

#include "machine/Cp437.h"
#include "taviro/screen/TextScreen.h"

namespace taviro {
namespace {

std::string RightAligned(int value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace

void DrawTitleLine(Program& program) {
  Services& services = program.services;
  SessionState& session = program.session;
  SelectColours(program, program.settings.MainColors);
  services.Locate(1, 1);
  if (program.settings.CapitalizeFilenames == "n") {
    session.CurrentDir = machine::Cp437LowerString(session.CurrentDir);
    services.Print(std::string("Taviro") + Box::TitleMark);
  } else {
    services.Print(std::string("TAVIRO") + Box::TitleMark);
  }

  services.Locate(1, 8);
  services.Print(session.CurrentDir);
  // The path starts in column 8. "C:\DOS\" has 7 characters, so pathEnd is 15 and 17 blanks fill
  // columns 15 to 31, which puts the editor position at column 32.
  const int pathEnd = 8 + static_cast<int>(session.CurrentDir.size());  // first column after it
  if (pathEnd <= 31) services.Print(std::string(static_cast<std::size_t>(32 - pathEnd), ' '));

  if (program.editor.EditorLine > 0) {
    services.Print(RightAligned(program.editor.EditorLine, 4));
    services.Print(RightAligned(program.editor.EditorColumn, 4));
  }

  services.Locate(1, 41);
  services.Print(DayName(program) + " " + services.DateText() + std::string(12, ' '));

  // Fewer than four characters means a root such as "C:\", which ends in column 10 and leaves
  // column 13 free for the label.
  if (session.CurrentDir.size() < 4) {
    services.Locate(1, 13);
    services.Print(
        "{" + (session.VolumeLabel.empty() ? std::string("no label") : session.VolumeLabel) + "}");
  }
  DrawModeIndicator(program);
}

void DrawModeIndicator(Program& program) {
  Services& services = program.services;
  const int mainForeground = program.settings.MainColors.foreground;
  services.Locate(2, 28);
  services.SetColour(15, mainForeground);
  if (program.editor.TreeMode == 1) {
    services.Print("Tree ");
  } else if (program.editor.AscMode == 1) {
    services.SetColour(15, 2);
    services.Print("ASC  ");
  } else {
    services.Print("Text ");
  }
  services.SetColour(15, mainForeground);
  services.Print(program.settings.CommandMode == "n" ? "Edit   " : "Command");
  SelectColours(program, program.settings.MainColors);
}

}  // namespace taviro
