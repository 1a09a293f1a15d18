// Fuzzes the command interpreter's readers of outside input: the command line (pipes,
// redirections, the command word, parameters and arguments, % expansion, wildcard names, a
// host command's arguments), batch files run by the interpreter on a machine whose drives C:
// and D: are fresh temporary directories, and what a host program prints into the page and
// the keys the terminal sends it. Nobody types: a question gets Ctrl-C at once, and after a few
// hundred looks at the keyboard (one before each batch line) Ctrl-C is waiting, so an endless GOTO
// loop ends too. No input may crash, hang or upset a sanitizer. Built by hand from the repository
// root, outside the CMake build:
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     fuzz/CommandLineFuzz.cpp src/machine/shell/CommandInterpreter.cpp \
//     src/machine/shell/InternalCommands.cpp src/machine/shell/CommandLine.cpp \
//     src/machine/shell/DosShellServices.cpp src/machine/dos/*.cpp src/machine/input/Key.cpp \
//     src/machine/shell/HostProgram.cpp src/machine/shell/PtyScreen.cpp \
//     src/machine/video/VideoMemory.cpp src/machine/Cp437.cpp -linih -lvterm \
//     -o build/CommandLineFuzz
//   build/CommandLineFuzz -max_total_time=120 -timeout=10
//
// The input is split at NUL bytes: the first piece is a command line, the others become
// A.BAT, B.BAT, ... in C:\ (and the first of them also X.TXT, a file for COPY and TYPE). The
// line runs, then A.BAT with two parameters; the line is also taken apart as a host command's
// arguments, and fed as a host program's output and as terminal input. Files are kept small
// (RLIMIT_FSIZE), so that "COPY F+F F" in a loop cannot fill the disk.

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos/Dos.h"
#include "machine/shell/CommandInterpreter.h"
#include "machine/shell/CommandLine.h"
#include "machine/shell/HostProgram.h"
#include "machine/shell/PtyScreen.h"
#include "machine/video/VideoMemory.h"

namespace {

constexpr std::uint8_t CtrlC = 3;

class NobodyTyping : public machine::ShellConsole {
 public:
  machine::Key ReadKey() override { return machine::Key::Char(CtrlC); }
  std::optional<machine::Key> PeekKey() override {
    if (++peeks_ < 300) return std::nullopt;
    return machine::Key::Char(CtrlC);
  }

 private:
  int peeks_ = 0;
};

// The pure parsers, with what must hold whatever the input.
void CheckParsers(std::string_view line) {
  if (auto stages = machine::ParsePipeline(line)) {
    if (stages->empty()) std::abort();
    for (const machine::PipelineStage& stage : *stages) {
      const machine::CommandWord split = machine::SplitCommandWord(stage.text);
      if (split.word.find_first_of(" \t/") != std::string::npos) std::abort();
    }
  }
  for (const std::string& p : machine::SplitParameters(line)) {
    if (p.empty()) std::abort();
  }
  for (const std::string& a : machine::SplitArguments(line)) {
    if (a.empty()) std::abort();
  }
  const std::vector<std::string> parameters{"T.BAT", "one", "two"};
  const std::string expanded = machine::ExpandBatchLine(
      line, parameters, line.size() % 4, [](std::string_view name) -> std::optional<std::string> {
        if (name == "PATH") return std::string("C:\\BIN");
        return std::nullopt;
      });
  if (line.find('%') == std::string_view::npos && expanded != line) std::abort();
  const std::size_t blank = line.find(' ');
  const std::string_view name = line.substr(0, blank);
  const std::string_view pattern = blank == std::string_view::npos ? "" : line.substr(blank + 1);
  machine::ApplyWildcardName(name, pattern);
  machine::MatchesEverything(line);
  machine::SplitHostArguments(line);
  const std::string plain = machine::PlainTerminalInput(line);
  if (line.find('\x1b') == std::string_view::npos && plain != line) std::abort();
}

// A host program's output drawn into a page, fed in pieces of a few bytes.
void CheckProgramOutput(std::string_view bytes) {
  machine::VideoMemory video;
  machine::PtyScreen screen(video, 1);
  const std::size_t piece = 1 + bytes.size() % 7;
  for (std::size_t i = 0; i < bytes.size(); i += piece) {
    screen.Feed(bytes.substr(i, piece));
    if (i % (piece * 8) == 0) screen.Flush();
  }
  screen.Flush();
  screen.TakeReplies();
  if (video.CursorRow(1) < 0 || video.CursorRow(1) >= video.Rows()) std::abort();
  if (video.CursorCol(1) < 0 || video.CursorCol(1) >= machine::VideoMemory::Columns) std::abort();
}

struct Machine {
  std::filesystem::path root;

  Machine() {
    std::string pattern = (std::filesystem::temp_directory_path() / "shellfuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    root = pattern;
    // Output to a file beyond the limit fails (EFBIG) instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{8 << 20, 8 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~Machine() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  void Run(const std::vector<std::string_view>& pieces) {
    std::error_code ignored;
    for (const char* dir : {"c", "d", "prog"}) {
      std::filesystem::remove_all(root / dir, ignored);
      std::filesystem::create_directories(root / dir, ignored);
    }
    for (std::size_t i = 1; i < pieces.size() && i <= 26; ++i) {
      const std::string name(1, static_cast<char>('a' + i - 1));
      std::ofstream(root / "c" / (name + ".bat"), std::ios::binary) << pieces[i];
      if (i == 1) std::ofstream(root / "c" / "x.txt", std::ios::binary) << pieces[i];
    }
    machine::MachineConfig config;
    config.drives[2].hostRoot = (root / "c").string();
    config.drives[3].hostRoot = (root / "d").string();
    config.drives[4].hostRoot = (root / "missing").string();  // E: is not ready
    config.programDir = (root / "prog").string();
    config.environment = {{"PATH", "C:\\BIN"}};
    config.printer = {machine::PrinterOutput::Kind::File, (root / "lpt1.prn").string()};
    machine::Dos dos(config);
    machine::VideoMemory video;
    NobodyTyping console;
    machine::CommandInterpreter shell(dos, video, console);
    shell.RunLine(pieces[0]);
    if (pieces.size() > 1) shell.RunBatch("A", {"one", "two"});
    shell.Prompt();
    machine::HostArguments(dos, pieces[0], (root / "c").string());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Machine machine;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nul = input.find('\0', start);
    pieces.push_back(input.substr(start, nul == std::string_view::npos ? nul : nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  CheckParsers(pieces[0]);
  CheckProgramOutput(input);
  machine.Run(pieces);
  return 0;
}
