#pragma once
// The small helpers of the main module that every subsystem calls: existence and date stamps
// of files, the DOS version, the PATH, the home directory, the directory depth and the file
// cursor's clamp.

#include <string>
#include <string_view>

#include "taviro/Program.h"

namespace taviro {

// "y" when the file or directory exists, "n" otherwise (also when the test itself failed).
// Leaves ErrorFlag and ExitFlag clear.
std::string FileExists(Program& program, const std::string& name);

// The DOS packed date then time of a file as eight upper-case hexadecimal digits, "" when the
// file does not exist. Two stamps compare as strings as the files' dates and times do.
std::string FileStamp(Program& program, const std::string& name);

// The DOS version as major * 100 + minor.
int DosVersion(Program& program);

// PathDirs[1..PathDirCount] from the DOS PATH, each ending in "\".
void SplitPath(Program& program);

// The first PATH directory holding TAVIRO.EXE, ending in "\"; "" when none does.
std::string FindHomeDir(Program& program);

// DirDepth = the number of "\" in CurrentDir.
void DirDepth(Program& program);

// Brings FileCursor back into the file list after the list shrank.
void ClampFileCursor(Program& program);

// CurrentDir refreshed from DOS, with its final "\".
void RefreshCurrentDir(Program& program);

// The text without the blanks at both ends.
std::string_view TrimBlanks(std::string_view text);

// Takes the next line of a text file off `rest`: the text up to CR LF (a lone CR or LF ends a
// line too). False at the end of the text.
bool TakeLine(std::string_view& rest, std::string_view& line);

// A directory with its final "\" (added when missing, also to an empty text).
std::string WithFinalBackslash(std::string path);

// The editor's store in HomeDir: the text (TVREDIT.TMP), and the tree of the drive of
// CurrentRoot (TVRTREE<d>.TMP); EditorStoreName is the one TreeMode says.
inline constexpr char EditorTextName[] = "TVREDIT.TMP";
std::string TreeFileName(const Program& program);
std::string EditorStoreName(const Program& program);

}  // namespace taviro
