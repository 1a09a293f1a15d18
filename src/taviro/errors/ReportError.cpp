/*
 * Turns an error number into a message for the user and into the state the failing routine finds
 * on return. ReportError stores the code in ErrorFlag, stops there for the silent codes, and
 * otherwise sets ExitFlag to 3 before it chooses between the disk dialogue, a known text and the
 * generic line. When command output is on the screen, page 2 is put up for the message and page 1
 * comes back at the end.
 */
#include "taviro/errors/ReportError.h"

#include "taviro/config/Configuration.h"
#include "taviro/screen/MessageBox.h"
#include "taviro/screen/NumberText.h"
#include "taviro/screen/TextScreen.h"
#include "taviro/startup/Helpers.h"

namespace taviro {
namespace {

constexpr char Esc[] = "\x1b";

// The answers of existence and path tests: the caller looks at ErrorFlag, the user sees
// nothing.
bool IsSilent(int code) {
  return code == 53 || code == 64 || code == 75 || code == 76;
}

void Warn(Program& program, const std::string& text) {
  MessageBox(program, text, 1);
}

void DiskNotReady(Program& program) {
  SessionState& session = program.session;
  Services& services = program.services;
  if (program.panel.WideFileList) {
    Warn(program, " Problem detected with your tree list! Please re-scan your disk!");
    return;
  }
  Warn(program, " Disk not ready (ESC=change drive or  abort, any other key to retry)");
  // From a count of 0, Esc raises it to 1 and opens the drive dialogue; the CurrentRoot branch
  // below raises it to 2. At 2 neither the dialogue nor the disk selection happens again, which
  // keeps a dead drive from looping.
  if (session.PendingKey == Esc) {
    ++session.DiskRetryCount;
    if (session.DiskRetryCount < 2 && program.hooks.ChangeDriveDialogue)
      program.hooks.ChangeDriveDialogue();
    session.ExitFlag = 3;
  }
  if (!session.CurrentRoot.empty()) {
    if (session.DiskRetryCount < 2) {
      ++session.DiskRetryCount;
      // Disks count from 0, so a root of "C:\" selects disk 2. An empty answer for the directory
      // leaves CurrentDir as it was.
      services.SelectDisk(session.CurrentRoot[0] - 'A');
      const std::string current = services.CurrentDirectory(0);
      if (!current.empty()) session.CurrentDir = current;
    }
    session.CurrentRoot = session.CurrentDir.substr(0, 2) + "\\";
  } else {
    session.CurrentDir = services.CurrentDirectory(0);
    session.CurrentRoot = session.CurrentDir.substr(0, 2) + "\\";
  }
  session.CurrentDir = WithFinalBackslash(session.CurrentDir);
  // The fault counts as dealt with, so callers testing ErrorFlag see none; ExitFlag still holds 3.
  session.ErrorFlag = 0;
}

}  // namespace

std::string ErrorMessage(int code) {
  switch (code) {
    case 7:
      return "Out of memory";
    case 9:
      return "Too much data (9) - repeat the operation";
    case 14:
      return "Out of stack space";
    case 24:
      return "Device timeout";
    case 25:
      return "Device error";
    case 27:
      return "Out of paper  ";
    case 52:
      return "Bad file name";
    case 57:
      return "Device I/O error";
    case 58:
      return "File already exists";
    case 61:
      return "Disk full";
    case 67:
      return "Too many files";
    case 68:
      return "Device unavailable";
    case 70:
      return "Permission denied";
    case 72:
      return "Disk media error";
    case 73:
      return "Feature unavailable";
    default:
      // An empty text sends ReportError to its generic line, as for code 5, which prints "Error 5
      // !".
      return "";
  }
}

void ReportError(Program& program, int code) {
  SessionState& session = program.session;
  Services& services = program.services;
  Settings& settings = program.settings;
  session.ErrorFlag = code;
  services.HideCursor();
  if (IsSilent(code)) {
    services.ShowCursor();
    return;
  }

  session.ExitFlag = 3;
  if (program.screen.OutputShown) services.CopyPage(2, 0);
  if (code == ErrorCode::DiskNotReady) {
    if (session.ProbingDrive) return;
    DiskNotReady(program);
  } else if (code == 74) {
    // Renaming across disks: the caller copies instead.
  } else if (const std::string message = ErrorMessage(code); !message.empty()) {
    Warn(program, message);
    if (code == ErrorCode::OutOfMemory) {
      settings.ListCapacity = 200;
      if (program.hooks.EnlargeTables) program.hooks.EnlargeTables(settings.ListCapacity);
    } else if (code == ErrorCode::TooMuchData) {
      // A capacity of 400 becomes 600, and an EditorMaxLines of 500 is raised to 600 with it,
      // since it may not be below the list capacity.
      settings.ListCapacity += 200;
      if (program.hooks.EnlargeTables) program.hooks.EnlargeTables(settings.ListCapacity);
      if (settings.EditorMaxLines < settings.ListCapacity)
        settings.EditorMaxLines = settings.ListCapacity;
      // The editor and item tables follow the new sizes, so that an index up to them is in
      // the table.
      SizeTables(program);
    }
  } else {
    const int row = services.CursorRow();
    SelectColours(program, settings.MainColors);
    std::string line = "Error " + StrText(code) + " !";
    // The padding to 40 columns wipes what stood there before.
    line.resize(40, ' ');
    services.Locate(4, 1);
    services.Print(line);
    services.Locate(row, 1);
  }

  if (session.Printing == 1) {
    MessageBox(program, "Printing (ESC to stop)...", 3);
    // Clearing the flag lets a print job go on after the message.
    session.ErrorFlag = 0;
  }
  SelectColours(program, settings.MainColors);
  if (program.screen.OutputShown) services.CopyPage(1, 0);
  services.ShowCursor();
}

void InstallErrorReporter(Program& program) {
  // The hook holds a reference to this very Program, so a copy of the object would still report
  // into the original.
  program.hooks.ReportError = [&program](int code) { ReportError(program, code); };
}

}  // namespace taviro
