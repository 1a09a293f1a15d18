// Processor time of `tvr --diagnose` left idle in a pseudo-terminal: the idle rule at work.
// Run: build/IdleBench [--benchmark_filter=...]; the figure is the counter cpu_percent.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

void DrainFor(int fd, std::chrono::milliseconds span) {
  auto end = std::chrono::steady_clock::now() + span;
  char buffer[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) > 0 && read(fd, buffer, sizeof buffer) <= 0)
      return;
  }
}

void BM_DiagnoseIdle(benchmark::State& state) {
  const auto idle = std::chrono::seconds(state.range(0));
  for (auto _ : state) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      setenv("TERM", "xterm-256color", 1);
      std::string tvr = std::string(TAVIRO_BUILD_DIR) + "/tvr";
      execl(tvr.c_str(), tvr.c_str(), "--diagnose", static_cast<char*>(nullptr));
      _exit(127);
    }
    DrainFor(master, std::chrono::milliseconds(500));  // start-up and first screen
    // The child's usage is known only at its end, so start-up counts too (it is small).
    DrainFor(master, idle);
    if (write(master, "\x1b\x1b", 2) != 2) state.SkipWithError("cannot type into the pty");
    DrainFor(master, std::chrono::milliseconds(300));
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    close(master);
    double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                 usage.ru_stime.tv_usec / 1e6;
    state.counters["cpu_seconds"] = cpu;
    state.counters["cpu_percent"] = 100.0 * cpu / (static_cast<double>(idle.count()) + 0.8);
  }
}
BENCHMARK(BM_DiagnoseIdle)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
