#pragma once
// The program's main routine: the start-up sequence (version check, home directory, the
// first-start paths, the configuration, the waiting items, the screen), the main loop between
// the file menu screen and the command screen, and the quit sequence.

#include <string>

#include "taviro/Program.h"

namespace taviro {

// Runs the program from start to end. `commandLine` is the program's command line (code page
// 437); a start counts as a resume when it holds "/B" in either case. Returns when the run is
// over (EndRequested).
void RunTaviro(Program& program, const std::string& commandLine);

// True when the command line asks for a resume: "/B" anywhere, case ignored.
bool IsResumeStart(const std::string& commandLine);

// The start-up sequence up to the main loop; false when the run ended on the way.
bool StartUp(Program& program, const std::string& commandLine);

// The main loop; returns when the run is over.
void MainLoop(Program& program);

// Alt-X on either main screen: saves, logs, asks the exit password, deletes the command batch
// and ends the run; returns to the screen when the password is refused.
void QuitProgram(Program& program);

// Highlights the cell under the pointer at pixel (x, y), 8 pixels a cell, and puts the last
// highlighted cell back.
void DrawMousePointer(Program& program, int x, int y);

}  // namespace taviro
