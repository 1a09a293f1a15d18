#include "machine/ProgramMachine.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace machine {

std::unique_ptr<ProgramMachine> ProgramMachine::Start(std::string& error) {
  std::unique_ptr<ProgramMachine> program(new ProgramMachine);
  std::optional<MachineState> state;
  std::optional<std::string> path = MachineStatePath();
  if (path) {
    std::ifstream in(*path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    state = MachineState::Parse(text.str());
  }
  // A damaged state file counts as none: the program boots a machine of its own.
  program->host_ = std::make_unique<TerminalHost>(true, state.has_value());
  if (!program->host_->IsTerminal()) {
    error = "standard input and output must be a terminal";
    return nullptr;
  }
  if (state) {
    program->booted_ = BootedMachine::Resume(*program->host_, *state, error);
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
  if (!booted_) return;
  booted_->Pc().Present();
  if (!statePath_.empty()) {
    std::string tmp = statePath_ + ".new";
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << booted_->SaveState().Serialise();
    out.close();
    if (out) std::rename(tmp.c_str(), statePath_.c_str());
  }
  host_->Stop();
}

}  // namespace machine
