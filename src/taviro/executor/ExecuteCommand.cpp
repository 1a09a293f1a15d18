/*
 * Takes one command line apart and carries it out in one of three ways: inside the program,
 * through the interpreter as a child, or by writing a batch and ending the run. ExecuteCommand
 * fills a Parsed, echoes and logs the line, then branches on the upper-case word; what it does not
 * know goes to External. Finish then reads the last output rows and reports them. Screen page 0 is
 * the visible one, page 1 keeps the command output and page 2 the program's own screen.
 * EndRequested means the batch is written, and Finish must not run.
 */
#include "taviro/executor/ExecuteCommand.h"

#include <array>
#include <string_view>

#include "machine/Cp437.h"
#include "taviro/config/Configuration.h"
#include "taviro/screen/EditorWindow.h"
#include "taviro/screen/InputLine.h"
#include "taviro/screen/MessageBox.h"
#include "taviro/screen/Mouse.h"
#include "taviro/screen/NumberText.h"
#include "taviro/screen/TextScreen.h"
#include "taviro/startup/Helpers.h"

namespace taviro {
namespace {

constexpr char Esc = '\x1b';
constexpr char CtrlC = '\x03';
const std::string SearchMarker = std::string("\xFE") + "SEARCH";

std::string Upper(std::string_view text) {
  return machine::Cp437UpperString(text);
}
std::string Lower(std::string_view text) {
  return machine::Cp437LowerString(text);
}

std::string Trim(std::string_view text) {
  return std::string(TrimBlanks(text));
}

// DOS's current directory back to CurrentDir (a command may have moved it).
void ReturnToCurrentDir(Program& program) {
  const std::string& dir = program.session.CurrentDir;
  // The final backslash is cut off except for a root: "C:\DOS\" becomes "C:\DOS", while "C:\" with
  // its 3 characters stays whole.
  if (!dir.empty())
    program.services.ChangeDirectory(dir.size() > 3 ? dir.substr(0, dir.size() - 1) : dir);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The parts of the command while it runs, and its two flags.
struct Parsed {
  // Trimmed, with runs of blanks reduced to one; the raw command stays with ExecuteCommand for the
  // routines that need exact characters.
  std::string CmdLine;
  std::string CmdWord;
  // Includes the dot; empty when the word had none, until External fills in the extension it
  // found.
  std::string CmdExt;
  // Starts with one blank even when there are no arguments, so it can be appended straight to a
  // program name.
  std::string CmdArgs;
  std::string CmdDir;
  bool EchoDone = false;
  // Finish puts page 2 back and shows a message box only when this is set.
  bool ScreenSwapped = false;
  // Keeps Finish from reporting the last output row, unless that row shows ^C.
  bool QuietDos = false;
};

constexpr std::array<const char*, 25> InternalWords = {
    "cls", "dir",   "dir/p", "dir/w", "cd",   "chdir",  "break",  "erase", "del",
    "md",  "mkdir", "date",  "time",  "exit", "path",   "prompt", "set",   "type",
    "ver", "mode",  "echo",  "chcp",  "ctty", "verify", "vol"};

bool IsInternalWord(const std::string& word) {
  for (const char* name : InternalWords)
    if (word == name) return true;
  // "cd\dos" has no blank, so the whole of it arrives as the word and needs the prefix test.
  // "cd.." is split at its dot and matches as plain "cd".
  return StartsWith(word, "cd\\") || StartsWith(word, "chdir\\");
}

void ChangeToDirectory(Program& program, const std::string& path) {
  program.services.ChangeDirectory(path.empty() ? "\\" : path);
  RefreshCurrentDir(program);
  program.panel.ListReloadWanted = true;
}

// Writes the command batch and ends the run; the start batch runs it and starts the program
// again.
void HandToDos(Program& program, const std::vector<std::string>& lines) {
  SessionState& session = program.session;
  // Saved before the batch is written, because the next start restores its working state from this
  // file.
  SaveConfiguration(program);
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  program.services.WriteStore(session.HomeDir + CommandBatchName, text);
  program.services.Locate(program.settings.ScreenRows - 1, 1);
  session.EndRequested = true;
}

// Runs the editor lines below the cursor line as a batch, up to a line with } or ] in its first
// column or the end of the buffer. An indented bracket does not end the block. The boot drive and
// TVR are added so that the program starts again afterwards.
void EditorBlock(Program& program, const Parsed& p) {
  int mode = 2;
  if (CheckPassword(program, "Password", mode, p.CmdLine) != "ok") return;
  const EditorState& editor = program.editor;
  std::vector<std::string> lines;
  // A cursor line above the buffer (a damaged TAVIRO.CMD) counts as line 0.
  for (int n = MaxOf(editor.EditorLine, 0) + 1; n < static_cast<int>(editor.EditorLines.size());
       ++n) {
    const std::string& line = editor.EditorLines[static_cast<std::size_t>(n)];
    if (!line.empty() && (line[0] == '}' || line[0] == ']')) break;
    lines.push_back(Trim(line));
  }
  lines.push_back(program.session.BootRoot.substr(0, 2));
  lines.push_back(program.session.HomeDir + "TVR");
  HandToDos(program, lines);
}

// ErrorFlag is the result here: it is cleared first, and ReportError sets it when the display
// refuses the mode. Only on success is the command emptied and the layout rebuilt.
void ScreenMode(Program& program, std::string& command, int rows) {
  SessionState& session = program.session;
  session.ErrorFlag = 0;
  const bool set = program.services.SetTextMode(rows);
  if (!set) program.ReportError(5);  // the display cannot have that many rows
  InitMouse(program);
  if (session.ErrorFlag == 0) {
    command.clear();
    EditorState& editor = program.editor;
    editor.EditorRow = 4;
    editor.EditorFirstLine = 1;
    editor.EditorLine = 1;
    program.settings.ScreenRows = rows;
    program.panel.FilePanelSlots = (rows - 3) * 2;
    // Lets the last buffer line reach the bottom row when the window starts at row 4. With 50 rows
    // and 300 lines the limit is 254, and 254 + 46 is 300; the panel gets 94 slots.
    editor.MaxFirstLine = program.settings.EditorMaxLines - rows + 4;
    RedrawScreen(program);
    program.services.CopyPage(0, 2);
  } else {
    session.ErrorFlag = 0;
  }
  session.PendingKey.clear();
}

void Beep(Program& program, const Parsed& p) {
  // A missing, zero or negative number still gives one beep.
  const int count = MaxOf(1, static_cast<int>(NumberValue(p.CmdArgs)));
  for (int i = 0; i < count; ++i) {
    program.services.Sound(1024, 2);
    program.services.Sound(0, 2);
  }
}

void ClearOutputScreen(Program& program) {
  program.services.SetColour(7, 0);
  program.services.ClearScreen(1);
}

// Works on the raw command, since trimming would lose an attribute value of 32, which is a blank
// at the end. "ATTR FILE.TXT#" gives the name FILE.TXT and the value 35.
void Attr(Program& program, const std::string& command, const Parsed& p) {
  int mode = 3;
  if (CheckPassword(program, "Password", mode, "ATTR") != "ok") return;
  // The name runs from the second character after the word to the one before the last; the
  // last character's code is the attribute value.
  const std::size_t from = p.CmdWord.size() + 1;
  if (command.size() < from + 1) return;
  std::string name = command.substr(from, command.size() - 1 - from);
  name.erase(0, name.find_first_not_of(' '));
  // The cast keeps character codes above 127 from turning negative.
  const int attributes = static_cast<unsigned char>(command.back());
  const int reply = program.services.SetAttributes(name, attributes);
  if (reply != 0 && reply != 514) {
    program.session.ErrorFlag = 1;
    MessageBox(program, "DOS Error" + StrText(reply) + " occurred", 1);
  } else {
    program.panel.ListReloadWanted = true;
  }
}

void Rename(Program& program, const Parsed& p) {
  int mode = 4;
  if (CheckPassword(program, "Password", mode, Upper(p.CmdWord)) != "ok") return;
  // Dropping the first character is safe because CmdArgs begins with a blank. The first blank
  // after it parts the old name from the new one, and without one error 52 is reported.
  std::string args = p.CmdArgs.substr(1);
  const std::size_t blank = args.find(' ');
  if (blank == std::string::npos) {
    program.ReportError(52);
    return;
  }
  program.services.RenameFile(args.substr(0, blank), args.substr(blank + 1));
  program.panel.ListReloadWanted = true;
}

// The interpreter runs the line as a child; false when Esc or Ctrl-C ended it.
bool RunThroughInterpreter(Program& program, const Parsed& p, const std::string& lowerWord) {
  int mode = 3;
  // A refused password returns true as well, so the caller still goes through Finish.
  if (CheckPassword(program, "Password", mode, Upper(p.CmdWord)) != "ok") return true;
  Services& services = program.services;
  services.Locate(program.settings.ScreenRows - 1, 1);
  services.RunCommandLine(p.CmdLine);
  // The mouse is set up again after the child has run, and the screen it left is kept as page 1.
  InitMouse(program);
  services.CopyPage(0, 1);
  if (lowerWord != "print") program.panel.ListReloadWanted = true;
  // Looks for a waiting key without stopping for one. Esc or Ctrl-C brings the program's screen
  // back at once, and the false result skips the message handling of Finish.
  const std::string key = services.InKey();
  if (key.size() == 1 && (key[0] == Esc || key[0] == CtrlC)) {
    services.CopyPage(0, 1);
    services.CopyPage(2, 0);
    program.screen.OutputShown = false;
    return false;
  }
  return true;
}

// An external command: run through the interpreter, or a program found on the PATH handed to
// DOS. False when the call ended without the finish.
bool External(Program& program, Parsed& p, int mode) {
  // The order of the tests decides: internal words and Stay mode go to the interpreter, a word
  // ending in a backslash changes directory, and only then is a program file searched for. What is
  // not found goes to the interpreter too.
  SessionState& session = program.session;
  if (program.editor.TreeMode == 1 && program.hooks.SaveEditorFile)
    program.hooks.SaveEditorFile(TreeFileName(program));
  program.panel.ListReloadWanted = true;
  const std::string w = Lower(p.CmdWord);
  if (IsInternalWord(w)) return RunThroughInterpreter(program, p, w);
  if (mode == ExecuteMode::Stay) {
    const std::string u = Upper(p.CmdWord);
    if (u != "MEM" && u != "CHKDSK") p.QuietDos = true;
    return RunThroughInterpreter(program, p, w);
  }
  if (!p.CmdWord.empty() && p.CmdWord.back() == '\\') {
    ChangeToDirectory(program, p.CmdLine.substr(0, p.CmdLine.size() - 1));
    return true;
  }

  // The empty entry tries the word as typed, before the PATH directories, which count from 1. A
  // word with a backslash or colon is tried only as typed.
  std::vector<std::string> dirs{""};
  if (!Contains(p.CmdWord, "\\") && !Contains(p.CmdWord, ":"))
    for (int i = 1; i <= session.PathDirCount; ++i)
      dirs.push_back(session.PathDirs[static_cast<std::size_t>(i)]);
  const std::string word = Upper(p.CmdWord);
  std::string found;
  std::string foundDir;
  for (const std::string& dir : dirs) {
    // Directory and word are joined without a separator, so a PATH entry has to bring its own
    // final backslash.
    const std::string base = Upper(dir) + word;
    // Without an extension, .BAT is tried before .EXE and .COM within one directory, and an
    // earlier directory wins over a later one. A bare drive such as "A:" is not searched for and
    // ends up at the interpreter.
    if (p.CmdExt.empty() && (word.empty() || word.back() != ':')) {
      for (const char* ext : {".BAT", ".EXE", ".COM"})
        if (FileExists(program, base + ext) == "y") {
          found = ext;
          break;
        }
    } else if (!p.CmdExt.empty() && FileExists(program, base + p.CmdExt) == "y") {
      found = p.CmdExt;
    }
    if (!found.empty()) {
      foundDir = Upper(dir);
      break;
    }
  }
  if (found.empty()) return RunThroughInterpreter(program, p, w);

  p.CmdDir = foundDir;
  p.CmdWord = word;
  if (p.CmdExt.empty()) p.CmdExt = found;
  const bool batch = Upper(found) == ".BAT" || Upper(p.CmdLine).ends_with(".BAT");
  int passwordMode = 2;
  if (CheckPassword(program, "Password", passwordMode, p.CmdLine) != "ok") return true;
  const std::string run = p.CmdDir + p.CmdWord + p.CmdExt + p.CmdArgs;
  const std::string bootDrive = session.BootRoot.substr(0, 2);
  std::vector<std::string> lines;
  if (batch) {
    // Without CALL, DOS would not come back to the command batch after the inner batch, and the
    // line that restarts the program would never be reached.
    lines = {"CALL " + run, bootDrive};
  } else {
    // With a current root of "D:\" and a boot drive C:, the batch reads D:, the program line, C:
    // and then TVR. On the boot drive both drive lines drop out.
    const bool otherDrive =
        Upper(session.CurrentRoot.substr(0, 1)) != Upper(bootDrive.substr(0, 1));
    if (otherDrive) lines.push_back(session.CurrentRoot.substr(0, 2));
    lines.push_back(run);
    if (otherDrive) lines.push_back(bootDrive);
  }
  lines.push_back(session.HomeDir + "TVR");
  HandToDos(program, lines);
  return false;
}

std::string ScreenRowText(Program& program, int row) {
  std::string text;
  for (int column = 1; column <= 80; ++column)
    text += static_cast<char>(program.services.CharAt(row, column));
  return Trim(text);
}

// Ends a command: refreshes the directory state if asked, restores the screen, and turns the last
// two output rows into a message and a log entry.
void Finish(Program& program, const Parsed& p, int mode, bool refresh) {
  Services& services = program.services;
  if (refresh) {
    RefreshCurrentDir(program);
    DirDepth(program);
  }
  ReturnToCurrentDir(program);

  const int rows = program.settings.ScreenRows;
  // Both rows have to be read before page 2 is copied over the screen below.
  const std::string aboveLine = ScreenRowText(program, rows - 3);
  const std::string lastLine = ScreenRowText(program, rows - 2);
  if (p.ScreenSwapped) {
    if (program.screen.OutputShown) {
      services.CopyPage(0, 1);
      program.screen.OutputShown = false;
    }
    if (mode != ExecuteMode::Queued) services.CopyPage(2, 0);
  }

  const std::string line = Upper(p.CmdLine);
  const std::string last = Upper(lastLine);
  const std::string above = Upper(aboveLine);
  // An empty row, the command's own echo or a prompt for a new date or time is no answer worth
  // showing.
  if (lastLine.empty() || last == line || Contains(last, "ENTER NEW")) return;
  std::string message2;
  if (Contains(lastLine, "^C"))
    message2 = " - Interrupted";
  else if (p.QuietDos)
    return;
  else
    message2 = " - " + lastLine;
  std::string message1;
  // The box shows message2 and the log gets this copy, so a text can be dropped from one and kept
  // in the other. A queued "1 file(s) copied" leaves the box but stays in the log.
  std::string logMessage2;
  if (above != line && !Contains(above, "ARE YOU SURE")) {
    message1 = aboveLine;
    logMessage2 = message2;
  } else {
    message2.clear();
  }
  if (mode == ExecuteMode::Queued && Contains(last, "1 FILE(S) COPIED")) message2.clear();
  if (last == Trim(line)) message2.clear(), logMessage2.clear();
  if (StartsWith(last, "COPY") || StartsWith(last, "MOVE"))
    message1.clear(), message2.clear(), logMessage2.clear();
  if (StartsWith(above, "COPY") || StartsWith(above, "MOVE")) message1.clear();
  if (StartsWith(last, "RD ")) message2.clear();
  if (StartsWith(above, "RD ")) message1.clear();
  if (Contains(above, "ABORT,")) message1.clear();
  if (Contains(last, "ABORT,")) message2.clear();
  if ((!message1.empty() || !message2.empty()) && p.ScreenSwapped)
    MessageBox(program, "DOS Message: " + message1 + message2, 14);
  if ((!message1.empty() || !logMessage2.empty()) && p.EchoDone)
    LogLine(program, "  " + message1 + logMessage2);
}

}  // namespace

void LogLine(Program& program, const std::string& text) {
  if (program.settings.LogAllCommands != "y") return;
  program.services.AppendFile(program.session.LogFileName, text + "\r\n");
}

std::string CheckPassword(Program& program, const std::string& prompt, int& mode,
                          const std::string& command) {
  if (program.hooks.PasswordCheck) return program.hooks.PasswordCheck(prompt, mode, command);
  return program.settings.PasswordActive == 1 ? "bad" : "ok";
}

// The steps depend on their order: cancel or edit, parse, save the screen, log and echo, run,
// finish. The early returns before parsing leave nothing logged or run.
void ExecuteCommand(Program& program, std::string& command, int& mode) {
  SessionState& session = program.session;
  Services& services = program.services;
  Settings& settings = program.settings;

  // A key typed ahead: Esc cancels; any other key is used up here.
  const std::string pending = services.InKey();
  // A queued command is given up without a question, with ExitFlag 1. Otherwise the question is
  // asked on the program's screen, and any answer but "n" brings the output page back and goes on.
  if (pending.size() == 1 && pending[0] == Esc) {
    if (mode == ExecuteMode::Queued) {
      session.ExitFlag = 1;
      return;
    }
    services.CopyPage(2, 0);
    if (MessageBox(program, "Execute command " + command + " (y/n)?", 4) == "n") return;
    services.CopyPage(1, 0);
  }
  // Only LastCommand counts in this mode; the caller's text is replaced. Afterwards mode 3 behaves
  // like Normal, so a program found goes to the batch.
  if (mode >= ExecuteMode::Repeat) {
    command = program.executor.LastCommand;
    int row = 0;
    int column = 0;
    GetInput(program, row, column, "Repeat previous command", command);
    if (session.ExitFlag > 0) return;
  }
  // Directory changes starting with a backslash are not remembered for repeating.
  if (command.empty() || command[0] != '\\') program.executor.LastCommand = command;

  session.ErrorFlag = 0;
  Parsed p;
  p.CmdLine = Trim(command);
  if (Upper(p.CmdLine.substr(0, 4)) == "EXEC")
    p.CmdLine = p.CmdLine.size() > 5 ? p.CmdLine.substr(5) : "";
  if (!p.CmdLine.empty() && p.CmdLine[0] == '*') {
    const std::size_t mark = p.CmdLine.find('\xFA');
    // Cuts the line before the mark and drops the one character in front of it as well: with the
    // mark at index 6, the first 5 characters stay.
    if (mark != std::string::npos) p.CmdLine = p.CmdLine.substr(0, mark == 0 ? 0 : mark - 1);
  }
  std::string collapsed;
  for (char c : p.CmdLine)
    if (c != ' ' || collapsed.empty() || collapsed.back() != ' ') collapsed += c;
  p.CmdLine = collapsed;
  // A slash ends the word too, so "DIR/W" gives the word DIR and the arguments " /W".
  const std::size_t split = p.CmdLine.find_first_of(" /");
  p.CmdWord = p.CmdLine.substr(0, split);
  std::string args = split == std::string::npos ? "" : p.CmdLine.substr(split);
  args.erase(0, args.find_first_not_of(' ') == std::string::npos ? args.size()
                                                                 : args.find_first_not_of(' '));
  p.CmdArgs = " " + args;
  if (const std::size_t dot = p.CmdWord.find('.'); dot != std::string::npos) {
    p.CmdExt = p.CmdWord.substr(dot);
    p.CmdWord.resize(dot);
  }
  // Finish brings this copy back. Queued commands leave page 2 alone.
  if (mode != ExecuteMode::Queued) services.CopyPage(0, 2);

  const std::string u = Upper(p.CmdWord);
  // These words are neither logged nor echoed and leave the screen pages unswapped, so Finish has
  // no message to show for them.
  const bool quietWord = u.empty() || u[0] == '\\' || u == "BEEP" || u == "25" || u == "43" ||
                         u == "50" || u == "CLS" || u == SearchMarker;
  if (u == "ALARM") {
    program.screen.OutputShown = true;
  } else if (!quietWord) {
    LogLine(program, services.DateText() + " " + services.TimeText() + " " + p.CmdLine);
    services.SetColour(7, 0);
    p.EchoDone = p.ScreenSwapped = true;
    // Puts up the output of earlier commands and writes the new line at its bottom, as at a DOS
    // prompt; the result is stored back as page 1.
    services.CopyPage(1, 0);
    program.screen.OutputShown = true;
    const int rows = settings.ScreenRows;
    services.Locate(rows, 1);
    services.Print(std::string(80, ' '));
    std::string echo = p.CmdLine.substr(0, 80);
    echo.resize(80, ' ');
    services.Locate(rows - 1, 1);
    services.Print(echo);
    services.NewLine();
    services.CopyPage(0, 1);
  }

  // Such lines are logged and echoed but not run; the first kind names the command batch itself.
  if (Contains(Upper(p.CmdLine), "$TAVIRO$") || (!p.CmdLine.empty() && p.CmdLine[0] == '*')) {
    Finish(program, p, mode, false);
    return;
  }

  bool finish = true;
  const std::string& v = u;
  if (!v.empty() && v[0] == '\\') {
    // The leading backslash only marks the directory change: "\C:\DOS" goes to C:\DOS, and a lone
    // backslash to the root.
    ChangeToDirectory(program, p.CmdLine.substr(1));
  } else if (v == "{" || v == "[") {
    EditorBlock(program, p);
    // After a refused password no end is requested, so the normal finish still follows.
    finish = !session.EndRequested;
  } else if (v.empty() || v == "\r") {
  } else if (v == "25" || v == "43" || v == "50") {
    ScreenMode(program, command, std::stoi(v));
  } else if (v == "ALARM") {
    // Takes the raw command to keep the blanks in the text: "ALARM Tea" shows "Tea".
    MessageBox(program, command.size() > 5 ? command.substr(6) : std::string(), 2);
  } else if (v == "BEEP") {
    Beep(program, p);
  } else if (v == "CLS") {
    ClearOutputScreen(program);
  } else if (v == "ATTR") {
    Attr(program, command, p);
  } else if (v == "REN" || v == "RENAME") {
    Rename(program, p);
  } else {
    // COPY, MOVE, DEL, RD, PRINT and TYPE go through the interpreter until the program does
    // them itself.
    finish = External(program, p, mode);
    if (!finish && !session.EndRequested) {
      // Interrupted: only the directory change of the finish.
      ReturnToCurrentDir(program);
    }
  }
  if (finish && !session.EndRequested) Finish(program, p, mode, true);
}

}  // namespace taviro
