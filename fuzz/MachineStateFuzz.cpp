// Fuzzes the readers of the machine's own files: the machine state that crosses processes and
// the machine configuration. No input may crash them, and a state that parses must write back
// to the same text. Built by hand from the repository root, outside the CMake build:
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     fuzz/MachineStateFuzz.cpp src/machine/MachineState.cpp src/machine/dos/MachineConfig.cpp \
//     src/machine/dos/DosNames.cpp \
//     src/machine/video/VideoMemory.cpp src/machine/Cp437.cpp -linih -o build/MachineStateFuzz
//   build/MachineStateFuzz -max_total_time=60

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "machine/MachineState.h"
#include "machine/dos/MachineConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto state = machine::MachineState::Parse(text)) {
    std::string again = state->Serialise();
    auto reparsed = machine::MachineState::Parse(again);
    if (!reparsed || reparsed->Serialise() != again) std::abort();
  }
  machine::ConfigEnvironment env;
  env.home = "/home/fuzz";
  env.currentDirectory = "/tmp";
  auto config = machine::LoadMachineConfigText(std::string(text), "fuzz.conf", {}, env);
  if (config.config) {
    // The effective configuration must load back.
    auto again = machine::LoadMachineConfigText(config.config->ToIni(), "again", {}, env);
    if (!again.config) std::abort();
  }
  return 0;
}
