/*
 * Carries a command line from text to effect. ExecuteLine cuts it into pipe stages and sets
 * output_ and input_ for each, ExecuteCommand picks a drive change, an internal command or
 * RunProgram, and commands that run others (IF, FOR, CALL) go back through ExecuteCommand. Batch
 * files live on the batches_ stack: RunBatchLoop steps the top one line by line, and its lines
 * pass through ExecuteLine again, so stream state is saved and restored around a stage. Ctrl-C is
 * kept in interrupted_, which loops and pipes test to stop, and batchAborts_ tells a FOR that its
 * batch files are gone.
 */
#include "machine/shell/CommandInterpreter.h"

#include <algorithm>
#include <tuple>

#include "machine/Cp437.h"
#include "machine/dos/DosError.h"
#include "machine/shell/CommandLine.h"
#include "machine/shell/DosShellServices.h"
#include "machine/video/VideoMemory.h"

namespace machine {

namespace {

constexpr std::uint8_t TextAttribute = 0x07;
// The end-of-file mark inside a text file: StepBatch and CmdGoto read nothing behind it.
constexpr char CtrlZ = 0x1A;
constexpr std::uint8_t CtrlC = 3;

std::string Upper(std::string_view s) {
  return Cp437UpperString(s);
}

// The first blank-separated token of `s` and what follows it.
std::pair<std::string, std::string_view> FirstToken(std::string_view s) {
  s = TrimLeft(s);
  std::size_t end = 0;
  while (end < s.size() && !IsParameterSeparator(s[end]))
    ++end;
  // The rest still begins with the separator that ended the token, and it is a view into the
  // caller's text, so that text must outlive it.
  return {std::string(s.substr(0, end)), s.substr(end)};
}

}  // namespace

// FindInternal compares these names exactly, so they stay in upper case and the caller passes an
// upper-cased word. Two names with one handler are aliases.
const CommandInterpreter::InternalCommand CommandInterpreter::InternalCommands[] = {
    {"BREAK", &CommandInterpreter::CmdBreak},   {"CALL", &CommandInterpreter::CmdCall},
    {"CD", &CommandInterpreter::CmdCd},         {"CHDIR", &CommandInterpreter::CmdCd},
    {"CHCP", &CommandInterpreter::CmdChcp},     {"CLS", &CommandInterpreter::CmdCls},
    {"COPY", &CommandInterpreter::CmdCopy},     {"CTTY", &CommandInterpreter::CmdCtty},
    {"DATE", &CommandInterpreter::CmdDate},     {"DEL", &CommandInterpreter::CmdDel},
    {"ERASE", &CommandInterpreter::CmdDel},     {"DIR", &CommandInterpreter::CmdDir},
    {"ECHO", &CommandInterpreter::CmdEcho},     {"EXIT", &CommandInterpreter::CmdExit},
    {"FOR", &CommandInterpreter::CmdFor},       {"GOTO", &CommandInterpreter::CmdGoto},
    {"IF", &CommandInterpreter::CmdIf},         {"MD", &CommandInterpreter::CmdMd},
    {"MKDIR", &CommandInterpreter::CmdMd},      {"MODE", &CommandInterpreter::CmdMode},
    {"PATH", &CommandInterpreter::CmdPath},     {"PAUSE", &CommandInterpreter::CmdPause},
    {"PROMPT", &CommandInterpreter::CmdPrompt}, {"RD", &CommandInterpreter::CmdRd},
    {"RMDIR", &CommandInterpreter::CmdRd},      {"REM", &CommandInterpreter::CmdRem},
    {"REN", &CommandInterpreter::CmdRen},       {"RENAME", &CommandInterpreter::CmdRen},
    {"SET", &CommandInterpreter::CmdSet},       {"SHIFT", &CommandInterpreter::CmdShift},
    {"TIME", &CommandInterpreter::CmdTime},     {"TYPE", &CommandInterpreter::CmdType},
    {"VER", &CommandInterpreter::CmdVer},       {"VERIFY", &CommandInterpreter::CmdVerify},
    {"VOL", &CommandInterpreter::CmdVol},
};

// ownedServices_ is declared before services_, so the object exists when the reference is bound to
// it; swapping the two members would break this.
CommandInterpreter::CommandInterpreter(Dos& dos, VideoMemory& video, ShellConsole& console)
    : ownedServices_(MakeDosShellServices(dos)),
      services_(*ownedServices_),
      video_(video),
      console_(console) {}

// ownedServices_ stays null here: the caller owns the services and must keep them alive as long as
// the interpreter.
CommandInterpreter::CommandInterpreter(ShellServices& services, VideoMemory& video,
                                       ShellConsole& console)
    : services_(services), video_(video), console_(console) {}

CommandInterpreter::~CommandInterpreter() = default;

// The Ctrl-C flag is cleared on both sides, so an old break does not stop this line and one during
// it does not leak into the next call. errorLevel_ is not reset, so a line that sets none returns
// the earlier value.
int CommandInterpreter::RunLine(std::string_view line) {
  interrupted_ = false;
  ExecuteLine(line);
  interrupted_ = false;
  return errorLevel_;
}

int CommandInterpreter::RunLineForCaller(std::string_view line) {
  RunLine(line);
  WriteToScreen("\r\n");
  return errorLevel_;
}

int CommandInterpreter::RunBatch(std::string_view path, const std::vector<std::string>& args) {
  interrupted_ = false;
  std::vector<std::string> parameters{std::string(path)};
  parameters.insert(parameters.end(), args.begin(), args.end());
  std::string found(path);
  // Only the name part is searched for a dot, so ..\RUN still becomes ..\RUN.BAT. %0 was taken
  // before this and keeps the path without the added extension.
  if (PathName(found).find('.') == std::string::npos) found += ".BAT";
  // With a batch file already running this counts as a CALL: the running one keeps its place, and
  // the new one has ended when StartBatch returns. With none running, StartBatch pushes it either
  // way.
  StartBatch(found, std::move(parameters), !batches_.empty());
  interrupted_ = false;
  return errorLevel_;
}

// ---------------------------------------------------------------------------------------------
// Lines, pipes and redirection

void CommandInterpreter::ExecuteLine(std::string_view line) {
  auto stages = ParsePipeline(line);
  if (!stages) {
    WriteLine("Syntax error");
    return;
  }
  // The output of one stage on its way to the next; empty when the stage before wrote to a file or
  // there is none.
  std::optional<std::string> piped;
  for (std::size_t i = 0; i < stages->size(); ++i) {
    const PipelineStage& stage = (*stages)[i];
    const bool last = i + 1 == stages->size();

    std::optional<std::string> input = std::move(piped);
    // A moved-from optional still counts as holding a value. Without the reset, the stage after
    // one redirected to a file would take the leftover as its input.
    piped.reset();
    if (!stage.inputFile.empty() && !IsDevice(stage.inputFile, "CON")) {
      std::string bytes;
      // NUL skips the read and leaves bytes empty, which gives the command an input that has run
      // out from the start.
      if (!IsDevice(stage.inputFile, "NUL") && services_.ReadFile(stage.inputFile, bytes) != 0) {
        WriteLine("File not found");
        return;
      }
      input = std::move(bytes);
    }
    const bool toFile = !stage.outputFile.empty() && !IsDevice(stage.outputFile, "CON");
    const bool capture = toFile || !last;

    std::string captured;
    // The command may be a batch file whose lines come through ExecuteLine again, so the streams
    // of the outer line are set aside here and put back after the command.
    std::string* savedOutput = output_;
    std::optional<std::string> savedInput = std::move(input_);
    const std::size_t savedInputPos = inputPos_;
    if (capture) output_ = &captured;
    // An explicit CON wins over the capture and over an outer redirection: the text goes to the
    // screen, and a following pipe stage gets an empty input.
    if (!stage.outputFile.empty() && IsDevice(stage.outputFile, "CON")) output_ = nullptr;
    if (input || !stage.inputFile.empty()) {
      input_ = std::move(input);
      inputPos_ = 0;
    } else {
      input_ = savedInput;  // an inner line reads what the outer one was given
      inputPos_ = savedInputPos;
    }

    ExecuteCommand(stage.text);

    // Restored before the results are stored, so that an error message below goes to the outer
    // output and not into the captured text.
    output_ = savedOutput;
    input_ = std::move(savedInput);
    inputPos_ = savedInputPos;

    // The file is written only now, from the collected text. A command can thus read the same file
    // its output is redirected to, since the old contents are still there while it runs.
    if (toFile) {
      // NUL drops the text; the branch is there to keep the name from reaching WriteFile.
      if (IsDevice(stage.outputFile, "NUL")) {
      } else if (IsDevice(stage.outputFile, "PRN") || IsDevice(stage.outputFile, "LPT1")) {
        if (const int error = services_.Print(captured); error != 0) {
          ReportDosError(error);
          return;
        }
      } else if (services_.WriteFile(stage.outputFile, captured, stage.append) != 0) {
        WriteLine("File creation error");
        return;
      }
    } else if (!last) {
      piped = std::move(captured);
    }
    if (interrupted_) return;
  }
}

void CommandInterpreter::ExecuteCommand(std::string_view text) {
  // Every command that runs another one (IF, FOR, CALL, a batch file CALLed from a batch
  // file) comes back through here, so this bounds the nesting as DOS's memory did: a batch
  // file that CALLs itself, or a line of a thousand IFs, ends with a message instead of
  // overflowing the stack.
  if (nesting_ >= MaxNesting) {
    WriteLine("Insufficient memory");
    AbortAllBatches();
    return;
  }
  // Counts the depth back down on each way out of the function, the early returns included.
  struct Nest {
    int& depth;
    explicit Nest(int& d) : depth(++d) {}
    ~Nest() { --depth; }
  } nest(nesting_);
  text = SkipSeparators(text);
  // StepBatch strips the @ of a batch line itself; this one handles an @ on a typed line or on a
  // command behind IF or FOR.
  if (!text.empty() && text.front() == '@') text = SkipSeparators(text.substr(1));
  if (text.empty()) return;

  // A bare drive ("D:") selects it.
  const std::string_view trimmed = TrimRight(text);
  if (trimmed.size() == 2 && trimmed[1] == ':') {
    const std::optional<int> named = DriveOf(trimmed);
    if (!named) {
      WriteLine("Invalid drive specification");
      return;
    }
    const int drive = *named;
    const int error = WithRetry(drive, [&] { return services_.SelectDrive(drive); });
    // For a drive that is not ready WithRetry has already put its question on the screen, so a
    // second message is left out.
    if (error != 0 && error != DosError::DriveNotReady) WriteLine("Invalid drive specification");
    return;
  }

  const CommandWord split = SplitCommandWord(text);
  const std::string upper = Upper(split.word);
  if (const InternalCommand* command = FindInternal(upper)) {
    (this->*command->handler)(split.args);
    return;
  }
  // CD\, CD.., ECHO. and PATH=...: an internal command's name may also end at "\", ".", "="
  // or another separator.
  const std::size_t cut = upper.find_first_of("\\.=;,+");
  // A cut at 0 means the word starts with the separator, as in \TOOLS\RUN, and has no command name
  // before it.
  if (cut != std::string::npos && cut > 0) {
    if (const InternalCommand* command = FindInternal(upper.substr(0, cut))) {
      // The separator stays in the arguments because the handler needs it: CD\DOS is cut at 2 and
      // calls CmdCd with \DOS, and ECHO.Hi calls CmdEcho with .Hi.
      const std::string args = split.word.substr(cut) + split.args;
      (this->*command->handler)(args);
      return;
    }
  }
  RunProgram(split.word, split.args);
}

const CommandInterpreter::InternalCommand* CommandInterpreter::FindInternal(
    std::string_view upperWord) const {
  for (const InternalCommand& command : InternalCommands) {
    if (upperWord == command.name) return &command;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Programs and batch files

std::optional<std::string> CommandInterpreter::FindProgram(std::string_view word) {
  const std::string upper = Upper(word);
  const std::string_view name = PathName(upper);
  // A wildcard would match some file or other, so such a word names no program.
  if (name.empty() || HasWildcards(upper)) return std::nullopt;
  std::vector<std::string> directories;
  // A word with a drive or directory is looked up in that place alone; PATH is not used for it.
  if (upper.find_first_of("\\:") != std::string::npos) {
    directories.emplace_back(PathDirectory(upper));
  } else {
    // The empty entry stands for the current directory, as JoinPath then returns the bare name. It
    // comes first, so it wins over PATH.
    directories.emplace_back();
    if (auto path = services_.GetEnv("PATH")) {
      std::string_view rest = *path;
      while (!rest.empty()) {
        const std::size_t semi = rest.find(';');
        const std::string_view entry = Trim(rest.substr(0, semi));
        // Empty entries, as between the semicolons of C:\DOS;;C:\BIN, are skipped; they would
        // otherwise search the current directory again.
        if (!entry.empty()) directories.emplace_back(Upper(entry));
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
      }
    }
  }
  std::vector<std::string> candidates;
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) {
    // The order is the priority within one directory: RUN.COM hides RUN.EXE, and both hide
    // RUN.BAT.
    for (const char* ext : {".COM", ".EXE", ".BAT"})
      candidates.push_back(std::string(name) + ext);
  } else {
    // The extension is taken from the first dot, so A.B.COM gives .B.COM and is refused.
    const std::string_view ext = name.substr(dot);
    if (ext != ".COM" && ext != ".EXE" && ext != ".BAT") return std::nullopt;
    candidates.emplace_back(name);
  }
  // Directories are the outer loop, so RUN.BAT in the current directory is found before a RUN.COM
  // further along PATH.
  for (const std::string& directory : directories) {
    for (const std::string& candidate : candidates) {
      const std::string path = JoinPath(directory, candidate);
      std::uint8_t attributes = 0;
      if (services_.GetAttributes(path, attributes) == 0 &&
          (attributes & (DosAttr::Directory | DosAttr::Volume)) == 0) {
        // The full path, so that a batch file is found again after a CD.
        std::string full;
        return services_.FullPath(path, full) == 0 ? full : path;
      }
    }
  }
  return std::nullopt;
}

void CommandInterpreter::RunProgram(std::string_view word, std::string_view args) {
  const std::optional<std::string> found = FindProgram(word);
  if (found && found->ends_with(".BAT")) {
    // %0 is the word as typed, not the full path that was found.
    std::vector<std::string> parameters{std::string(word)};
    for (std::string& p : SplitParameters(args))
      parameters.push_back(std::move(p));
    // Without CALL: inside a batch file this only swaps the running context and returns, and the
    // loop already running goes on with the new file.
    StartBatch(*found, std::move(parameters), false);
    return;
  }
  // A word that names a drive or directory was meant as a DOS path, so it is not offered as a host
  // command when nothing is found there.
  const bool hostCommand = !found && word.find_first_of("\\:") == std::string_view::npos;
  int result = ProgramResult::NotFound;
  if (runner_ && (found || hostCommand)) {
    ProgramRequest request;
    request.commandWord = std::string(word);
    request.arguments = std::string(args);
    request.dosPath = found.value_or("");
    request.hostCommand = hostCommand;
    // Hands over only the part not yet read. The min keeps substr from throwing should the
    // position lie past the end.
    if (input_) request.input = input_->substr(std::min(inputPos_, input_->size()));
    request.output = output_;
    result = runner_(request);
  }
  if (result == ProgramResult::NotFound) {
    WriteLine("Bad command or file name");
  } else if (result == ProgramResult::AbortBatch) {
    AbortAllBatches();
  } else {
    // ERRORLEVEL is one byte, so a result of 300 is kept as 44. The two branches above leave the
    // earlier level unchanged.
    errorLevel_ = result & 0xFF;
  }
}

void CommandInterpreter::StartBatch(std::string path, std::vector<std::string> parameters,
                                    bool call) {
  BatchContext context{std::move(path), std::move(parameters), 0, 0};
  if (!call && !batches_.empty()) {
    // Started without CALL from a batch file: it takes the running one's place for good.
    batches_.back() = std::move(context);
    return;
  }
  // The depth before the push tells RunBatchLoop where to stop: it returns once this file, and
  // whatever replaced it, is off the stack, leaving the callers below untouched.
  const std::size_t base = batches_.size();
  const bool savedEcho = echo_;
  batches_.push_back(std::move(context));
  RunBatchLoop(base);
  // The prompt's echo state comes back when the outermost batch file ends.
  if (base == 0) echo_ = savedEcho;
}

void CommandInterpreter::RunBatchLoop(std::size_t baseDepth) {
  while (batches_.size() > baseDepth) {
    // False from StepBatch means the top file has ended and is still on the stack. When a line
    // popped or cleared contexts itself, StepBatch returns true, so that no second one is removed
    // here.
    if (!StepBatch()) batches_.pop_back();
  }
}

void CommandInterpreter::AbortAllBatches() {
  // An empty stack ends each RunBatchLoop on the way out, however deeply they are nested, because
  // the size is no longer above any base depth.
  batches_.clear();
  ++batchAborts_;
}

bool CommandInterpreter::StepBatch() {
  if (CheckBreak()) {
    // Cleared before the question, so that after an N the batch file goes on and its next line is
    // not taken as interrupted.
    interrupted_ = false;
    // Y ends the batch job, and so does another Ctrl-C, which AskYesNo returns as 3. The answer
    // comes from the keyboard even when input is redirected.
    if (AskYesNo("Terminate batch job (Y/N)?", false) != 'N') {
      AbortAllBatches();
      return true;
    }
  }
  const std::size_t index = batches_.size() - 1;
  std::string bytes;
  if (services_.ReadFile(batches_[index].path, bytes) != 0) {
    WriteLine("Batch file missing");
    return false;
  }
  std::size_t offset = batches_[index].offset;
  if (offset >= bytes.size() || bytes[offset] == CtrlZ) return false;
  std::size_t end = bytes.find('\n', offset);
  if (end == std::string::npos) end = bytes.size();
  std::string line = bytes.substr(offset, end - offset);
  // Stored before the line runs, because a GOTO in it sets the offset anew. For A CR LF B, the
  // first line ends at 2 and the next offset is 3; the last line has no line feed and leaves the
  // offset at the size, 4.
  batches_[index].offset = end < bytes.size() ? end + 1 : end;
  // Text before a Ctrl-Z in the same line still runs; moving the offset to the end makes the next
  // step finish the file.
  if (const std::size_t z = line.find(CtrlZ); z != std::string::npos) {
    line.resize(z);
    batches_[index].offset = bytes.size();
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();

  std::string_view text = TrimLeft(line);
  if (text.empty() || text.front() == ':') return true;  // labels are not run
  bool quiet = false;
  if (text.front() == '@') {
    quiet = true;
    text.remove_prefix(1);
  }
  // Expansion comes before ExecuteLine parses the line, so a > or | that comes out of a parameter
  // or variable can act as redirection.
  const std::string expanded =
      ExpandBatchLine(text, batches_[index].parameters, batches_[index].shift,
                      [this](std::string_view name) { return services_.GetEnv(name); });
  if (echo_ && !quiet && !Trim(expanded).empty()) Write("\r\n" + Prompt() + expanded + "\r\n");
  // The line may replace, pop or clear contexts, so batches_[index] must not be used after this
  // call.
  ExecuteLine(expanded);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Batch control commands

void CommandInterpreter::CmdCall(std::string_view args) {
  const CommandWord split = SplitCommandWord(args);
  if (split.word.empty()) return;
  const std::optional<std::string> found = FindProgram(split.word);
  if (found && found->ends_with(".BAT")) {
    std::vector<std::string> parameters{split.word};
    for (std::string& p : SplitParameters(split.args))
      parameters.push_back(std::move(p));
    // The true makes the difference from RunProgram: the called file is pushed above the caller
    // and run to its end here, and then the caller's next line follows.
    StartBatch(*found, std::move(parameters), true);
    return;
  }
  // For anything but a batch file CALL changes nothing, so the command runs as if typed without
  // it.
  ExecuteCommand(args);
}

void CommandInterpreter::CmdGoto(std::string_view args) {
  if (batches_.empty()) return;
  std::string_view typed = SkipSeparators(args);
  if (!typed.empty() && typed.front() == ':') typed.remove_prefix(1);
  // Only eight characters count: LONGLABEL1 and LONGLABEL2 both become LONGLABE and name the same
  // label.
  const std::string label = Upper(FirstToken(typed).first).substr(0, 8);
  BatchContext& context = batches_.back();
  std::string bytes;
  if (services_.ReadFile(context.path, bytes) != 0) {
    WriteLine("Batch file missing");
    batches_.pop_back();
    return;
  }
  // The search starts at the top of the file, so jumps backwards work, and of two equal labels the
  // first one wins.
  std::size_t offset = 0;
  while (offset < bytes.size() && bytes[offset] != CtrlZ) {
    std::size_t end = bytes.find('\n', offset);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line = TrimLeft(std::string_view(bytes).substr(offset, end - offset));
    offset = end < bytes.size() ? end + 1 : end;
    if (line.empty() || line.front() != ':') continue;
    line.remove_prefix(1);
    std::string name = FirstToken(line).first;
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (Upper(name).substr(0, 8) == label) {
      // Replaces the offset StepBatch stored for the following line; the next step reads the line
      // after the label.
      context.offset = offset;
      return;
    }
  }
  WriteLine("Label not found");
  // Ends this batch file alone; one that CALLed it goes on with its next line.
  batches_.pop_back();
}

void CommandInterpreter::CmdShift(std::string_view) {
  if (!batches_.empty()) ++batches_.back().shift;
}

void CommandInterpreter::CmdIf(std::string_view args) {
  std::string_view rest = SkipSeparators(args);
  bool negate = false;
  auto [word, after] = FirstToken(rest);
  if (Upper(word) == "NOT") {
    negate = true;
    rest = SkipSeparators(after);
    std::tie(word, after) = FirstToken(rest);
  }
  const std::string keyword = Upper(word);
  bool condition = false;
  std::string_view command;
  if (keyword == "ERRORLEVEL") {
    auto [number, tail] = FirstToken(SkipSeparators(after));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
      WriteLine("Syntax error");
      return;
    }
    // ERRORLEVEL is 0-255: leading zeros count for nothing, and a longer number is above
    // every level.
    const std::size_t digits = number.find_first_not_of('0');
    const std::string significant = digits == std::string::npos ? "0" : number.substr(digits);
    // The test is "at least": ERRORLEVEL 1 holds for 1 and above. The size check comes first and
    // keeps stoi within range; 007 has become 7, and 1000 is false without being converted.
    condition = significant.size() <= 3 && errorLevel_ >= std::stoi(significant);
    command = tail;
  } else if (keyword == "EXIST") {
    auto [file, tail] = FirstToken(SkipSeparators(after));
    if (file.empty()) {
      WriteLine("Syntax error");
      return;
    }
    condition = Exists(file);
    command = tail;
  } else {
    // The comparison form has no keyword, so it works on rest, which still holds the first word.
    // In A==B ECHO Hi the left side is A, the right side B, and the command starts at the blank
    // after B.
    const std::size_t equals = rest.find("==");
    if (equals == std::string_view::npos) {
      WriteLine("Syntax error");
      return;
    }
    const std::string_view left = Trim(rest.substr(0, equals));
    std::string_view right = TrimLeft(rest.substr(equals + 2));
    std::size_t end = 0;
    while (end < right.size() && !IsParameterSeparator(right[end]))
      ++end;
    // Case counts here, unlike in the keywords: a==A is false.
    condition = left == right.substr(0, end);
    command = right.substr(end);
  }
  // Checked whatever the condition gave, so a missing command is a syntax error even when it would
  // not have run.
  if (Trim(SkipSeparators(command)).empty()) {
    WriteLine("Syntax error");
    return;
  }
  // Unequal means run: a true condition without NOT, or a false one with it. The command may be
  // another IF, which makes chained conditions work.
  if (condition != negate) ExecuteCommand(command);
}

bool CommandInterpreter::Exists(std::string_view path) {
  // DIR\NUL is the old way to ask whether a directory exists.
  if (EqualsNoCase(PathName(path), "NUL")) {
    const std::string_view directory = PathDirectory(path);
    return directory.empty() || IsDirectory(directory);
  }
  // ListFiles leaves directories out, so the plain name of a directory does not exist here; the
  // NUL form above is the way to ask for one.
  return !ListFiles(path).empty();
}

std::vector<ShellEntry> CommandInterpreter::ListFiles(std::string_view pattern) {
  std::vector<ShellEntry> entries;
  if (services_.List(pattern, 0, entries) != 0) return {};
  std::erase_if(entries, [](const ShellEntry& e) {
    return (e.attributes & (DosAttr::Directory | DosAttr::Volume)) != 0;
  });
  return entries;
}

void CommandInterpreter::CmdFor(std::string_view args) {
  // FOR %V IN (set) DO command; in a batch file the %%V of the file arrives here as %V.
  std::string_view rest = TrimLeft(args);
  auto syntaxError = [this] { WriteLine("Syntax error"); };
  if (rest.size() < 2 || rest[0] != '%' || rest[1] == ' ') return syntaxError();
  const std::string variable(rest.substr(0, 2));
  rest = TrimLeft(rest.substr(2));
  auto [in, afterIn] = FirstToken(rest);
  if (Upper(in) != "IN") return syntaxError();
  rest = TrimLeft(afterIn);
  if (rest.empty() || rest.front() != '(') return syntaxError();
  const std::size_t close = rest.find(')');
  if (close == std::string_view::npos) return syntaxError();
  // The parenthesis is at 0, so close - 1 characters follow it: in (A B) close is 4 and the set is
  // the three characters A B.
  const std::vector<std::string> set = SplitParameters(rest.substr(1, close - 1));
  rest = TrimLeft(rest.substr(close + 1));
  auto [doWord, afterDo] = FirstToken(rest);
  if (Upper(doWord) != "DO") return syntaxError();
  const std::string command(TrimLeft(afterDo));
  if (command.empty()) return syntaxError();
  // The flag belongs to the interpreter, not to the line, so a FOR in a batch file that the loop's
  // command CALLs is refused as well.
  if (forActive_) {
    WriteLine("FOR cannot be nested");
    return;
  }

  // The list is complete before the first command runs, so files that the commands create or
  // delete do not change it. A wildcard without a match adds nothing.
  std::vector<std::string> values;
  for (const std::string& item : set) {
    if (!HasWildcards(item)) {
      values.push_back(item);
      continue;
    }
    // Matching files keep the directory part as it was typed.
    for (const ShellEntry& entry : ListFiles(item))
      values.push_back(std::string(PathDirectory(item)) + entry.name);
  }
  forActive_ = true;
  const unsigned aborts = batchAborts_;
  for (const std::string& value : values) {
    std::string expanded;
    for (std::size_t i = 0; i < command.size();) {
      // The variable is matched with its case as typed: for %F, TYPE %F becomes TYPE A.TXT with
      // the value A.TXT, while %f stays as it is.
      if (command.compare(i, variable.size(), variable) == 0) {
        expanded += value;
        i += variable.size();
      } else {
        expanded += command[i++];
      }
    }
    ExecuteCommand(expanded);
    // An abort of the batch files does not set interrupted_, so the changed counter is what stops
    // the loop then.
    if (interrupted_ || CheckBreak() || batchAborts_ != aborts) break;
  }
  forActive_ = false;
}

void CommandInterpreter::CmdEcho(std::string_view args) {
  // The dot form prints the rest untouched, so ECHO. gives a blank line and ECHO.ON prints ON
  // without switching anything.
  if (!args.empty() && args.front() == '.') {
    WriteLine(args.substr(1));
    return;
  }
  const std::string_view text = TrimLeft(args);
  // The whole text has to be ON or OFF; ECHO ON AIR is printed.
  const std::string word = Upper(Trim(text));
  if (word.empty()) {
    WriteLine(echo_ ? "ECHO is on" : "ECHO is off");
  } else if (word == "ON") {
    echo_ = true;
  } else if (word == "OFF") {
    echo_ = false;
  } else {
    WriteLine(text);
  }
}

void CommandInterpreter::CmdRem(std::string_view) {}

void CommandInterpreter::CmdPause(std::string_view) {
  PauseForKey();
}

void CommandInterpreter::CmdExit(std::string_view) {
  exitRequested_ = true;
}

// ---------------------------------------------------------------------------------------------
// Console

void CommandInterpreter::Write(std::string_view text) {
  if (output_) {
    output_->append(text);
  } else {
    WriteToScreen(text);
  }
}

void CommandInterpreter::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void CommandInterpreter::WriteToScreen(std::string_view text) {
  const int page = video_.DrawPage();
  for (const char c : text) {
    if (c == '\t') {
      // The console device expands a tab to the next multiple of eight columns.
      do {
        // Writes at least one blank, so a tab at column 8 goes on to 16. A wrap to column 0 also
        // ends the loop.
        video_.Teletype(page, ' ', TextAttribute);
      } while (video_.CursorCol(page) % 8 != 0);
      continue;
    }
    if (video_.Teletype(page, static_cast<std::uint8_t>(c), TextAttribute)) console_.Bell();
  }
}

bool CommandInterpreter::CheckBreak() {
  if (interrupted_) return true;
  // Looks at the key without taking it, so anything other than Ctrl-C stays for the next reader.
  const std::optional<Key> key = console_.PeekKey();
  if (key && key->ch == CtrlC) {
    console_.ReadKey();
    WriteToScreen("^C\r\n");
    interrupted_ = true;
  }
  return interrupted_;
}

int CommandInterpreter::ReadAnswerKey(bool fromInput) {
  if (fromInput && input_) {
    if (inputPos_ >= input_->size()) return -1;
    // The cast keeps bytes from 0x80 up positive; otherwise 0xFF could look like the -1 that marks
    // the end of the input.
    return static_cast<std::uint8_t>((*input_)[inputPos_++]);
  }
  return console_.ReadKey().ch;
}

char CommandInterpreter::AskYesNo(std::string_view question, bool fromInput) {
  WriteToScreen(question);
  for (;;) {
    const int code = ReadAnswerKey(fromInput);
    if (code < 0) {
      WriteToScreen("\r\n");
      return 'N';  // the redirected input ran out
    }
    if (code == CtrlC) {
      WriteToScreen("^C\r\n");
      // interrupted_ is not set here, so the caller has to tell 3 from Y and N itself.
      return 3;
    }
    const char answer = static_cast<char>(Cp437Upper(static_cast<std::uint8_t>(code)));
    if (answer == 'Y' || answer == 'N') {
      WriteToScreen(std::string(1, answer) + "\r\n");
      return answer;
    }
  }
}

std::string CommandInterpreter::ReadInputLine() {
  std::string line;
  if (input_) {
    // Takes one line and leaves the position behind its line feed for the next call. At the end of
    // the input this gives an empty line instead of waiting for the keyboard.
    while (inputPos_ < input_->size()) {
      const char c = (*input_)[inputPos_++];
      if (c == '\n') break;
      if (c != '\r') line += c;
    }
    WriteToScreen(line + "\r\n");
    return line;
  }
  for (;;) {
    const Key key = console_.ReadKey();
    if (key.ch == '\r') break;
    if (key.ch == CtrlC) {
      WriteToScreen("^C\r\n");
      interrupted_ = true;
      // An empty result is also what a plain Enter gives; interrupted_ tells the two apart.
      return {};
    }
    if (key.ch == '\b') {
      if (!line.empty()) {
        line.pop_back();
        // Step back, overwrite with a blank, step back again: a backspace alone would leave the
        // character on the screen.
        WriteToScreen("\b \b");
      }
      continue;
    }
    if (key.ch >= 32 && line.size() < 127) {
      line += static_cast<char>(key.ch);
      WriteToScreen(std::string(1, static_cast<char>(key.ch)));
    }
  }
  WriteToScreen("\r\n");
  return line;
}

void CommandInterpreter::PauseForKey() {
  WriteToScreen("Press any key to continue . . .");
  // With redirected input this takes one byte of it, and at its end the -1 counts as a key, so
  // PAUSE does not wait.
  const int code = ReadAnswerKey(true);
  WriteToScreen("\r\n");
  if (code == CtrlC) {
    WriteToScreen("^C\r\n");
    interrupted_ = true;
  }
}

std::string CommandInterpreter::Prompt() {
  const std::string format = services_.GetEnv("PROMPT").value_or("$P$G");
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A $ at the very end has no code after it and is printed as it is.
    if (format[i] != '$' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    const char code = static_cast<char>(Cp437Upper(static_cast<std::uint8_t>(format[++i])));
    switch (code) {
      case 'P': {
        std::string text;
        // When the directory can't be read the part is left out, so $P$G shrinks to > and the
        // prompt still appears.
        if (CurrentDirectoryText(services_.CurrentDrive(), text) == 0) out += text;
        break;
      }
      case 'N':
        out += static_cast<char>('A' + services_.CurrentDrive());
        break;
      case 'G':
        out += '>';
        break;
      case 'L':
        out += '<';
        break;
      case 'B':
        out += '|';
        break;
      case 'Q':
        out += '=';
        break;
      case '$':
        out += '$';
        break;
      case '_':
        out += "\r\n";
        break;
      case 'E':
        out += '\x1b';
        break;
      case 'H':
        out += '\b';
        break;
      case 'V':
        out += "DOS Version 6.22";
        break;
      case 'D':
        out += DateText();
        break;
      case 'T':
        out += TimeText();
        break;
      default:
        break;
    }
  }
  return out;
}

void CommandInterpreter::ReportDosError(int code, int drive) {
  switch (code) {
    case DosError::FileNotFound:
      WriteLine("File not found");
      break;
    case DosError::PathNotFound:
      WriteLine("Path not found");
      break;
    case DosError::AccessDenied:
      WriteLine("Access denied");
      break;
    case DosError::InvalidDrive:
      WriteLine("Invalid drive specification");
      break;
    case DosError::DriveNotReady:
      RetryNotReady(drive);
      break;
    case DosError::DiskFull:
      WriteLine("Insufficient disk space");
      break;
    case DosError::WriteFault:
      WriteLine("Write fault error writing device PRN");
      break;
    default:
      WriteLine("General failure");
      break;
  }
}

bool CommandInterpreter::RetryNotReady(int drive) {
  if (drive < 0) drive = services_.CurrentDrive();
  // The critical error handler talks to the console, whatever the redirection.
  WriteToScreen(std::string("\r\nNot ready reading drive ") + static_cast<char>('A' + drive) +
                "\r\nAbort, Retry, Fail?");
  for (;;) {
    const std::uint8_t code = console_.ReadKey().ch;
    // Ctrl-C counts as Abort. Abort and Fail both return false, so WithRetry hands its caller the
    // error in either case.
    const char answer = code == CtrlC ? 'A' : static_cast<char>(Cp437Upper(code));
    if (answer == 'A' || answer == 'R' || answer == 'F') {
      WriteToScreen(std::string(1, static_cast<char>(code == CtrlC ? 'A' : code)) + "\r\n");
      return answer == 'R';
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Paths

int CommandInterpreter::CurrentDirectoryText(int drive, std::string& text) {
  std::string path;
  const int error = services_.CurrentDirectory(drive, path);
  // On an error text is left as the caller passed it.
  if (error != 0) return error;
  text = std::string(1, static_cast<char>('A' + drive)) + ":" + path;
  return 0;
}

bool CommandInterpreter::IsDirectory(std::string_view path) {
  std::string p(path);
  if (p.size() > 1 && p.back() == '\\' && p[p.size() - 2] != ':') p.pop_back();
  // A bare drive is asked about as its root, so C: becomes C:\.
  if (p.size() == 2 && p[1] == ':') p += '\\';
  if (p.empty()) p = ".";
  std::uint8_t attributes = 0;
  return services_.GetAttributes(p, attributes) == 0 && (attributes & DosAttr::Directory) != 0;
}

std::optional<int> CommandInterpreter::DriveOf(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') {
    // C gives 2. A character that is not a letter falls outside 0 to 25, as 1 gives -16. Whether
    // the drive exists is not checked here.
    const int drive = Cp437Upper(static_cast<std::uint8_t>(path[0])) - 'A';
    if (drive >= 0 && drive < 26) return drive;
  }
  return std::nullopt;
}

bool CommandInterpreter::IsDevice(std::string_view path, std::string_view device) {
  // "PRN:" names the device as well; "C:" is a drive.
  if (path.size() > 2 && path.back() == ':') path.remove_suffix(1);
  std::string_view name = PathName(path);
  const std::size_t dot = name.find('.');
  // A device name counts with any extension, so NUL.TXT is NUL too.
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return EqualsNoCase(name, device);
}

std::string CommandInterpreter::JoinPath(std::string_view directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  // No backslash is added after a colon: C: and A.TXT give C:A.TXT, in the current directory of
  // that drive, whereas C:\A.TXT would be in its root.
  if (directory.back() == '\\' || directory.back() == ':')
    return std::string(directory) + std::string(name);
  return std::string(directory) + "\\" + std::string(name);
}

}  // namespace machine
