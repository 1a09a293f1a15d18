/*
 * Writes TVR.BAT and carries out the two first-start paths that end with it on disk.
 * StartBatchLines builds the text from the home directory, WriteStartBatch stores it, and both
 * CreateStartBatch and InstallDialogue go through that pair. InstallDialogue also passes
 * AUTOEXEC.BAT line by line through InstallPathLine, working from a renamed backup. Both paths
 * finish in EndRun, which raises the flag that makes the program's loops return.
 */
#include "taviro/batch/StartBatch.h"

#include "machine/Cp437.h"
#include "taviro/executor/ExecuteCommand.h"
#include "taviro/screen/MessageBox.h"
#include "taviro/screen/NumberText.h"
#include "taviro/startup/Helpers.h"

namespace taviro {
namespace {

void WriteLines(Program& program, const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    program.services.TeletypeText(line + "\r\n");
}

void EndRun(Program& program) {
  program.services.SetColour(7, 1);
  program.session.EndRequested = true;
}

}  // namespace

// `h` is put directly before the file names, so it must end in a backslash: "C:\TAVIRO\" gives the
// line "C:\TAVIRO\TAVIRO /B".
std::vector<std::string> StartBatchLines(const std::string& h) {
  return {"ECHO OFF",
          "IF EXIST " + h + "$TAVIRO$.BAT ECHO Returning to TAVIRO...        ",
          "IF NOT EXIST " + h + "$TAVIRO$.BAT ECHO Loading TAVIRO...       ",
          ":start",
          "IF NOT EXIST " + h + "TAVIRO.EXE ECHO TAVIRO.EXE not found",
          "IF NOT EXIST " + h + "TAVIRO.EXE GOTO end",
          h + "TAVIRO /B",
          "IF EXIST " + h + "$TAVIRO$.BAT " + h + "$TAVIRO$.BAT",
          "IF EXIST " + h + "$TAVIRO$.BAT GOTO start",
          ":end",
          "ECHO ON"};
}

void WriteStartBatch(Program& program) {
  std::string text;
  for (const std::string& line : StartBatchLines(program.session.HomeDir))
    text += line + "\r\n";
  program.services.WriteStore(program.session.HomeDir + "TVR.BAT", text);
}

void CreateStartBatch(Program& program) {
  Services& services = program.services;
  const std::string& home = program.session.HomeDir;
  services.SetColour(14, 0);
  services.ClearScreen();
  // DosVersion is major * 100 + minor, so 330 is shown as the number 3.3.
  WriteLines(program, {"", "TVR.BAT not found", "-----------------",
                       "The file TVR.BAT must be present to run TAVIRO.",
                       "Creating new TVR.BAT file in the directory " + home + " for DOS " +
                           StrText(program.session.DosVersion / 100.0) + " .",
                       "Type 'TVR' to start program."});
  WriteStartBatch(program);
  EndRun(program);
}

std::string InstallPathLine(const std::string& line, const std::string& homeDir) {
  const std::string upper = machine::Cp437UpperString(line);
  if (upper.find("PATH ") == std::string::npos && upper.find("PATH=") == std::string::npos)
    return line;
  // InstallPathLine drops the trailing blanks first, so that the ";" follows the last directory
  // directly: "PATH C:\DOS  " with "C:\TAVIRO\" becomes "PATH C:\DOS;C:\TAVIRO\". A line that
  // already ends in ";" gets no second one.
  std::string changed = line.substr(0, line.find_last_not_of(' ') + 1);
  if (changed.empty() || changed.back() != ';') changed += ';';
  return changed + homeDir;
}

void InstallDialogue(Program& program) {
  Services& services = program.services;
  SessionState& session = program.session;
  // Set before the question, because InstallPathLine and WriteStartBatch both take the directory
  // from HomeDir.
  session.HomeDir = session.CurrentDir;
  services.SetColour(14, 0);
  services.ClearScreen();
  WriteLines(program, {"", "TAVIRO.EXE is not in a subdirectory that DOS can access. ",
                       "To run TAVIRO, your AUTOEXEC.BAT file must first be modified",
                       "so this subdirectory is in the PATH statement."});
  // With any answer but "y" no file is touched; the run ends either way.
  if (MessageBox(program, "Make this change automatically?", 4) == "y") {
    const std::string autoexec = session.BootRoot + "AUTOEXEC.BAT";
    const std::string backup = session.BootRoot + "AUTOEXEC.BAK";
    // The trailing blank is the attribute value 32: archive only, so the files can be written.
    for (const std::string& name : {autoexec, backup}) {
      std::string command = "ATTR " + name + " ";
      int mode = ExecuteMode::Queued;
      ExecuteCommand(program, command, mode);
    }
    // DOS does not rename a file onto an existing name, so an older backup has to go first.
    if (FileExists(program, backup) == "y") services.DeleteFile(backup);
    services.RenameFile(autoexec, backup);
    std::string content;
    services.ReadFile(backup, content);
    std::string text;
    std::string_view rest = content;
    // The new text is built from the backup, since the rename has taken the old name away. Each
    // line gets CR LF again because TakeLine hands it over without its line end.
    for (std::string_view line; TakeLine(rest, line);)
      text += InstallPathLine(std::string(line), session.HomeDir) + "\r\n";
    services.WriteStore(autoexec, text);
    WriteStartBatch(program);
    MessageBox(program,
               "Installation complete. Please re-boot your computer and type TVR to run TAVIRO.",
               14);
  }
  EndRun(program);
}

}  // namespace taviro
