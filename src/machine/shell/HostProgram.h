#pragma once
// Host programs and host commands: a .COM or .EXE the interpreter found on a drive that is an
// executable host file, or a command word found nowhere in DOS and looked up, in lower case,
// on the host's PATH. Each runs in a pseudo-terminal of 80 x the mode's rows with
// TERM=xterm-256color, the host environment and the host directory of the current DOS
// directory as its working directory. A terminal emulator started from the page being drawn
// on (PtyScreen) writes what it prints into that page, and the display shows it at most about
// every 15 ms while output streams. The terminal's raw input goes to the program, so Ctrl-C
// reaches it through the pseudo-terminal as in any terminal.
//
// Results: the exit code (0-255); a program ended by a signal gives 128 + the signal, as a
// shell reports it (capped at 255). ProgramResult::NotFound, so that the interpreter says "Bad
// command or file name", when the host command is on no PATH directory as an executable
// file, or when the .COM or .EXE found is not an executable host file (a DOS binary cannot
// run here either).
//
// Redirection: with ProgramRequest::output the program's standard output is a pipe whose
// bytes are appended there (standard error still shows); with ProgramRequest::input its
// standard input is a pipe fed with that text and then closed. Without redirected input and
// without a terminal (a headless machine, `tvr -c` in a pipe) standard input is /dev/null, so
// a program that reads it ends instead of waiting for keys that cannot come.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "machine/shell/ShellServices.h"

namespace machine {

class Dos;
class Host;
class VideoMemory;

// The arguments a host program gets for the rest of a command line: split at blanks and tabs,
// double quotes grouping (and removed). An argument naming an existing DOS path becomes its
// host path, so an alias reaches its long name; one with DOS wildcards (* ?) that match
// becomes the matching host paths, sorted as a shell sorts them; any other is passed as typed.
// A path below `workDir` (the program's working directory) is given relative to it, as a
// shell would have it (`vi REPORT.TXT` edits report.txt). Arguments starting with "/" or "-"
// are host paths or switches and stay as typed: DOS would take "/" for its root. Code page
// 437 becomes UTF-8.
std::vector<std::string> SplitHostArguments(std::string_view arguments);
std::vector<std::string> HostArguments(Dos& dos, std::string_view arguments,
                                       const std::string& workDir);

// The terminal's input as a program in a pseudo-terminal expects it. While the machine holds
// the terminal, the terminal reports keys in its extended forms (CSI u, modifyOtherKeys) and
// may report the mouse; those become the plain bytes of a terminal in its default modes
// (Ctrl-C the byte 3, Esc the byte 27), and mouse reports are dropped. Everything else passes
// unchanged.
std::string PlainTerminalInput(std::string_view raw);

// The host path of an executable `name` on the PATH `path` (colon-separated; an empty entry
// is the working directory); a name with a slash is taken as it is. Empty when there is none.
std::string FindOnHostPath(const std::string& name, std::string_view path);

class HostProgramRunner {
 public:
  // The time between two presents while output streams.
  static constexpr int PresentIntervalMs = 15;

  HostProgramRunner(Dos& dos, VideoMemory& video, Host& host);

  int Run(const ProgramRequest& request);

 private:
  int Execute(const std::string& file, std::vector<std::string> argv, const std::string& workDir,
              const ProgramRequest& request);

  Dos& dos_;
  VideoMemory& video_;
  Host& host_;
};

}  // namespace machine
