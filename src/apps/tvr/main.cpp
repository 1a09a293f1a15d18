// tvr: boots TAVIRO's machine in the current terminal.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Diagnose.h"
#include "Interactive.h"
#include "machine/Boot.h"
#include "machine/Machine.h"
#include "machine/StreamHost.h"
#include "machine/TerminalHost.h"

namespace {

// Shown below the option list by --help. As a raw string it prints its backslashes and indents
// exactly as they stand here.
constexpr const char* FilesHelp = R"(Files:
  $XDG_CONFIG_HOME/taviro/machine.conf (~/.config/taviro/machine.conf)
      The machine configuration (INI): [drives] C = DIR, C.label = NAME,
      C.type = fixed|removable; [program] dir = DIR; [environment] NAME = VALUE
      (default PATH = C:\TAVIRO); [printer] output = file:PATH | command:CMD;
      [sound] mode = bell|off; [mouse] enabled = yes|no. Optional: every value
      has a default (C is $HOME, D is /).
  $XDG_DATA_HOME/taviro/ (~/.local/share/taviro/)
      The program directory, joined into drive C as C:\TAVIRO. It holds
      TAVIRO.EXE (a link to the installed taviro), the start batch TVR.BAT,
      TAVIRO.CMD (settings and working state), the command batch $TAVIRO$.BAT,
      TAVIRO.LOG, LPT1.PRN (the default printer output) and a lock file: one
      tvr at a time owns the directory.
  C:\AUTOEXEC.BAT
      Run at boot when it exists, as DOS did.)";

// Parses "L=DIR" into the overrides; false with a message on a malformed value.
bool AddDrive(const std::string& value, machine::ConfigOverrides& overrides, std::string& error) {
  // The size is tested first, so that value[1] exists. "C=" passes with an empty directory; "C:/x"
  // and "1=/x" do not. The cast matters because isalpha is undefined for negative char values.
  if (value.size() < 2 || value[1] != '=' || !std::isalpha(static_cast<unsigned char>(value[0]))) {
    error = "--drive " + value + ": expected a letter, \"=\" and a directory, as C=/home/me";
    return false;
  }
  // The letter is the key in upper case, so c=/a followed by C=/b leaves one entry, /b. "E="
  // stores an empty directory for E, the form that unmounts it.
  overrides.driveOverrides[static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])))] =
      value.substr(2);
  return true;
}

// The screen's text rows, down to the last one that holds anything.
void PrintScreen(const machine::VideoMemory& video) {
  // Only line feeds at the very end are dropped; an empty row between two filled ones stays. An
  // empty screen prints nothing, not even a line feed.
  std::string text = video.PageText(video.ShownPage());
  while (!text.empty() && (text.back() == '\n'))
    text.pop_back();
  if (!text.empty()) std::printf("%s\n", text.c_str());
}

// Serves -c on both kinds of host. The options still have runAutoexec at its default of true here,
// so AUTOEXEC.BAT runs before the line, inside Boot. A failed boot gives 2, a status the line
// itself can also give; the message on stderr tells them apart.
int RunOneLine(machine::Host& host, const machine::BootOptions& options, const std::string& line,
               bool printScreen) {
  std::string error;
  auto booted = machine::BootedMachine::Boot(host, options, error);
  if (!booted) {
    std::fprintf(stderr, "tvr: %s\n", error.c_str());
    return 2;
  }
  // The result becomes the process's exit status, of which the system keeps the low eight bits:
  // 256 would arrive as 0.
  int level = booted->Shell().RunLine(line);
  booted->Pc().Present();
  // Printed only after the line has ended, so this is the final screen; rows that scrolled off it
  // are not in the output.
  if (printScreen) PrintScreen(booted->Pc().PeekVideo());
  return level;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "tvr boots TAVIRO's PC-and-DOS machine in the current terminal and runs the start "
      "batch TVR.BAT, and so TAVIRO."};
  app.footer(FilesHelp);
  bool diagnose = false;
  std::string line;
  std::string configPath;
  std::string programDir;
  std::vector<std::string> drives;
  app.add_option("-c", line,
                 "Run one command line in the machine's command interpreter and end with its "
                 "ERRORLEVEL as the exit status, as COMMAND /C does. When standard output is "
                 "not a terminal, the screen's text rows are printed at the end instead.");
  app.add_flag("--diagnose", diagnose,
               "Show the glyph chart, the colour grid and the last key and mouse report, for "
               "when keys, mouse or colours look wrong. Esc twice ends it.");
  app.add_option("--config", configPath, "Read the machine configuration from FILE.");
  app.add_option("--drive", drives,
                 "Mount drive L on host directory DIR (L=DIR; an empty DIR unmounts L). "
                 "May be given more than once.")
      ->type_name("L=DIR");
  app.add_option("--program-dir", programDir,
                 "Use DIR as the program directory joined as C:\\TAVIRO.");
  // The macro returns from main by itself on --help or on arguments it cannot parse, so the code
  // below sees only parsed options.
  CLI11_PARSE(app, argc, argv);

  machine::BootOptions options;
  options.installDir = machine::BootedMachine::InstalledDir();
  // Overrides are set only when the option has a value; otherwise the fields keep their defaults
  // for the configuration loader.
  if (!configPath.empty()) options.overrides.configPath = configPath;
  if (!programDir.empty()) options.overrides.programDir = programDir;
  // Drives are taken in the order given. The first malformed one ends the program before a host
  // exists, so the terminal is still untouched when the message is printed.
  for (const auto& drive : drives) {
    std::string error;
    if (!AddDrive(drive, options.overrides, error)) {
      std::fprintf(stderr, "tvr: %s\n", error.c_str());
      return 2;
    }
  }

  bool terminal = isatty(0) && isatty(1);
  // Counting the option, not testing the line for emptiness, lets -c "" run as an empty line. A
  // redirected standard input is enough to come here, even when the output is a terminal.
  if (app.count("-c") && !terminal) {
    machine::StreamHost host;
    return RunOneLine(host, options, line, true);
  }
  if (!terminal) {
    std::fputs("tvr: standard input and output must be a terminal\n", stderr);
    return 2;
  }
  // Created only once both streams are known to be terminals, and shared by the three modes below.
  // With both -c and --diagnose given, -c wins.
  machine::TerminalHost host;
  if (app.count("-c")) return RunOneLine(host, options, line, false);
  if (diagnose) {
    // The diagnose screen needs only the bare PC: no configuration file is read and no drive is
    // mounted, so it works even when the configuration is broken.
    machine::Machine pc(host);
    tvr::RunDiagnose(pc);
    return 0;
  }
  return tvr::RunInteractive(host, options);
}
