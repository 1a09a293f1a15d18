#pragma once
// The machine as one of its own programs (TAVIRO.EXE, ZUMRA.EXE, BELMO2.EXE) gets it: resumed
// from the state file of the tvr that started it, or, started from a host shell, booted anew.
// At the end the state goes back to the file, so the batch that started the program goes on
// under the screen it left, in the directory it left.

#include <memory>
#include <optional>
#include <string>

#include "machine/Boot.h"
#include "machine/TerminalHost.h"

namespace machine {

class ProgramMachine {
 public:
  // nullptr with `error` set when there is no terminal or the machine cannot start.
  static std::unique_ptr<ProgramMachine> Start(std::string& error);
  // Writes the state back (when resumed) and gives the terminal back.
  ~ProgramMachine();

  BootedMachine& Booted() { return *booted_; }
  Machine& Pc() { return booted_->Pc(); }
  Dos& Disk() { return booted_->Disk(); }
  // True when a running tvr started this program (its state file was there and whole).
  bool Resumed() const { return !statePath_.empty(); }

 private:
  ProgramMachine() = default;

  std::unique_ptr<TerminalHost> host_;
  std::unique_ptr<BootedMachine> booted_;
  std::string statePath_;
};

}  // namespace machine
