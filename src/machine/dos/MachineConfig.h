#pragma once
// The machine configuration: which host directories are the drives, where the program
// directory is, the DOS environment, the printer port, the speaker and the mouse.
//
// The file is $XDG_CONFIG_HOME/taviro/machine.conf (~/.config/taviro/machine.conf), an INI
// file. Every key is optional; a missing file means every default. A line whose first
// character is ";" or "#" is a comment. There are no comments after a value: a ";" there is
// part of the value, as in a DOS PATH. Section and key names are not case-sensitive.
//
//   [drives]
//   ; a letter A-Z and a host directory (defaults: C = $HOME, D = /)
//   C = /home/me
//   ; an empty value unmounts a default drive
//   D =
//   E = /media/usb
//   ; the volume label, up to 11 characters (default: none)
//   E.label = BACKUP
//   ; fixed or removable (default: removable under /media, /run/media and /mnt)
//   E.type = removable
//
//   [program]
//   ; the program directory, joined into C as C:\TAVIRO (default $XDG_DATA_HOME/taviro)
//   dir = ~/.local/share/taviro
//
//   [environment]
//   ; the DOS environment (default PATH = C:\TAVIRO); names are upper-cased as SET does,
//   ; an empty value leaves the variable out
//   PATH = C:\TAVIRO;C:\BIN
//   TEMP = C:\TMP
//
//   [printer]
//   ; file:PATH appends each job to a host file (a relative PATH is in the program
//   ; directory; the default is file:LPT1.PRN), command:CMD pipes each job to a host
//   ; command when the job ends
//   output = command:lp -o raw
//
//   [sound]
//   ; bell or off
//   mode = bell
//
//   [mouse]
//   ; yes or no
//   enabled = yes
//
// Host paths may start with "~/" for the home directory; otherwise they must be absolute.
// A drive whose directory does not exist is mounted but "not ready", like an empty floppy
// drive. The command-line options --config FILE, --drive L=DIR (DIR empty: unmount) and
// --program-dir DIR override the file; relative paths given there are taken from the current
// directory.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "machine/devices/Speaker.h"

namespace machine {

enum class DriveKind { Fixed, Removable };

struct DriveConfig {
  std::string hostRoot;  // absolute host directory in UTF-8; empty when the letter is unmounted
  std::string label;     // code page 437, upper case, at most 11 characters; empty for none
  DriveKind kind = DriveKind::Fixed;
  bool Mounted() const { return !hostRoot.empty(); }
};

struct PrinterOutput {
  enum class Kind { File, Command };
  Kind kind = Kind::File;
  std::string target;  // the absolute host file, or the shell command line
};

struct MachineConfig {
  std::string configPath;              // the file read, or looked for and missing
  std::array<DriveConfig, 26> drives;  // index 0 is A
  std::string programDir;
  // The DOS environment in code page 437, names upper case, in the order given.
  std::vector<std::pair<std::string, std::string>> environment;
  PrinterOutput printer;
  SoundMode sound = SoundMode::Bell;
  bool mouseEnabled = true;

  const DriveConfig& Drive(char letter) const;
  // The number of logical drives: the number of the highest mounted letter.
  int DriveCount() const;
  // The configuration as a file that loads back to the same values (the effective
  // configuration, overrides included, for the processes of one run).
  std::string ToIni() const;
};

// What the process environment gives the defaults.
struct ConfigEnvironment {
  std::string home;
  std::string xdgConfigHome;  // empty when unset
  std::string xdgDataHome;
  std::string currentDirectory;  // for relative paths on the command line
  static ConfigEnvironment FromProcess();
};

struct ConfigOverrides {
  std::optional<std::string> configPath;       // --config FILE
  std::map<char, std::string> driveOverrides;  // --drive L=DIR
  std::optional<std::string> programDir;       // --program-dir DIR
};

struct ConfigResult {
  std::optional<MachineConfig> config;
  // "FILE:LINE: what is wrong" for the file, "--drive E=...: what is wrong" for an option.
  std::string error;
};

ConfigResult LoadMachineConfig(const ConfigOverrides& overrides, const ConfigEnvironment& env);
// The same from a text instead of a file; `name` stands for the file in messages.
ConfigResult LoadMachineConfigText(const std::string& text, const std::string& name,
                                   const ConfigOverrides& overrides, const ConfigEnvironment& env);

}  // namespace machine
