/*
 * Answers questions about files, directories and text lines, mostly by asking DOS through Services
 * and keeping the result in the session. The pieces build on each other: SplitPath must have
 * filled PathDirs before FindHomeDir can search it, and FindHomeDir and FileStamp both rest on
 * FileExists. RefreshCurrentDir should likewise precede DirDepth, whose count ClampFileCursor uses
 * as an index.
 */
#include "taviro/startup/Helpers.h"

#include <cstdio>

#include "machine/Cp437.h"

namespace taviro {
namespace {

constexpr int PathTableSize = 30;

// The mask keeps the value to four digits, so the text fits the buffer and two joined parts have a
// fixed width.
std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

}  // namespace

// Both flags are cleared first because the answer depends on them as well as on the return code;
// an ErrorFlag still pending in the caller is lost. A bare drive such as "A:" gives "n" without
// asking DOS.
std::string FileExists(Program& program, const std::string& name) {
  SessionState& session = program.session;
  session.ExitFlag = 0;
  session.ErrorFlag = 0;
  const std::string trimmed(TrimBlanks(name));
  if (trimmed.empty() || trimmed.back() == ':') return "n";
  int attributes = 0;
  const bool found = program.services.GetAttributes(trimmed, attributes) == 0 &&
                     session.ErrorFlag <= 0 && session.ExitFlag != 3;
  session.ErrorFlag = 0;
  return found ? "y" : "n";
}

std::string FileStamp(Program& program, const std::string& name) {
  if (FileExists(program, name) != "y") return "";
  TransferArea area;
  // A file that exists but cannot be searched gets "00000000", which stays distinct from the "" of
  // a missing file.
  if (program.services.FindFirst(area, name, 63) != 0) {
    area.date = 0;
    area.time = 0;
  }
  return Hex4(area.date) + Hex4(area.time);
}

int DosVersion(Program& program) {
  return program.services.DosVersion();
}

// Entries beyond PathTableSize are dropped. An empty entry becomes the root "\", so "c:\dos;;D:\"
// gives "C:\DOS\", "\" and "D:\". Slot 0 stays unused.
void SplitPath(Program& program) {
  SessionState& session = program.session;
  const std::string path = program.services.Environment("PATH").value_or("");
  session.PathDirCount = 0;
  if (path.empty()) return;
  std::size_t start = 0;
  while (session.PathDirCount < PathTableSize) {
    const std::size_t end = path.find(';', start);
    std::string piece = path.substr(start, end == std::string::npos ? end : end - start);
    if (piece.empty())
      piece = "\\";
    else if (piece.back() != '\\')
      piece = machine::Cp437UpperString(piece) + "\\";
    session.PathDirs[static_cast<std::size_t>(++session.PathDirCount)] = piece;
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

std::string FindHomeDir(Program& program) {
  SessionState& session = program.session;
  for (int i = 1; i <= session.PathDirCount; ++i) {
    std::string dir = session.PathDirs[static_cast<std::size_t>(i)];
    if (FileExists(program, dir + "TAVIRO.EXE") == "y") return WithFinalBackslash(dir);
  }
  return "";
}

void DirDepth(Program& program) {
  int depth = 0;
  for (char c : program.session.CurrentDir)
    depth += c == '\\';
  program.session.DirDepth = depth;
}

// Tries the cursor remembered for this depth before settling on the last file: with 5 files, a
// cursor of 9 and a remembered 7, the result is 5. An empty list can leave the cursor at 0.
void ClampFileCursor(Program& program) {
  FilePanelState& panel = program.panel;
  if (panel.FileCursor <= panel.FileCount) return;
  const int depth = program.session.DirDepth;
  panel.FileCursor = depth >= 1 && depth <= 30
                         ? program.session.FileCursorByDepth[static_cast<std::size_t>(depth)]
                         : 1;
  if (panel.FileCursor > panel.FileCount) panel.FileCursor = panel.FileCount;
}

void RefreshCurrentDir(Program& program) {
  const std::string current = program.services.CurrentDirectory(0);
  if (!current.empty()) program.session.CurrentDir = WithFinalBackslash(current);
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// `line` is a view into the same text as `rest`, so that text must outlive it. An empty line still
// returns true: "\r\nb" yields "" and then "b".
bool TakeLine(std::string_view& rest, std::string_view& line) {
  if (rest.empty()) return false;
  const std::size_t end = rest.find_first_of("\r\n");
  if (end == std::string_view::npos) {
    line = rest;
    rest = {};
    return true;
  }
  line = rest.substr(0, end);
  const bool crLf = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n';
  rest.remove_prefix(end + (crLf ? 2 : 1));
  return true;
}

std::string WithFinalBackslash(std::string path) {
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

// A CurrentRoot of "C:\" gives "TVRTREEC.TMP", so each drive letter has its own tree file.
std::string TreeFileName(const Program& program) {
  return "TVRTREE" + program.session.CurrentRoot.substr(0, 1) + ".TMP";
}

std::string EditorStoreName(const Program& program) {
  return program.editor.TreeMode == 1 ? TreeFileName(program) : EditorTextName;
}

}  // namespace taviro
