// Fuzzes the reader of TAVIRO.CMD: LoadConfiguration on a booted headless machine, reading
// whatever the file holds. No content may crash it or leave it waiting for ever, and what it
// loads must settle into a file that loads and saves back to the same text. Built by hand from the
// repository root, outside the CMake build:
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     fuzz/TaviroCmdFuzz.cpp $(ls src/machine/*.cpp src/machine/*/*.cpp) \
//     $(find src/taviro -name '*.cpp') \
//     $(pkg-config --cflags --libs vterm inih libsodium) -lpthread -o build/TaviroCmdFuzz
//   build/TaviroCmdFuzz -max_total_time=120 -timeout=20 -rss_limit_mb=4096
//
// The script has no keys: a box that waits for one (a saved drive that is not there) gets an
// Esc from the starvation handler, a few times at most before the input counts as a hang.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "machine/Boot.h"
#include "machine/HeadlessHost.h"
#include "taviro/Program.h"
#include "taviro/config/Configuration.h"
#include "taviro/errors/ReportError.h"
#include "taviro/screen/Services.h"

namespace {

// One machine for the whole run: drive C over a temporary directory, D not ready, E a second
// drive, the program directory as C:\TAVIRO.
struct Rig {
  Rig() {
    std::string pattern = (std::filesystem::temp_directory_path() / "taviro-fuzz-XXXXXX").string();
    root = mkdtemp(pattern.data());
    for (const char* dir : {"/c", "/e", "/prog", "/cfg"})
      std::filesystem::create_directories(root + dir);
    std::ofstream(root + "/prog/taviro.exe");
    host.SetStarvationLimit(std::chrono::seconds(5));
    host.OnStarved([this] {
      if (++starved > 20) {
        std::fputs("TAVIRO.CMD reader waits for ever\n", stderr);
        std::abort();
      }
      host.PushText("\x1b");
    });
    machine::BootOptions options;
    options.overrides.driveOverrides = {{'C', root + "/c"}, {'D', ""}, {'E', root + "/e"}};
    options.overrides.programDir = root + "/prog";
    options.environment.home = root + "/c";
    options.environment.xdgConfigHome = root + "/cfg";
    options.environment.xdgDataHome = root + "/prog";
    options.environment.currentDirectory = root + "/c";
    options.runAutoexec = false;
    std::string error;
    booted = machine::BootedMachine::Boot(host, options, error);
    if (!booted) {
      std::fprintf(stderr, "boot: %s\n", error.c_str());
      std::abort();
    }
    booted->Disk().SetEnv("PATH", "C:\\TAVIRO");
    gateway = std::make_unique<taviro::Services>(booted->Pc(), &booted->Disk(), &booted->Shell());
  }
  ~Rig() {
    gateway.reset();
    booted.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  void Put(const std::string& content) {
    std::ofstream(root + "/prog/taviro.cmd", std::ios::binary | std::ios::trunc) << content;
  }
  std::string Get() const {
    std::ifstream in(root + "/prog/taviro.cmd", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Start-up's part before the load, then the load itself; the file as it saves again.
  std::string LoadAndSave() {
    gateway->SelectDisk(2);
    taviro::Program program(*gateway);
    taviro::InstallErrorReporter(program);
    program.session.HomeDir = "C:\\TAVIRO\\";
    program.session.CurrentDir = "C:\\";
    program.session.CurrentRoot = program.session.BootRoot = "C:\\";
    taviro::ReadEditorMaxLines(program);
    taviro::SetPrinterDefaults(program);
    taviro::LoadConfiguration(program);
    // As the editor file's load leaves it without a TVREDIT.TMP.
    program.editor.EditorLineCount = 0;
    taviro::SaveConfiguration(program);
    return Get();
  }

  std::string root;
  machine::HeadlessHost host;
  std::unique_ptr<machine::BootedMachine> booted;
  std::unique_ptr<taviro::Services> gateway;
  int starved = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rig rig;
  rig.starved = 0;
  rig.Put(std::string(reinterpret_cast<const char*>(data), size));
  // A damaged file may take one more round to settle: a plain-style line of four quotes loads
  // as a text of two quotes, which saves as it is and then loads as the empty text. From the
  // second save on, what is saved must load and save back unchanged.
  rig.Put(rig.LoadAndSave());
  const std::string twice = rig.LoadAndSave();
  rig.Put(twice);
  const std::string thrice = rig.LoadAndSave();
  if (twice != thrice) {
    std::fprintf(stderr, "saved:\n%s\nsaved again:\n%s\n", twice.c_str(), thrice.c_str());
    std::abort();
  }
  return 0;
}
