// tvr: boots TAVIRO's machine in the current terminal.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "Diagnose.h"
#include "machine/Machine.h"
#include "machine/TerminalHost.h"

int main(int argc, char** argv) {
  CLI::App app{
      "tvr boots TAVIRO's PC-and-DOS machine in the current terminal and runs the start "
      "batch TVR.BAT, and so TAVIRO."};
  bool diagnose = false;
  app.add_flag("--diagnose", diagnose,
               "Show the glyph chart, the colour grid and the last key and mouse report, for "
               "when keys, mouse or colours look wrong. Esc twice ends it.");
  CLI11_PARSE(app, argc, argv);

  machine::TerminalHost host;
  if (!host.IsTerminal()) {
    std::fputs("tvr: standard input and output must be a terminal\n", stderr);
    return 2;
  }
  machine::Machine pc(host);
  if (diagnose) {
    tvr::RunDiagnose(pc);
    return 0;
  }
  std::fputs("tvr: the machine cannot boot yet; try tvr --diagnose\n", stderr);
  return 1;
}
