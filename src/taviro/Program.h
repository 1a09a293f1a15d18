#pragma once
// The state of one run of TAVIRO. Everything the program's routines share lives here, one plain
// struct per subsystem, and a run has exactly one Program. Routines take it by reference; a test
// builds a fresh one on a headless machine.
//
// Names are the program's own vocabulary and keep their mixed case (`ScreenRows`, `ExitFlag`).
// A fresh Program holds what a first run ends up with: the values a missing TAVIRO.CMD gives
// once the fallbacks of the settings have been applied.
//
// Conventions carried by the values: yes/no settings are the strings "y" and "n"; two-state
// integer flags are 1 and -1 or 1 and 0 as each field says; tables indexed from 1 keep an
// unused element 0, so an index reads as the program writes it.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "taviro/screen/Services.h"
#include "taviro/security/PasswordHash.h"

namespace taviro {

// A foreground 0-31 (16-31 blink 0-15) and a background 0-7.
struct ColourPair {
  int foreground = 0;
  int background = 0;
  bool operator==(const ColourPair&) const = default;
};

// What the user sets and the run-time choices that last from run to run. The order is the
// order of TAVIRO.CMD; the working state that the file also carries lives with its subsystem
// (EditorState, ItemState, SessionState, SecurityState, ExecutorState).
struct Settings {
  int EditorMaxLines = 300;  // "Max. # lines"
  // The password's salted one-way hash as TAVIRO.CMD stores it (22 characters); the typed
  // text itself is never kept. NoPasswordForm while no password is set.
  std::string Password{NoPasswordForm};
  int PasswordActive = 0;  // 1 = "Password active"
  int PasswordForExecute = 0;
  int PasswordForAllCommands = 0;
  int PasswordForDangerous = 0;
  int PasswordForExit = 0;
  int ScreenRows = 25;  // 25, 43 or 50
  ColourPair MainColors{7, 1};
  float ScreenBlankDelay = 15;  // minutes
  int TabStops = 8;
  int ListCapacity = 300;               // size of the list tables
  int HourMode = 12;                    // 12 or 24
  float AlarmDuration = 0.5f;           // minutes
  std::string NextAlarmDisplay = "on";  // "on" or "off"
  std::string CommandMode = "y";        // "y" Command mode, "n" Edit mode
  ColourPair BigClockColors{15, 6};
  std::string UseMouse = "y";
  int LeftMargin = 0;
  int RightMargin = 79;
  std::string WordWrap = "n";
  ColourPair UpperEditorColors{14, 1};
  ColourPair LowerEditorColors{7, 1};
  int SplitLine = 0;  // "Editing split line"; in tree mode the tree's line count
  ColourPair MessageColors{1, 7};
  std::string PrinterConfigName;
  std::string HighlightText;
  std::string CapitalizeFilenames = "n";
  ColourPair HighlightColors{11, 1};
  ColourPair SelectedColors{15, 4};
  // PrinterSettings[1..20]; index 1 is the printer type ("D" dot-matrix, "L" laser, "N").
  std::array<std::string, 21> PrinterSettings{"",   "D",    "12", "y", "y", "n", "n",
                                              "n",  "Pica", "n",  "n", "n", "n", "0",
                                              "80", "1",    "58", "1", "",  "",  ""};
  std::string ShowComments = "y";
  int CommentLine = 6;  // "Line to show comments" (a screen row)
  ColourPair CommentColors{7, 1};
  ColourPair WarningColors{4, 7};
  std::string SwitchWindowsWithLeftKey = "y";
  std::string LogAllCommands = "y";
  ColourPair ViewerColors{0, 0};  // no fallback; the viewer decides
};

// The start-up's shared state and the flags every dialogue signals through.
struct SessionState {
  std::string ProgramVersion = "2.18";
  int DosVersion = 0;                    // major * 100 + minor
  std::array<std::string, 31> PathDirs;  // [1..30], each ending in "\"
  int PathDirCount = 0;
  std::string HomeDir;      // ends in "\"; empty when not found
  std::string LogFileName;  // HomeDir + "TAVIRO.LOG"
  std::string CurrentDir;   // always ends in "\"
  std::string CurrentRoot;  // upper case, such as C:\ .
  std::string BootRoot;
  int DriveCount = 0;
  int DirDepth = 0;
  std::string CurrentScreen;  // "r" while the file menu screen is current
  std::string SavedDrive;     // first two characters of CurrentDir when last saved
  std::array<int, 31> FileCursorByDepth = [] {
    std::array<int, 31> cursors{};
    cursors.fill(1);
    return cursors;
  }();                      // [1..30]
  std::string VolumeLabel;  // of the current drive; empty when it has none

  // 0 carry on; 1 Esc (or leave and be called again); 2 Enter, or leave the main screen;
  // 3 an error was shown; -1 leave the file screen and run the returned command text.
  int ExitFlag = 0;
  // The code of the last reported failure; 2 after a warning box answered with Esc.
  int ErrorFlag = 0;
  std::string PendingKey;  // the last key string

  // The error reporter's own state: the rounds of recovery from a disk that is not ready
  // (two per run), and the drive probe during which such a disk is not reported.
  int DiskRetryCount = 0;
  bool ProbingDrive = false;
  int Printing = 0;        // 1 while a print job runs
  int NextEventIndex = 0;  // the next timed item in the item list, 0 for none

  // Set when the run is over (quit, a program handed to DOS, a first-start path): every loop
  // returns at once and the main routine ends the process. Nothing unwinds to get there.
  bool EndRequested = false;
};

// Pages, pop-ups and the small screen facts the toolkit keeps between calls.
struct ScreenState {
  bool PopupSaved = false;   // page 2 holds the program screen under an open message box
  bool OutputShown = false;  // the output screen (page 1) is shown in place of the program
  bool RedrawInProgress = false;
  int TodayWeekday = 0;  // 0 = Sunday, refreshed by DayName
  // Where the lines of the last message box end (character counts into its text, 0 for an
  // empty line); the input line maps its cursor through them.
  int LineEnd1 = 0;
  int LineEnd2 = 0;
  int LineEnd3 = 0;
  int LineEnd4 = 0;
  double LastKeyTime = 0;  // seconds since midnight; the screen blanker counts from here
};

// The editor buffer and window (the same buffer holds the tree in tree mode).
struct EditorState {
  std::vector<std::string> EditorLines = std::vector<std::string>(301);  // [1..EditorMaxLines]
  int EditorLineCount = 0;
  int EditorLine = 0;    // cursor line in the buffer
  int EditorColumn = 0;  // cursor column in the line
  int EditorRow = 0;     // screen row of the cursor
  int EditorFirstLine = 1;
  int EditorWidth = 39;  // 39 half screen, 79 full screen
  int EditorTopRow = 4;
  int TreeMode = 0;  // 1 = the window holds the directory tree
  int TreeFirstLine = 1;
  int TextFirstLine = 1;
  int AscMode = -1;  // 1 / -1
  // The marked block; columns count the characters before the mark. No block when both
  // lines are 0. The ends may be in either order.
  int MarkStartLine = 0;
  int MarkEndLine = 0;
  int MarkStartCol = 0;
  int MarkEndCol = 0;
  std::string EditorFileName;
  int MaxFirstLine = 0;     // the last line that may stand at the top of the window
  int MarkState = -1;       // -1 while no mark is being made
  int BigClockShown = -1;   // 1 while the big clock is shown
  int ClipboardShown = -1;  // 1 while the right half shows the clipboard
  int CommandScreenRunning = 0;
};

// The file list's panel as the redraws see it.
struct FilePanelState {
  int FileCount = 0;
  int FileCursor = 1;
  int FilePanelFirst = 1;
  int FilePanelSlots = 0;
  int FilePanelPerColumn = 0;
  bool WideFileList = false;  // the list holds search results
  bool ListReloadWanted = false;
};

// The item list: selected paths, queued operations (a leading blank) and timed items ("*").
struct ItemState {
  std::vector<std::string> ItemList = std::vector<std::string>(1);  // [1..ItemCount]
  int ItemCount = 0;
  int AssignedCount = 0;
  std::int64_t SelectedBytes = 0;
};

struct SecurityState {
  int KeyboardLocked = -1;  // 1 locked, -1 not
};

struct ExecutorState {
  std::string LastCommand;
};

// The mouse driver as the program knows it.
struct MouseState {
  int MousePresent = 0;  // -1 once a working driver has been found
  int MouseChecked = 0;  // -1 once the presence test has been made
  int HeldButtons = 0;
  int LastMouseX = 0;  // pixels, 8 per cell
  int LastMouseY = 0;
  // The highlighted cell of DrawMousePointer and the attribute it had before; -1 until the
  // first call, which takes MainColors.
  int PointerRow = 1;
  int PointerColumn = 1;
  int PointerAttribute = -1;
};

// Where the toolkit hands over to subsystems built on top of it. An empty hook does nothing,
// except `ReportError`, whose absence leaves the code in ErrorFlag as the reporter would.
//
// The subsystems built later plug in here too: the main loop and the start-up call a hook when
// it is set and do without it (or use the stand-in named there) when it is not.
struct Hooks {
  std::function<void(int code)> ReportError;
  // LoadDirectory("*.*", ReplaceList) of the current directory.
  std::function<void()> ReloadDirectory;
  // The list tables grown to `capacity` entries, quietly.
  std::function<void(int capacity)> EnlargeTables;
  std::function<void()> ChangeDriveDialogue;
  std::function<void(const std::string& name)> LoadEditorFile;  // a name in HomeDir
  std::function<void(const std::string& name)> SaveEditorFile;
  std::function<void()> LoadCommentDirectory;  // TVRFILEA.DAT
  std::function<void()> BuildTree;
  std::function<void()> FindNextEvent;  // sets NextEventIndex
  std::function<void(const std::string& directory)> UpdateTreeSize;
  std::function<void(int index)> RemoveItem;
  // The two main screens: the command line they return (the command screen leaves the key
  // that ended it in PendingKey).
  std::function<std::string()> FileScreenLoop;
  std::function<std::string()> RunCommandScreen;
  // "ok" when the action may go on; may turn `mode` 3 into 4.
  std::function<std::string(const std::string& prompt, int& mode, const std::string& command)>
      PasswordCheck;
  std::function<void()> RedrawFilePanel;
  std::function<void()> RedrawFreeSpace;
  std::function<void(int x, int y)> DrawMousePointer;
  std::function<void()> ClockTick;           // the once-a-second work of the input loops
  std::function<void()> RecomputeNextEvent;  // after an alarm has rung
};

struct Program {
  explicit Program(Services& gateway) : services(gateway) {
    services.AttachErrorSink(this, [this](int code) { ReportError(code); });
  }
  // A program must not outlive its gateway: it detaches from it here.
  ~Program() { services.DetachErrorSink(this); }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Every failure of the program ends here.
  void ReportError(int code) {
    if (hooks.ReportError)
      hooks.ReportError(code);
    else
      session.ErrorFlag = code;
  }

  Services& services;
  Hooks hooks;
  Settings settings;
  SessionState session;
  ScreenState screen;
  EditorState editor;
  FilePanelState panel;
  ItemState items;
  SecurityState security;
  ExecutorState executor;
  MouseState mouse;
};

}  // namespace taviro
