// What the pseudo-terminal of a host program costs: `cat` of a 10 MB text file through the
// pseudo-terminal, libvterm and the video memory, each presented frame rendered by the display
// into /dev/null, against `cat` of it into a pseudo-terminal that is only drained. Prints the
// best of a few runs of each and the ratio. Run: build/PtyBench [megabytes] [runs].

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine/Host.h"
#include "machine/dos/Dos.h"
#include "machine/shell/HostProgram.h"
#include "machine/video/Display.h"
#include "machine/video/VideoMemory.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

// A host whose presents go through the display into /dev/null.
class RenderingHost final : public machine::Host {
 public:
  // Colour output is 24-bit here (the `true`), and the 80 x 25 set below is the size DrainedCat
  // gives its terminal.
  RenderingHost() : display_(true), null_(open("/dev/null", O_WRONLY)) {
    display_.SetTerminalSize(80, 25);
  }
  ~RenderingHost() override { close(null_); }
  machine::Clock& TimeSource() override { return clock_; }
  // There is never any input, and Wait returns at once, so the host itself adds no idle time to
  // the figure.
  std::optional<machine::InputEvent> NextEvent() override { return std::nullopt; }
  void Wait(std::chrono::milliseconds) override {}
  // Rendering and the write both fall inside the timed run. A frame that changes nothing gives no
  // bytes: it still counts in `frames`, but makes no system call.
  void Present(const machine::VideoMemory& video, std::optional<std::pair<int, int>>) override {
    std::string bytes = display_.Render(video);
    ++frames;
    displayBytes += bytes.size();
    if (!bytes.empty() && write(null_, bytes.data(), bytes.size()) < 0) std::abort();
  }
  void Bell() override {}
  int TerminalRows() const override { return 25; }
  bool MouseAvailable() const override { return false; }
  void SetMouseReporting(bool) override {}

  long frames = 0;
  std::size_t displayBytes = 0;

 private:
  machine::SystemClock clock_;
  machine::Display display_;
  int null_;
};

double Seconds(Steady::time_point start) {
  return std::chrono::duration<double>(Steady::now() - start).count();
}

// `cat file` into a pseudo-terminal of 80 x 25 that is read and thrown away.
double DrainedCat(const std::string& file) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  // The clock starts before the fork, so starting `cat` is part of the time, just as main starts
  // its clock before runner.Run.
  auto start = Steady::now();
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
    // Reached only if the exec fails; _exit leaves without running the parent's exit handlers or
    // flushing its copied stdio buffers.
    _exit(127);
  }
  char buffer[1 << 16];
  // Ends on 0 and on -1 alike: on Linux, reading the master fails with EIO once the child has
  // closed its side.
  while (read(master, buffer, sizeof buffer) > 0) {
  }
  // Reaping has to follow the draining, since a `cat` blocked on a full terminal buffer would
  // never exit.
  waitpid(pid, nullptr, 0);
  close(master);
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int megabytes = argc > 1 ? std::atoi(argv[1]) : 10;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  fs::path root = fs::temp_directory_path() / ("ptybench-" + std::to_string(getpid()));
  fs::create_directories(root / "c");
  const std::string file = (root / "c" / "big.txt").string();
  {
    // The block closes the stream, so that the whole text is on disk before file_size and `cat`
    // look at it.
    std::ofstream out(file, std::ios::binary);
    std::string line;
    for (long n = 0; static_cast<long>(out.tellp()) < megabytes * 1000000L; ++n) {
      line = "Line " + std::to_string(n) + ": the quick brown fox jumps over the lazy dog";
      // Lengths cycle from 40 to 78, so no line wraps at 80 columns: n = 0 cuts the 51-character
      // text to 40, n = 38 pads its 52 characters with 26 dots.
      line.resize(40 + n % 39, '.');
      out << line << '\n';
    }
  }
  const double size = static_cast<double>(fs::file_size(file)) / 1e6;

  machine::MachineConfig config;
  // Index 2 is drive C:, so big.txt is found there as BIG.TXT.
  config.drives[2].hostRoot = (root / "c").string();
  config.programDir = (root / "prog").string();
  fs::create_directories(config.programDir);
  machine::Dos dos(config);

  double best = 1e9, bestDrained = 1e9;
  long frames = 0;
  std::size_t displayBytes = 0;
  for (int run = 0; run < runs; ++run) {
    // A new page and host for each run start the frame and byte counters at zero.
    machine::VideoMemory video;
    RenderingHost host;
    machine::HostProgramRunner runner(dos, video, host);
    machine::ProgramRequest request;
    request.commandWord = "cat";
    request.arguments = " BIG.TXT";
    request.hostCommand = true;
    auto start = Steady::now();
    if (runner.Run(request) != 0) {
      std::fprintf(stderr, "cat failed\n");
      return 1;
    }
    double seconds = Seconds(start);
    // The counters are taken along with the time, so the printed line describes one and the same
    // run.
    if (seconds < best) {
      best = seconds;
      frames = host.frames;
      displayBytes = host.displayBytes;
    }
    // The drained run follows directly in the same round, so a change in the machine's load tends
    // to touch both sides.
    bestDrained = std::min(bestDrained, DrainedCat(file));
  }
  fs::remove_all(root);

  std::printf("cat of %.1f MB, best of %d runs\n", size, runs);
  std::printf("  into the video memory:  %7.3f s  %7.1f MB/s  %ld frames, %.0f KB to the display\n",
              best, size / best, frames, static_cast<double>(displayBytes) / 1e3);
  std::printf("  into a drained pty:     %7.3f s  %7.1f MB/s\n", bestDrained, size / bestDrained);
  // For example, 0.30 s against 0.10 s prints 3.00; lower is better.
  std::printf("  ratio:                  %7.2f\n", best / bestDrained);
  return 0;
}
