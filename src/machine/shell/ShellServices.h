#pragma once
// What the command interpreter needs from the world around it, in the terms a DOS command
// interpreter uses: the DOS file services and environment (ShellServices), the keyboard
// (ShellConsole) and someone who runs the programs it finds (ProgramRequest). The interpreter
// itself keeps only its own state: echo, ERRORLEVEL, the running batch files.
//
// Paths are DOS paths in code page 437, as typed (relative, with or without a drive); the
// services resolve them. Every call returns a DOS error code (DosError), 0 for success.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/devices/Clock.h"
#include "machine/input/Key.h"

namespace machine {

// One entry of a directory search, as the transfer area carries it; the size is 64-bit.
struct ShellEntry {
  std::string name;  // the 8.3 name, "NAME.EXT"
  std::uint8_t attributes = 0;
  std::uint16_t time = 0;  // packed: hours << 11 | minutes << 5 | seconds / 2
  std::uint16_t date = 0;  // packed: (year - 1980) << 9 | month << 5 | day
  std::uint64_t size = 0;
};

// The date and time DATE and TIME show: the machine clock's local time.
using ShellDateTime = LocalDateTime;

class ShellServices {
 public:
  virtual ~ShellServices() = default;

  // Drives: 0 = A.
  virtual int CurrentDrive() = 0;
  virtual int SelectDrive(int drive) = 0;
  // The current directory of a drive, "\" or "\DIR\SUB" (without the drive).
  virtual int CurrentDirectory(int drive, std::string& path) = 0;
  virtual int ChangeDirectory(std::string_view path) = 0;
  // The full DOS path of `path`: drive, root and every component, upper case ("C:\A\B.TXT").
  virtual int FullPath(std::string_view path, std::string& full) = 0;

  // Every entry matching a pattern (it may name a directory and hold wildcards) that the
  // attribute mask lets through, in the machine's order. No match is FileNotFound (or
  // NoMoreFiles); a missing directory PathNotFound.
  virtual int List(std::string_view pattern, std::uint8_t mask, std::vector<ShellEntry>& out) = 0;
  virtual int GetAttributes(std::string_view path, std::uint8_t& attributes) = 0;

  virtual int ReadFile(std::string_view path, std::string& bytes) = 0;
  // Creates or truncates the file (or appends to it) and writes the bytes.
  virtual int WriteFile(std::string_view path, std::string_view bytes, bool append) = 0;
  // The machine's fast copy; it keeps the date.
  virtual int CopyFile(std::string_view from, std::string_view to) = 0;
  virtual int DeleteFile(std::string_view path) = 0;
  virtual int Rename(std::string_view from, std::string_view to) = 0;
  virtual int MakeDirectory(std::string_view path) = 0;
  virtual int RemoveDirectory(std::string_view path) = 0;

  virtual int FreeSpace(int drive, std::uint64_t& bytes) = 0;
  // The volume label of a drive; empty when it has none.
  virtual int VolumeLabel(int drive, std::string& label) = 0;

  // The printer port (PRN, LPT1).
  virtual int Print(std::string_view bytes) = 0;

  // The DOS environment. Names are upper case; setting an empty value removes the variable.
  virtual std::optional<std::string> GetEnv(std::string_view name) = 0;
  virtual void SetEnv(std::string_view name, std::string_view value) = 0;
  virtual std::vector<std::pair<std::string, std::string>> Environment() = 0;

  virtual ShellDateTime Now() = 0;
};

// The keyboard as the interpreter reads it for its questions ("Are you sure (Y/N)?",
// "Terminate batch job (Y/N)?", PAUSE). Ctrl-C arrives as the character 3.
class ShellConsole {
 public:
  virtual ~ShellConsole() = default;
  virtual Key ReadKey() = 0;                 // waits for a key
  virtual std::optional<Key> PeekKey() = 0;  // the waiting key, left in the buffer
  // The console's BEL (character 7) was written.
  virtual void Bell() {}
};

// A program the interpreter found (or, for a host command, did not find on the DOS PATH) and
// asks its owner to run.
struct ProgramRequest {
  std::string commandWord;  // as typed ("zip", "C:\TOOLS\ZIP.EXE")
  std::string arguments;    // the rest of the line as typed, from its blank or "/" on
  std::string dosPath;      // the .COM or .EXE found ("C:\TOOLS\ZIP.EXE"); empty for a host command
  bool hostCommand = false;  // not found on the DOS PATH: look the word up on the host's PATH
  // Standard input from a redirection or a pipe; nothing when it is the console.
  std::optional<std::string> input;
  // Set when standard output goes to a file or a pipe: the runner appends the program's
  // output here instead of showing it.
  std::string* output = nullptr;
};

// What a program runner returns besides an exit code (0-255, the new ERRORLEVEL).
namespace ProgramResult {
// Nothing could be run under that name: the interpreter says "Bad command or file name".
inline constexpr int NotFound = -1;
// The program ended by a signal or a crash: the interpreter ends every running batch file
// (the runner has written its message), so a failing program cannot loop through a batch.
inline constexpr int AbortBatch = -2;
}  // namespace ProgramResult

}  // namespace machine
