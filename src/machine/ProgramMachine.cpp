/*
 * Gives a program its machine for one run: Start resumes the saved state or boots afresh, and the
 * destructor shows the last screen, saves a resumed machine's state and stops the host.
 */
#include "machine/ProgramMachine.h"

namespace machine {

std::unique_ptr<ProgramMachine> ProgramMachine::Start(std::string& error) {
  std::unique_ptr<ProgramMachine> program(new ProgramMachine);
  std::optional<MachineState> state;
  std::optional<std::string> path = MachineStatePath();
  if (path) state = MachineState::Load(*path);
  // A damaged state file counts as none: the program boots a machine of its own.
  program->host_ = std::make_unique<TerminalHost>(true, state.has_value());
  if (!program->host_->IsTerminal()) {
    error = "standard input and output must be a terminal";
    return nullptr;
  }
  if (state) {
    program->booted_ = BootedMachine::Resume(*program->host_, *state, error);
    // The path is kept only after a resume, so a machine booted here writes no state file.
    if (program->booted_) program->statePath_ = *path;
  } else {
    BootOptions options;
    options.installDir = BootedMachine::InstalledDir();
    program->booted_ = BootedMachine::Boot(*program->host_, options, error);
  }
  if (!program->booted_) return nullptr;
  return program;
}

ProgramMachine::~ProgramMachine() {
  // A failed Start also ends here, with no machine to present or save.
  if (!booted_) return;
  booted_->Pc().Present();
  if (!statePath_.empty()) booted_->SaveState().Store(statePath_);
  host_->Stop();
}

}  // namespace machine
