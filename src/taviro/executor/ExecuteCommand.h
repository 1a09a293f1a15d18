#pragma once
// The one routine every command of the program passes through. It carries out the program's
// own commands, runs DOS internal commands (and words it cannot find as programs) through the
// command interpreter while the program waits, and hands programs and editor blocks to DOS by
// writing the command batch $TAVIRO$.BAT and ending the run.

#include <string>

#include "taviro/Program.h"

namespace taviro {

namespace ExecuteMode {
inline constexpr int Normal = 0;
inline constexpr int Queued = 1;  // waiting items, timed events: no questions, no screen swap
inline constexpr int Stay = 2;    // programs run as a child instead of through the batch
inline constexpr int Repeat = 3;  // offers LastCommand for editing first
}  // namespace ExecuteMode

inline constexpr char CommandBatchName[] = "$TAVIRO$.BAT";

// `command` may be emptied (screen mode commands); `mode` may be changed by a directory copy.
void ExecuteCommand(Program& program, std::string& command, int& mode);

// Appends one line to TAVIRO.LOG when "Log all commands" is "y".
void LogLine(Program& program, const std::string& text);

// "ok" when the action may go on: the password check when one is installed, otherwise only
// while the protection is off.
std::string CheckPassword(Program& program, const std::string& prompt, int& mode,
                          const std::string& command);

}  // namespace taviro
