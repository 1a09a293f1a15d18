#pragma once
// The start batch TVR.BAT, which starts the program, runs the command batch it leaves and
// starts it again with /B; and the two first-start paths that lead to it: the installation
// (the program's directory added to the PATH line of AUTOEXEC.BAT) and the creation of a
// missing start batch. Both first-start paths end the run.

#include <string>
#include <vector>

#include "taviro/Program.h"

namespace taviro {

// The eleven lines of TVR.BAT for a home directory ending in "\" (without line ends).
std::vector<std::string> StartBatchLines(const std::string& homeDir);

// Writes HomeDir + TVR.BAT, replacing any old one.
void WriteStartBatch(Program& program);

// TVR.BAT was missing: says so, writes it and ends the run.
void CreateStartBatch(Program& program);

// TAVIRO.EXE is on no PATH directory: offers to add the start directory to AUTOEXEC.BAT's
// PATH line, writes the start batch there and ends the run.
void InstallDialogue(Program& program);

// One line of AUTOEXEC.BAT as the installation copies it: a PATH line gets `homeDir`
// appended after a ";".
std::string InstallPathLine(const std::string& line, const std::string& homeDir);

}  // namespace taviro
