// Directory search over a large directory against find(1) on the same directory, and the cost
// of resolving one aliased path.
//
//   DosBench [ENTRIES]   (default 100000)
//
// Builds a temporary directory of ENTRIES files (half 8.3 names, half long names that need
// aliases, with sizes and dates), then times, as the median of several rounds:
//   - find DIR -maxdepth 1 -printf '%s %T@\n' > /dev/null
//   - find first / find next over DIR\*.* with mask 0x3F, reading every result's size and date,
//     with a fresh machine each round (cold: the directory is read and named again) and with
//     one machine (warm: the directory's names are cached)
//   - resolving one aliased path, warm and cold.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "machine/dos/Dos.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work) {
  auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(int rounds, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i)
    times.push_back(Seconds(work));
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void RunFind(const std::string& dir) {
  const char* argv[] = {"find", dir.c_str(), "-maxdepth", "1", "-printf", "%s %T@\\n", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char**>(argv), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace machine;
  int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
  std::string root = (std::filesystem::temp_directory_path() / "dos-bench-XXXXXX").string();
  if (!mkdtemp(root.data())) return 1;
  std::string dir = root + "/big";
  std::filesystem::create_directory(dir);
  std::printf("building %d entries in %s ...\n", entries, dir.c_str());
  std::string longName;
  for (int i = 0; i < entries; ++i) {
    char name[64];
    if (i % 2)
      std::snprintf(name, sizeof name, "a long document name %06d.txt", i);
    else
      std::snprintf(name, sizeof name, "F%07d.DAT", i);
    if (i == entries / 2 + 1) longName = name;
    int fd = open((dir + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    if (ftruncate(fd, i * 37) != 0) return 1;
    close(fd);
  }
  // The directory has to settle before its names may be cached (see DirectoryCache).
  usleep(200000);

  MachineConfig config;
  config.drives[2].hostRoot = root;
  config.programDir = root + "/prog";
  const int rounds = 9;

  std::uint64_t total = 0;
  std::size_t count = 0;
  auto search = [&](Dos& dos) {
    FindState state;
    FindResult r;
    total = 0;
    count = 0;
    for (int e = dos.FindFirst("C:\\BIG\\*.*", 0x3F, state, r); e == 0;
         e = dos.FindNext(state, r)) {
      total += r.size + r.date + r.time;
      ++count;
    }
  };
  // The three runs of a round follow each other, so that the load of the machine at the
  // moment weighs on all of them alike; the ratios are taken per round.
  RunFind(dir);  // both sides start from a warm inode cache
  Dos warmDos(config);
  search(warmDos);
  std::vector<double> finds, colds, warms, coldRatios, warmRatios;
  for (int round = 0; round < rounds; ++round) {
    double find = Seconds([&] { RunFind(dir); });
    double cold = Seconds([&] {
      Dos dos(config);
      search(dos);
    });
    double warm = Seconds([&] { search(warmDos); });
    finds.push_back(find);
    colds.push_back(cold);
    warms.push_back(warm);
    coldRatios.push_back(cold / find);
    warmRatios.push_back(warm / find);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  double find = median(finds);
  double cold = median(colds);
  double warm = median(warms);

  // The alias of one long name, found by listing.
  std::string alias;
  {
    FindState state;
    FindResult r;
    std::string wanted = dir + "/" + longName;
    for (int e = warmDos.FindFirst("C:\\BIG\\A*.TXT", 0x3F, state, r); e == 0 && alias.empty();
         e = warmDos.FindNext(state, r)) {
      std::string host;
      if (warmDos.ToHostPath("C:\\BIG\\" + r.name, host) == 0 && host == wanted) alias = r.name;
    }
  }
  std::string host;
  const int lookups = 10000;
  double resolveWarm = Seconds([&] {
                         for (int i = 0; i < lookups; ++i)
                           warmDos.ToHostPath("C:\\BIG\\" + alias, host);
                       }) /
                       lookups;
  double resolveCold = Median(rounds, [&] {
    Dos dos(config);
    dos.ToHostPath("C:\\BIG\\" + alias, host);
  });

  std::printf("entries listed: %zu (checksum %llu)\n", count,
              static_cast<unsigned long long>(total));
  std::printf("find -maxdepth 1 -printf '%%s %%T@\\n':      %8.1f ms\n", find * 1e3);
  std::printf("find first / next, cold (fresh machine):  %8.1f ms   ratio %.2f\n", cold * 1e3,
              median(coldRatios));
  std::printf("find first / next, warm (names cached):   %8.1f ms   ratio %.2f\n", warm * 1e3,
              median(warmRatios));
  std::printf("resolve %s -> %s\n", ("C:\\BIG\\" + alias).c_str(), host.c_str());
  std::printf("resolve one aliased path, warm:           %8.2f us\n", resolveWarm * 1e6);
  std::printf("resolve one aliased path, cold:           %8.1f ms\n", resolveCold * 1e3);

  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
