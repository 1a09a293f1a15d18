#pragma once

#include "machine/Boot.h"
#include "machine/TerminalHost.h"

namespace tvr {

// The interactive machine: boots, takes the program directory, shows the DOS prompt and types
// TVR, which runs the start batch and so the whole chain of runs. Ends when the start batch
// does; returns the process's exit status.
int RunInteractive(machine::TerminalHost& host, machine::BootOptions options);

}  // namespace tvr
