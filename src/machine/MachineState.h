#pragma once
// The machine state that crosses processes. A run of the chain has one machine, as a PC keeps
// its video memory and DOS its state while programs come and go: before the machine hands
// the terminal to one of its own programs it writes this state to the file named by
// TAVIRO_MACHINE, the program resumes the machine from it, and writes it back when it ends.
//
// The file is text with length-prefixed sections, so a damaged or truncated file is told
// from a good one:
//   TAVIRO-MACHINE 1
//   <name> <byte count>\n<bytes>\n     for the sections rows, cursor, typeahead, screen, dos
//                                      and config

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/input/Key.h"
#include "machine/video/VideoMemory.h"

namespace machine {

struct MachineState {
  int rows = 25;
  int cursorRow = 0;
  int cursorCol = 0;
  std::uint8_t cursorStart = VideoMemory::DefaultCursorStart;
  std::uint8_t cursorEnd = VideoMemory::DefaultCursorEnd;
  std::vector<Cell> screen;  // the shown page, rows x 80
  std::vector<Key> typeAhead;
  std::string dos;     // the DOS state: current drive, directories, environment
  std::string config;  // the effective configuration as INI text

  // The shown page of `video` and its cursor and mode.
  void TakeScreen(const VideoMemory& video);
  // Puts the screen back on the shown page of `video`, with its cursor and mode.
  void PutScreen(VideoMemory& video) const;

  std::string Serialise() const;
  // nullopt for anything that is not a complete state.
  static std::optional<MachineState> Parse(std::string_view text);

  // The state file: written beside and renamed over, so a reader never sees half of it;
  // a missing or damaged file loads as nothing.
  bool Store(const std::string& path) const;
  static std::optional<MachineState> Load(const std::string& path);
};

// Where the state file of this run is: TAVIRO_MACHINE, or nothing outside a running tvr.
std::optional<std::string> MachineStatePath();
// Makes a fresh state file path for a new run, in $XDG_RUNTIME_DIR or a private directory
// under /tmp, and sets TAVIRO_MACHINE to it for the processes this one starts.
std::string CreateMachineStatePath();
// Removes the state file (and its private directory) at the end of the run.
void RemoveMachineStatePath(const std::string& path);

}  // namespace machine
