#pragma once
// The machine's DOS command interpreter: what COMMAND.COM does for one command line, for a
// batch file, and for the chain of batch files the start batch runs.
//
// Output goes through teletype output on the page being drawn on, in attribute 0x07, so the
// screen shows (and a caller reads back) what DOS would have left there. A line's output can
// be redirected (<, >, >>) and piped (|); a pipe passes the text of one command to the
// standard input of the next.
//
// Programs: the interpreter searches a command word in the current directory and then along
// the DOS PATH as NAME.COM, NAME.EXE and NAME.BAT. A .BAT runs here as a batch file; a .COM or
// .EXE, and a word found nowhere (a host command), go to the program runner. Without a runner,
// or when the runner answers ProgramResult::NotFound, the interpreter says
// "Bad command or file name".
//
// Choices where DOS left nothing to copy: VER says "DOS Version 6.22"; DATE and TIME show the
// host clock and answer "Access denied" to a new value; FOR over a wildcard gives each file
// with the directory part as typed; TYPE shows a host file's bare line feeds as new lines;
// questions and the critical error ("Abort, Retry, Fail?") go to the screen even when the
// output is redirected, and DEL's question takes its answer from redirected input ("ECHO Y|
// DEL *.*"). Ctrl-C is noticed between batch lines and inside long commands (DIR, TYPE, COPY,
// FOR) through ShellConsole::PeekKey.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos/DosError.h"
#include "machine/shell/ShellServices.h"

namespace machine {

class Dos;
class VideoMemory;

class CommandInterpreter {
 public:
  using ProgramRunner = std::function<int(const ProgramRequest&)>;

  // On the machine's DOS.
  CommandInterpreter(Dos& dos, VideoMemory& video, ShellConsole& console);
  // On any services (the tests' fakes).
  CommandInterpreter(ShellServices& services, VideoMemory& video, ShellConsole& console);
  ~CommandInterpreter();
  CommandInterpreter(const CommandInterpreter&) = delete;
  CommandInterpreter& operator=(const CommandInterpreter&) = delete;

  void SetProgramRunner(ProgramRunner runner) { runner_ = std::move(runner); }

  // Runs one command line as COMMAND /C does, a batch file it names included, and returns
  // ERRORLEVEL afterwards. Inside a running batch file, a batch started without CALL replaces
  // the running one.
  int RunLine(std::string_view line);
  // The same, then the line feed DOS writes before its next prompt: a caller that starts it
  // with the cursor on the last row finds the command's last line of output two rows above the
  // bottom, and the line above it on the row before.
  int RunLineForCaller(std::string_view line);
  // Runs a batch file with its parameters (%1 ...); %0 is `path` as given.
  int RunBatch(std::string_view path, const std::vector<std::string>& args);

  // The prompt, PROMPT expanded ($P$G when the variable is not set).
  std::string Prompt();
  int ErrorLevel() const { return errorLevel_; }
  bool EchoOn() const { return echo_; }
  // True after EXIT; the owner decides what it ends.
  bool ExitRequested() const { return exitRequested_; }
  void ClearExitRequest() { exitRequested_ = false; }

  // Writes text (code page 437, CR LF line ends) where the current command's standard output
  // goes: the screen, or the file or pipe it is redirected into.
  void Write(std::string_view text);
  void WriteLine(std::string_view text);

 private:
  struct BatchContext {
    std::string path;                     // as found, for re-reading
    std::vector<std::string> parameters;  // %0, %1, ...
    std::size_t shift = 0;
    std::size_t offset = 0;  // the next line's byte offset; DOS re-reads the file each line
  };
  using Handler = void (CommandInterpreter::*)(std::string_view args);
  struct InternalCommand {
    const char* name;
    Handler handler;
  };

  // Line and command execution.
  void ExecuteLine(std::string_view line);
  void ExecuteCommand(std::string_view text);
  const InternalCommand* FindInternal(std::string_view upperWord) const;
  void RunProgram(std::string_view word, std::string_view args);
  void StartBatch(std::string path, std::vector<std::string> parameters, bool call);
  void RunBatchLoop(std::size_t baseDepth);
  bool StepBatch();
  void AbortAllBatches();
  std::optional<std::string> FindProgram(std::string_view word);

  // Console.
  void WriteToScreen(std::string_view text);
  bool CheckBreak();
  // Asks until Y or N is typed (Ctrl-C gives 3), from standard input when `fromInput` and
  // it is redirected, else from the keyboard.
  char AskYesNo(std::string_view question, bool fromInput);
  int ReadAnswerKey(bool fromInput);
  std::string DateText();
  std::string TimeText();
  std::string ReadInputLine();
  void PauseForKey();
  // The messages of DOS error codes. "Drive not ready" is DOS's critical error question
  // (answered at the keyboard); `drive` names the drive for it (-1: the current one).
  void ReportDosError(int code, int drive = -1);
  // Asks "Abort, Retry, Fail?" for a drive that is not ready; true for Retry.
  bool RetryNotReady(int drive);
  // Runs `call` again while it fails with "drive not ready" and the answer is Retry.
  template <typename Call>
  int WithRetry(int drive, Call call) {
    for (;;) {
      const int error = call();
      if (error != DosError::DriveNotReady || !RetryNotReady(drive)) return error;
    }
  }

  // Paths.
  int CurrentDirectoryText(int drive, std::string& text);
  bool IsDirectory(std::string_view path);
  bool Exists(std::string_view path);
  // The files (no directories, no volume label) a pattern matches; none when the search fails.
  std::vector<ShellEntry> ListFiles(std::string_view pattern);
  static std::optional<int> DriveOf(std::string_view path);
  static bool IsDevice(std::string_view path, std::string_view device);
  static std::string JoinPath(std::string_view directory, std::string_view name);

  // Internal commands.
  void CmdBreak(std::string_view args);
  void CmdCall(std::string_view args);
  void CmdCd(std::string_view args);
  void CmdChcp(std::string_view args);
  void CmdCls(std::string_view args);
  void CmdCopy(std::string_view args);
  void CmdCtty(std::string_view args);
  void CmdDate(std::string_view args);
  void CmdDel(std::string_view args);
  void CmdDir(std::string_view args);
  void CmdEcho(std::string_view args);
  void CmdExit(std::string_view args);
  void CmdFor(std::string_view args);
  void CmdGoto(std::string_view args);
  void CmdIf(std::string_view args);
  void CmdMd(std::string_view args);
  void CmdMode(std::string_view args);
  void CmdPath(std::string_view args);
  void CmdPause(std::string_view args);
  void CmdPrompt(std::string_view args);
  void CmdRd(std::string_view args);
  void CmdRem(std::string_view args);
  void CmdRen(std::string_view args);
  void CmdSet(std::string_view args);
  void CmdShift(std::string_view args);
  void CmdTime(std::string_view args);
  void CmdType(std::string_view args);
  void CmdVer(std::string_view args);
  void CmdVerify(std::string_view args);
  void CmdVol(std::string_view args);

  void WriteVolumeLine(int drive);
  void CopyJoined(const std::vector<std::string>& sources, const std::string& destination);

  static const InternalCommand InternalCommands[];

  std::unique_ptr<ShellServices> ownedServices_;
  ShellServices& services_;
  VideoMemory& video_;
  ShellConsole& console_;
  ProgramRunner runner_;

  std::vector<BatchContext> batches_;
  bool echo_ = true;
  bool break_ = false;
  bool verify_ = false;
  int errorLevel_ = 0;
  bool exitRequested_ = false;
  bool interrupted_ = false;  // Ctrl-C during the current command
  bool forActive_ = false;
  unsigned batchAborts_ = 0;  // counts AbortAllBatches, so a FOR notices one under it
  // Commands running inside one another (ExecuteCommand's depth).
  static constexpr int MaxNesting = 100;
  int nesting_ = 0;

  // The current command's standard streams: nullptr / nothing is the console.
  std::string* output_ = nullptr;
  std::optional<std::string> input_;
  std::size_t inputPos_ = 0;
};

}  // namespace machine
