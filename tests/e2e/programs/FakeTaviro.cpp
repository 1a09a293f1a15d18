// A stand-in for TAVIRO.EXE in the end-to-end tests of the chain of runs. What it does is set
// by FAKE_TAVIRO_MODE:
//   chain  first run: goes to C:\WORK, writes a command batch that runs a host command and
//          re-enters the start batch; second run: checks that the host command's output is on
//          the screen it resumed and that it is in C:\WORK, writes C:\TAVIRO\RESULT.TXT, and
//          ends without a command batch.
//   crash  aborts at once.
//   wait   waits for a key, then ends.
//   loop   ends FAKE_TAVIRO_RUNS times with a command batch that runs the host command
//          `true` and re-enters the start batch, then ends for good (the chain's round trip).

#include <cstdio>
#include <cstdlib>
#include <string>

#include "machine/ProgramMachine.h"

namespace {

constexpr const char* CommandBatch = "C:\\TAVIRO\\$TAVIRO$.BAT";
constexpr const char* Counter = "C:\\TAVIRO\\RUNS.TXT";

void WriteText(machine::Dos& dos, const std::string& path, const std::string& text) {
  dos.WriteStore(path, text);
}

}  // namespace

int main() {
  const char* mode = std::getenv("FAKE_TAVIRO_MODE");
  std::string which = mode ? mode : "chain";
  if (which == "crash") std::abort();

  std::string error;
  auto program = machine::ProgramMachine::Start(error);
  if (!program) {
    std::fprintf(stderr, "fake taviro: %s\n", error.c_str());
    return 1;
  }
  machine::Dos& dos = program->Disk();
  if (which == "wait") {
    program->Pc().ReadKey();
    return 0;
  }

  std::string runs;
  dos.ReadFile(Counter, runs);
  if (which == "loop") {
    const char* limit = std::getenv("FAKE_TAVIRO_RUNS");
    int done = runs.empty() ? 0 : std::atoi(runs.c_str());
    if (done >= (limit ? std::atoi(limit) : 1)) {
      dos.Delete(CommandBatch);
      return 0;
    }
    WriteText(dos, Counter, std::to_string(done + 1));
    WriteText(dos, CommandBatch, "true\r\nC:\\TAVIRO\\TVR\r\n");
    return 0;
  }
  if (runs.empty()) {
    WriteText(dos, Counter, "1");
    dos.MakeDirectory("C:\\WORK");
    dos.ChangeDirectory("C:\\WORK");
    WriteText(dos, CommandBatch, "expr 40 + 2\r\nC:\\TAVIRO\\TVR\r\n");
    return 0;
  }
  std::string screen = program->Pc().PeekVideo().PageText(0);
  std::string current;
  dos.GetCurrentDirectory(dos.CurrentDrive(), current);
  std::string result =
      std::string(program->Resumed() ? "resumed" : "booted") + " " + current +
      (screen.find("\n42\n") != std::string::npos ? " output-found" : " no-output");
  WriteText(dos, "C:\\TAVIRO\\RESULT.TXT", result);
  dos.Delete(CommandBatch);
  return 0;
}
