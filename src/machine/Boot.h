#pragma once
// The boot of the machine: the configuration read, the drives mounted, the program directory
// made ready (TAVIRO.EXE in it), the environment set, the start directory entered and
// C:\AUTOEXEC.BAT run when it exists.

#include <memory>
#include <optional>
#include <string>

#include "machine/Machine.h"
#include "machine/MachineState.h"
#include "machine/dos/Dos.h"
#include "machine/dos/MachineConfig.h"
#include "machine/shell/CommandInterpreter.h"
#include "machine/shell/HostProgram.h"

namespace machine {

struct BootOptions {
  ConfigOverrides overrides;
  ConfigEnvironment environment = ConfigEnvironment::FromProcess();
  // The directory holding the installed executables (taviro beside tvr); empty: none.
  std::string installDir;
  bool runAutoexec = true;
  DosOptions dos;
};

// The keyboard of the interpreter's questions is the machine's keyboard.
class MachineConsole final : public ShellConsole {
 public:
  explicit MachineConsole(Machine& pc) : pc_(pc) {}
  Key ReadKey() override { return pc_.ReadKey(); }
  // The interpreter looks for Ctrl-C only between two pieces of its own work (batch lines,
  // DIR entries, files copied), so the look answers at once.
  std::optional<Key> PeekKey() override {
    pc_.MarkWork();
    auto key = pc_.PeekKey();
    pc_.MarkWork();
    return key;
  }
  void Bell() override { pc_.Tone(800, 2); }

 private:
  Machine& pc_;
};

// A booted machine: the PC, its DOS and its command interpreter.
class BootedMachine {
 public:
  // Boots on `host`. On a configuration error nothing is booted: the result is null and
  // `error` says what is wrong ("FILE:LINE: ...").
  static std::unique_ptr<BootedMachine> Boot(Host& host, const BootOptions& options,
                                             std::string& error);
  // Resumes the machine another process of this run saved: its configuration, DOS state,
  // screen and type-ahead. Nothing is run at boot.
  static std::unique_ptr<BootedMachine> Resume(Host& host, const MachineState& state,
                                               std::string& error, DosOptions dosOptions = {});

  // Runs C:\AUTOEXEC.BAT when it exists.
  void RunAutoexec();

  // Everything that crosses processes, and the same put back (after a program of the
  // machine's own ended). The configuration stays as it is.
  MachineState SaveState();
  void RestoreState(const MachineState& state);

  // Runs a program the interpreter found: a program of the machine's own on the terminal,
  // any other in a pseudo-terminal.
  int RunProgram(const ProgramRequest& request);
  // True for TAVIRO.EXE, ZUMRA.EXE and BELMO2.EXE in the program directory.
  static bool IsOwnProgram(std::string_view dosPath);

  Machine& Pc() { return pc_; }
  Dos& Disk() { return *dos_; }
  CommandInterpreter& Shell() { return *shell_; }
  const MachineConfig& Config() const { return config_; }

  // The directory of the running executable (/proc/self/exe), where taviro is installed.
  static std::string InstalledDir();

 private:
  BootedMachine(Host& host, MachineConfig config, DosOptions dosOptions);
  void PrepareProgramDirectory(const std::string& installDir);
  int RunOwnProgram(const ProgramRequest& request);

  Host& host_;
  MachineConfig config_;
  Machine pc_;
  // The state file this machine made for its own programs, when no tvr made one.
  std::string ownStatePath_;
  std::unique_ptr<Dos> dos_;
  MachineConsole console_;
  std::unique_ptr<CommandInterpreter> shell_;
  // Every other program, and the host commands, in a pseudo-terminal.
  std::unique_ptr<HostProgramRunner> hostPrograms_;

 public:
  ~BootedMachine();
};

}  // namespace machine
