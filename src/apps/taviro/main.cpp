// TAVIRO.EXE: the program on the machine of the tvr that started it (or, started from a host
// shell, on a machine of its own). One run of the chain: it ends after writing the command
// batch, after the quit, or on a first-start path, and the machine's state goes back to the
// start batch that started it.

#include <cstdio>
#include <string>

#include "machine/Cp437.h"
#include "machine/ProgramMachine.h"
#include "taviro/Program.h"
#include "taviro/screen/Services.h"
#include "taviro/startup/Startup.h"

int main(int argc, char** argv) {
  std::string error;
  auto machine = machine::ProgramMachine::Start(error);
  if (!machine) {
    std::fprintf(stderr, "taviro: %s\n", error.c_str());
    return 1;
  }
  // Only a start by the start batch of a running tvr is a resume: outside one nobody would run
  // the command batch the program writes, so /B then counts for nothing.
  std::string commandLine;
  if (machine->Resumed())
    for (int i = 1; i < argc; ++i) {
      if (i > 1) commandLine += ' ';
      commandLine += machine::Utf8ToCp437(argv[i]).value_or("");
    }

  taviro::Services services(machine->Pc(), &machine->Disk(), &machine->Booted().Shell());
  {
    taviro::Program program(services);
    taviro::RunTaviro(program, commandLine);
  }
  return 0;
}
