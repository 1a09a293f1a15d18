/*
 * Takes the program from its first DOS checks through configuration and screen set-up to the
 * alternation between file screen and command screen, and out again through QuitProgram. RunTaviro
 * enters MainLoop only if StartUp returns true. From then on the parts talk through shared state:
 * ExitFlag asks for a change of screen, ListReloadWanted for a fresh file list, and EndRequested
 * ends the loops. EndRequested is therefore tested after each step that may run a command or quit.
 * Most drawing and list work goes through hooks, which may be unset.
 */
#include "taviro/startup/Startup.h"

#include "machine/Cp437.h"
#include "taviro/batch/StartBatch.h"
#include "taviro/config/Configuration.h"
#include "taviro/errors/ReportError.h"
#include "taviro/executor/ExecuteCommand.h"
#include "taviro/screen/EditorWindow.h"
#include "taviro/screen/MessageBox.h"
#include "taviro/screen/Mouse.h"
#include "taviro/screen/NumberText.h"
#include "taviro/screen/TextScreen.h"
#include "taviro/screen/TitleLine.h"
#include "taviro/startup/Helpers.h"
#include "taviro/startup/InterimScreens.h"

namespace taviro {
namespace {

constexpr int OldestDos = 320;
constexpr int StartListCapacity = 500;
const std::string F9 = std::string(1, '\0') + "\x43";

// The flag is cleared even when no hook is set, so the request does not come back on each pass of
// the main loop.
void Reload(Program& program) {
  if (program.hooks.ReloadDirectory) program.hooks.ReloadDirectory();
  program.panel.ListReloadWanted = false;
}

void RedrawPanel(Program& program) {
  if (program.hooks.RedrawFilePanel) program.hooks.RedrawFilePanel();
}

void RedrawFreeSpace(Program& program) {
  if (program.hooks.RedrawFreeSpace) program.hooks.RedrawFreeSpace();
}

void UpdateTreeSize(Program& program) {
  if (program.hooks.UpdateTreeSize) program.hooks.UpdateTreeSize(program.session.CurrentDir);
}

int CursorForDepth(const Program& program) {
  const int depth = program.session.DirDepth;
  return depth >= 1 && depth <= 30
             ? program.session.FileCursorByDepth[static_cast<std::size_t>(depth)]
             : 1;
}

// Item n off the list: the following items move up.
void RemoveItem(Program& program, int n) {
  if (program.hooks.RemoveItem) {
    program.hooks.RemoveItem(n);
    return;
  }
  ItemState& items = program.items;
  if (n < 1 || n > items.ItemCount) return;
  // Items count from 1 and slot 0 is unused, so item n is at begin() + n. The blank appended
  // afterwards keeps the table at its full size.
  items.ItemList.erase(items.ItemList.begin() + n);
  items.ItemList.emplace_back();
  --items.ItemCount;
  items.AssignedCount = items.ItemCount;
}

void Execute(Program& program, std::string command, int mode) {
  ExecuteCommand(program, command, mode);
}

// Runs the items the last run left in the item list; false when one ended the run.
bool RunWaitingItems(Program& program) {
  ItemState& items = program.items;
  SessionState& session = program.session;
  if (program.hooks.LoadEditorFile) program.hooks.LoadEditorFile(EditorStoreName(program));
  auto item = [&](int i) -> const std::string& {
    return items.ItemList[static_cast<std::size_t>(i)];
  };
  // The index stays put after a removal because the next item has moved into the same slot;
  // stepping on would skip it.
  for (int i = 1; i <= items.ItemCount;) {
    if (item(i).substr(0, 5) != " EXEC") {
      ++i;
      continue;
    }
    // The text is copied first, since item() returns a reference into the list that RemoveItem
    // shifts. The entry is off the list before the save and the run.
    const std::string entry = item(i);
    RemoveItem(program, i);
    SaveConfiguration(program);
    Execute(program, entry, ExecuteMode::Queued);
    if (session.EndRequested) return false;
  }

  // A leading blank marks an item as waiting. If there is none, the answer stays "y" and no
  // question appears; the passes below then find nothing to run.
  int waiting = 0;
  for (int i = 1; i <= items.ItemCount; ++i)
    waiting += !item(i).empty() && item(i)[0] == ' ';
  std::string answer = "y";
  if (waiting > 0)
    answer = MessageBox(
        program,
        "There are" + StrText(waiting) + " commands waiting to be executed. Execute them now?", 4);
  // "*" is the yes to all of the many-files questions, and a yes here too.
  if (answer != "y" && answer != "*") return true;
  // Each pass runs the first waiting item and then searches again from the top, since the list has
  // changed. The number of passes is fixed beforehand, so commands that add items cannot keep this
  // going forever: with 3 items of which 2 wait, the third pass normally finds none.
  const int passes = items.ItemCount;
  for (int pass = 0; pass < passes; ++pass) {
    for (int i = 1; i <= items.ItemCount; ++i) {
      if (item(i).empty() || item(i)[0] != ' ') continue;
      const std::string entry = item(i);
      RemoveItem(program, i);
      Execute(program, entry, ExecuteMode::Queued);
      if (session.EndRequested) return false;
      break;
    }
  }
  SaveConfiguration(program);
  return true;
}

void SetUpScreen(Program& program) {
  Services& services = program.services;
  Settings& settings = program.settings;
  EditorState& editor = program.editor;
  FilePanelState& panel = program.panel;

  // A pair of 0 on 0 would be unreadable, so it counts as not set and gets a default.
  if (settings.MainColors == ColourPair{0, 0}) settings.MainColors = {7, 1};
  if (settings.UpperEditorColors == ColourPair{0, 0}) settings.UpperEditorColors = {14, 1};
  if (settings.LowerEditorColors == ColourPair{0, 0}) settings.LowerEditorColors = {7, 1};
  SelectColours(program, settings.MainColors);
  services.ClearScreen();

  if (settings.ScreenRows == 0 || settings.ScreenRows == 25) {
    settings.ScreenRows = 25;
    services.SetTextMode(25);
  } else if (settings.ScreenRows == 43 || settings.ScreenRows == 50) {
    if (!services.SetTextMode(settings.ScreenRows)) {
      program.ReportError(5);  // the display cannot show that many rows
      settings.ScreenRows = services.Rows();
    }
  } else {
    // Another value (a damaged TAVIRO.CMD) leaves the mode as it is; every row count of the
    // program is then the display's, not one the screen does not have.
    settings.ScreenRows = services.Rows();
  }

  if (settings.UseMouse.empty()) settings.UseMouse = "y";
  InitMouse(program);
  // The mouse works in units of 8 per cell, counted from 0: column 5 becomes x = 32, which
  // DrawMousePointer turns back into 32 / 8 + 1 = 5.
  SetMousePosition(program, (editor.EditorColumn - 1) * 8, (editor.EditorRow - 1) * 8);

  // The list uses row 4 down to the last row in two columns, so 25 rows give 44 slots, 22 per
  // column.
  panel.FilePanelSlots = (settings.ScreenRows - 3) * 2;
  SelectColours(program, settings.MainColors);
  editor.EditorTopRow = 4;
  if (program.hooks.BuildTree) program.hooks.BuildTree();
  services.ClearScreen();

  if (settings.CommandMode != "y" && settings.CommandMode != "n") settings.CommandMode = "y";
  if (settings.ScreenBlankDelay == 0) settings.ScreenBlankDelay = 15;

  panel.ListReloadWanted = false;
  panel.FilePanelFirst = 1;
  editor.MarkState = -1;
  editor.MaxFirstLine = settings.EditorMaxLines - settings.ScreenRows + 4;
  panel.FileCursor = 1;
  panel.FilePanelPerColumn = panel.FilePanelSlots / 2;
  if (editor.EditorFirstLine == 0) editor.EditorFirstLine = 1;
  if (editor.TreeFirstLine == 0) editor.TreeFirstLine = 1;
  if (editor.TextFirstLine == 0) editor.TextFirstLine = 1;

  RedrawEditorWindow(program, 1);
  DrawTitleLine(program);
  Reload(program);
  RedrawPanel(program);

  services.DiscardKeys();
  services.CopyPage(0, 2);
}

// Escape, an empty answer or one starting with a zero byte leaves the drive alone, as does a
// failed change. The screen is redrawn in each case because the box was drawn over it.
void ChangeDriveByLetter(Program& program) {
  SessionState& session = program.session;
  const std::string answer = MessageBox(program, "Enter new disk drive letter:", 5);
  if (!answer.empty() && answer[0] != '\x1b' && answer[0] != '\0') {
    const char letter =
        static_cast<char>(machine::Cp437Upper(static_cast<std::uint8_t>(answer[0])));
    if (program.services.ChangeDrive(letter)) {
      // The directory is read again after the drive change, and the root is cut from it:
      // "D:\WORK\" gives "D:\".
      RefreshCurrentDir(program);
      session.CurrentRoot = session.CurrentDir.substr(0, 2) + "\\";
    }
  }
  Reload(program);
  RedrawPanel(program);
  DrawTitleLine(program);
  RedrawFreeSpace(program);
}

}  // namespace

// Accepts the switch anywhere in the command line and in either case.
bool IsResumeStart(const std::string& commandLine) {
  return machine::Cp437UpperString(commandLine).find("/B") != std::string::npos;
}

// The order matters: the current directory supplies the roots, the PATH leads to HomeDir, and
// HomeDir locates the start batch. A false result ends the run even where EndRequested is not set,
// because RunTaviro then skips MainLoop.
bool StartUp(Program& program, const std::string& commandLine) {
  Services& services = program.services;
  SessionState& session = program.session;
  Settings& settings = program.settings;

  InstallErrorReporter(program);
  program.hooks.DrawMousePointer = [&program](int x, int y) { DrawMousePointer(program, x, y); };
  if (!program.hooks.RedrawFilePanel)
    program.hooks.RedrawFilePanel = [&program] { DrawFilePanelFrame(program); };

  settings.MainColors = {7, 1};
  session.ProgramVersion = "2.18";
  session.DosVersion = DosVersion(program);
  // Versions are major * 100 + minor, so 3.10 gives 310 and is refused, while 3.20 gives 320 and
  // passes.
  if (session.DosVersion < OldestDos) {
    services.TeletypeText("DOS 3.2 or above needed\r\n");
    session.EndRequested = true;
    return false;
  }
  settings.ScreenRows = 25;

  RefreshCurrentDir(program);
  session.CurrentRoot = session.BootRoot =
      machine::Cp437UpperString(session.CurrentDir.substr(0, 2)) + "\\";
  SplitPath(program);
  session.HomeDir = FindHomeDir(program);
  session.LogFileName = session.HomeDir + "TAVIRO.LOG";
  if (session.HomeDir.empty()) {
    InstallDialogue(program);
    return false;
  }

  if (settings.EditorMaxLines < 300) settings.EditorMaxLines = 300;
  // The growth routine of the list tables writes a line about it; at start that line would
  // pile up on the output screen at every restart, so it is grown quietly here.
  settings.ListCapacity = StartListCapacity;
  if (program.hooks.EnlargeTables) program.hooks.EnlargeTables(StartListCapacity);
  SizeTables(program);

  if (FileExists(program, session.HomeDir + "TVR.BAT") == "n") {
    CreateStartBatch(program);
    return false;
  }
  if (!IsResumeStart(commandLine)) {
    MessageBox(program,
               "You must type 'TVR' to run TAVIRO. This allows TAVIRO to resume after running a "
               "command.",
               9);
    services.Locate(25, 1);
    session.EndRequested = true;
    return false;
  }

  // Selects the drive that is already current, for the sake of the drive count it returns. Drives
  // count from 0 here, so "C" gives 2.
  session.DriveCount = services.SelectDisk(session.CurrentDir[0] - 'A');
  ReadEditorMaxLines(program);
  SetPrinterDefaults(program);
  LoadConfiguration(program);
  if (program.hooks.FindNextEvent) program.hooks.FindNextEvent();
  // Keeps the screen as it is now on page 1, before set-up clears it; QuitProgram copies it back.
  // Waiting items run before SetUpScreen, so a run they end never reaches it.
  services.CopyPage(0, 1);

  if (program.items.ItemCount > 0 && !RunWaitingItems(program)) return false;
  SetUpScreen(program);
  return true;
}

// Each outer pass runs the file screen until ExitFlag is 2 or more, then the command screen until
// it is exactly 2. CurrentScreen is "r" for the first and "l" for the second.
void MainLoop(Program& program) {
  SessionState& session = program.session;
  FilePanelState& panel = program.panel;
  EditorState& editor = program.editor;
  Services& services = program.services;
  Hooks& hooks = program.hooks;

  while (!session.EndRequested) {
    for (;;) {
      session.ExitFlag = 0;
      if (panel.ListReloadWanted) Reload(program);
      std::string command;
      if (session.CurrentScreen == "r") {
        DirDepth(program);
        if (panel.FileCount < panel.FileCursor) ClampFileCursor(program);
        command = hooks.FileScreenLoop ? hooks.FileScreenLoop() : FileScreenFrame(program);
      } else {
        // Starting with the command screen current, the panel is still drawn once; ExitFlag 2 then
        // leads straight on to the second loop.
        RedrawPanel(program);
        DrawTitleLine(program);
        RedrawFreeSpace(program);
        session.ExitFlag = 2;
      }
      if (session.EndRequested) return;
      if (!command.empty()) {
        int mode = ExecuteMode::Normal;
        ExecuteCommand(program, command, mode);
        if (session.EndRequested) return;
      }
      if (panel.ListReloadWanted) {
        // The remembered cursor may lie beyond the new list; the next pass clamps it before the
        // file screen runs.
        panel.FileCursor = CursorForDepth(program);
        Reload(program);
        RedrawPanel(program);
        DrawTitleLine(program);
        RedrawFreeSpace(program);
        UpdateTreeSize(program);
      }
      if (session.ExitFlag >= 2) break;
      if (session.ErrorFlag == 2) {
        session.ErrorFlag = 0;
        ChangeDriveByLetter(program);
      }
    }

    editor.EditorColumn = 1;
    RedrawEditorWindow(program, 1);
    for (;;) {
      session.CurrentScreen = "l";
      session.ExitFlag = 0;
      SelectColours(program, program.settings.MainColors);
      std::string command =
          hooks.RunCommandScreen ? hooks.RunCommandScreen() : CommandScreenFrame(program);
      if (session.EndRequested) return;
      const std::string lone(1, '\0');
      // The line is executed only in command mode, and not when F9 or the lone zero byte of a
      // screen switch ended the input. In edit mode the loop simply returns to the command screen.
      if (session.PendingKey != F9 && session.PendingKey != lone &&
          program.settings.CommandMode == "y") {
        // The line is shown in 0 on 7 while its command runs and is then rewritten in its normal
        // colour. Both prints are cut to EditorWidth so they stay inside the window.
        services.SetColour(0, 7);
        services.Locate(editor.EditorRow, 1);
        services.Print(command.substr(0, static_cast<std::size_t>(editor.EditorWidth)));
        int mode = ExecuteMode::Normal;
        ExecuteCommand(program, command, mode);
        if (session.EndRequested) return;
        services.Locate(editor.EditorRow, 1);
        SetEditorLineColour(program, editor.EditorLine);
        services.Print(command.substr(0, static_cast<std::size_t>(editor.EditorWidth)));
      }
      if (panel.ListReloadWanted) {
        Reload(program);
        // Here a cursor beyond the shortened list goes back to the top, and the panel's first
        // entry with it, so the two still agree.
        if (panel.FileCursor > panel.FileCount) {
          panel.FileCursor = 1;
          panel.FilePanelFirst = 1;
        }
        UpdateTreeSize(program);
        RedrawScreen(program);
      }
      if (session.ExitFlag == 2) break;
    }
    session.CurrentScreen = "r";
  }
}

void RunTaviro(Program& program, const std::string& commandLine) {
  if (StartUp(program, commandLine)) MainLoop(program);
}

// Saving and logging come before the password check, so a refused password loses no work. In that
// case EndRequested stays unset and the calling screen carries on.
void QuitProgram(Program& program) {
  SessionState& session = program.session;
  Services& services = program.services;
  if (program.editor.TreeMode == 1 && program.hooks.SaveEditorFile)
    program.hooks.SaveEditorFile(TreeFileName(program));
  MessageBox(program, "Editor contents saved", 6);
  SaveConfiguration(program);
  LogLine(program, services.DateText() + " " + services.TimeText() + " -Quit-");
  int mode = 5;
  if (CheckPassword(program, "Password", mode, "") != "ok") return;
  const std::string batch = session.HomeDir + CommandBatchName;
  if (FileExists(program, batch) == "y") services.DeleteFile(batch);
  // Puts back the screen that StartUp kept on page 1.
  services.CopyPage(1, 0);
  services.Locate(program.settings.ScreenRows - 1, 1);
  session.EndRequested = true;
}

// Shows the pointer by recolouring one cell and keeps that cell's own attribute in
// PointerAttribute until the pointer moves on. A negative attribute means none has been saved yet.
// Over rows 1 to 3 nothing changes and the pointer stays where it was last drawn.
void DrawMousePointer(Program& program, int x, int y) {
  Services& services = program.services;
  MouseState& mouse = program.mouse;
  const Settings& settings = program.settings;
  const int row = y / 8 + 1;
  const int column = x / 8 + 1;
  const int mainAttribute =
      TextAttribute(settings.MainColors.foreground, settings.MainColors.background);
  if (mouse.PointerAttribute < 0) mouse.PointerAttribute = mainAttribute;
  if (column < 1 || column > 80 || row <= 3 || row > settings.ScreenRows) return;
  if (row != mouse.PointerRow || column != mouse.PointerColumn) {
    // The cell being left gets its saved attribute back after a move of up to 4 columns, and the
    // main colours after a longer one: from column 10, a move to 14 restores the saved attribute
    // and a move to 15 does not.
    const int distance =
        column > mouse.PointerColumn ? column - mouse.PointerColumn : mouse.PointerColumn - column;
    services.WriteCell(mouse.PointerRow, mouse.PointerColumn,
                       services.CharAt(mouse.PointerRow, mouse.PointerColumn),
                       distance > 4 ? mainAttribute : mouse.PointerAttribute);
    // Must be read before the highlight below is written, or the pointer's own colour would be
    // saved and left behind as a trail.
    mouse.PointerAttribute = services.AttributeAt(row, column);
    mouse.PointerRow = row;
    mouse.PointerColumn = column;
  }
  services.WriteCell(row, column, services.CharAt(row, column), TextAttribute(15, 2));
  SelectColours(program, settings.MainColors);
}

}  // namespace taviro
