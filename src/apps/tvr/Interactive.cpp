#include "Interactive.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "machine/MachineState.h"
#include "machine/dos/ProgramDirLock.h"

namespace tvr {

int RunInteractive(machine::TerminalHost& host, machine::BootOptions options) {
  options.runAutoexec = false;
  std::string error;
  auto booted = machine::BootedMachine::Boot(host, options, error);
  if (!booted) {
    host.Stop();
    std::fprintf(stderr, "tvr: %s\n", error.c_str());
    return 2;
  }
  // One tvr at a time owns the program directory, with its configuration and command batch.
  auto lock = machine::ProgramDirLock::Acquire(booted->Config().programDir, error);
  if (!lock) {
    host.Stop();
    std::fprintf(stderr, "tvr: %s\n", error.c_str());
    return 1;
  }
  std::string statePath = machine::CreateMachineStatePath();
  booted->RunAutoexec();

  machine::CommandInterpreter& shell = booted->Shell();
  // What the user would type at the prompt.
  auto type = [&](std::string_view line) {
    shell.Write(shell.Prompt());
    shell.Write(line);
    shell.Write("\r\n");
  };
  // At the first start there is no start batch yet: TAVIRO writes it. DOS writes a line feed
  // before its next prompt.
  std::uint8_t attributes = 0;
  if (booted->Disk().GetAttributes("C:\\TAVIRO\\TVR.BAT", attributes) != 0) {
    type("TAVIRO");
    shell.RunLineForCaller("TAVIRO");
  }
  type("TVR");
  shell.RunLine("TVR");
  booted->Pc().Present();
  machine::RemoveMachineStatePath(statePath);
  return 0;
}

}  // namespace tvr
