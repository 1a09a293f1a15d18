// The start of TAVIRO.EXE as the start batch makes it, as a whole-process figure: from the fork
// of `taviro /B` (resuming the machine of a tvr from its state file) to the moment its first
// complete screen (the title line and the divider down to the last row) stands in the
// terminal. The terminal is a pseudo-terminal read through libvterm; the program is killed
// once the screen is there. Goal: under 20 ms.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine/Boot.h"
#include "machine/HeadlessHost.h"

namespace {

namespace fs = std::filesystem;

struct Fixture {
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "taviro-start-XXXXXX").string();
    root = mkdtemp(pattern.data());
    fs::create_directories(root + "/home");
    machine::HeadlessHost host;
    machine::BootOptions options;
    options.overrides.driveOverrides = {{'C', root + "/home"}, {'D', ""}};
    options.overrides.programDir = root + "/program";
    options.environment.home = root + "/home";
    options.environment.xdgConfigHome = root + "/config";
    options.environment.currentDirectory = root + "/home";
    options.installDir = TAVIRO_BUILD_DIR;
    options.runAutoexec = false;
    std::string error;
    auto booted = machine::BootedMachine::Boot(host, options, error);
    if (!booted) std::abort();
    std::ofstream(root + "/program/tvr.bat") << "ECHO OFF\r\n";
    state = booted->SaveState().Serialise();
  }
  ~Fixture() {
    if (!getenv("KEEP")) fs::remove_all(root);
  }
  std::string root;
  std::string state;
};

// The terminal's answers to the program's queries go back to it.
void OnOutput(const char* bytes, size_t length, void* user) {
  const int master = *static_cast<int*>(user);
  if (write(master, bytes, length) < 0) return;
}

bool ScreenComplete(VTermScreen* screen) {
  auto cellIs = [&](int row, int col, uint32_t ch) {
    VTermScreenCell cell;
    return vterm_screen_get_cell(screen, VTermPos{row, col}, &cell) && cell.chars[0] == ch;
  };
  return cellIs(0, 0, 'T') && cellIs(0, 5, 'o') && cellIs(24, 39, 0x2502) && cellIs(0, 39, 0x2502);
}

void TaviroStart(benchmark::State& state) {
  Fixture fixture;
  const std::string statePath = fixture.root + "/state";
  const std::string binary = std::string(TAVIRO_BUILD_DIR) + "/taviro";
  double firstOutput = 0;  // seconds, summed: when the program first wrote to the terminal
  for (auto _ : state) {
    std::ofstream(statePath, std::ios::binary | std::ios::trunc) << fixture.state;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      setenv("TAVIRO_MACHINE", statePath.c_str(), 1);
      setenv("TERM", "xterm-256color", 1);
      setenv("HOME", (fixture.root + "/home").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (fixture.root + "/config").c_str(), 1);
      execl(binary.c_str(), binary.c_str(), "/B", static_cast<char*>(nullptr));
      _exit(127);
    }
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, OnOutput, &master);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    bool complete = false;
    bool anything = false;
    char buffer[65536];
    while (!complete) {
      pollfd fd{master, POLLIN, 0};
      if (poll(&fd, 1, 5000) <= 0) break;
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0) break;
      if (!anything) {
        anything = true;
        firstOutput +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      }
      vterm_input_write(vt, buffer, static_cast<size_t>(got));
      complete = ScreenComplete(screen);
    }
    const auto end = std::chrono::steady_clock::now();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(master);
    vterm_free(vt);
    if (!complete) {
      state.SkipWithError("the first screen never became complete");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["first_output_ms"] =
      benchmark::Counter(firstOutput * 1000 / static_cast<double>(state.iterations()));
}
BENCHMARK(TaviroStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
