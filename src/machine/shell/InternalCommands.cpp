// The internal commands that work on files, drives and the environment, with the output and
// messages DOS gave.

#include <cstdio>

#include "machine/Cp437.h"
#include "machine/dos/DosError.h"
#include "machine/shell/CommandInterpreter.h"
#include "machine/shell/CommandLine.h"
#include "machine/video/VideoMemory.h"

namespace machine {

namespace {

std::string Upper(std::string_view s) {
  return Cp437UpperString(s);
}

// Text longer than the width comes back whole instead of cut, so an overlong name pushes the later
// columns right but stays readable.
std::string PadRight(std::string_view s, std::size_t width) {
  std::string out(s);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string PadLeft(std::string_view s, std::size_t width) {
  std::string out;
  if (s.size() < width) out.assign(width - s.size(), ' ');
  out += s;
  return out;
}

// Right-aligned in 9 columns, so 1 becomes eight blanks and "1". DIR and COPY share it for their
// summary lines, and the column sums in CmdDir count on the width.
std::string CountText(unsigned long long count) {
  return PadLeft(std::to_string(count), 9);
}

// Arguments split into switches and the rest.
struct Arguments {
  // In the order typed and in the case typed, without enclosing quotes. ParseArguments leaves no
  // empty string here, so callers may use front() and back() on a value without a test.
  std::vector<std::string> values;
  std::vector<std::string> switches;  // upper case, with the "/"
};

// Switches may stand anywhere among the values. The switch test comes before the quotes are
// removed, so a token that begins with a quote is a value even when a "/" follows the quote.
Arguments ParseArguments(std::string_view text) {
  Arguments out;
  for (std::string& token : SplitArguments(text)) {
    if (token.front() == '/') {
      out.switches.push_back(Upper(token));
      continue;
    }
    // Only a pair enclosing the whole token is removed. The length test keeps a lone quote
    // character from counting as both the opening and the closing one.
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
      token = token.substr(1, token.size() - 2);
    }
    // "" names nothing; kept, it would stand for the root (DEL "" in a subdirectory asked to
    // empty C:\) and trip the commands that look at a value's first character.
    if (!token.empty()) out.values.push_back(std::move(token));
  }
  return out;
}

// A directory or drive typed where files are meant stands for all its files.
bool EndsAsDirectory(std::string_view path) {
  // This looks at the spelling alone: "C:", "C:\" and "SUB\" qualify, a bare "SUB" does not.
  // Callers therefore ask IsDirectory as a second step, and add "\*.*" in that case instead of
  // "*.*". An empty path gives false and is left to the caller.
  return !path.empty() && (path.back() == '\\' || path.back() == ':');
}

// Unpacks a DOS date word: day in bits 0-4, month in bits 5-8, years since 1980 in bits 9-15. For
// example 0x1CBF holds 14, 5 and 31 and gives "05-31-94". The year is cut to two digits.
std::string DateField(std::uint16_t date) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", (date >> 5) & 0x0F, date & 0x1F,
                (1980 + (date >> 9)) % 100);
  return text;
}

// Unpacks a DOS time word: hours in the top five bits, minutes in the next six; the seconds below
// them are not shown. For example 0x32C0 gives 6 hours and 22 minutes, printed as "   6:22a". Hour
// 0 prints as 12 with "a", hour 12 as 12 with "p".
std::string TimeField(std::uint16_t time) {
  const int hours = time >> 11;
  const int minutes = (time >> 5) & 0x3F;
  int hour12 = hours % 12;
  if (hour12 == 0) hour12 = 12;
  char text[16];
  std::snprintf(text, sizeof text, "%4d:%02d%c", hour12, minutes, hours < 12 ? 'a' : 'p');
  return text;
}

// Indexed by ShellDateTime::weekday, so the order must stay with Sunday at 0.
const char* const WeekDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

}  // namespace

// ---------------------------------------------------------------------------------------------
// DIR

void CommandInterpreter::WriteVolumeLine(int drive) {
  // The result of VolumeLabel is not looked at: a label that is still empty after the call, for
  // whatever reason, reads as "has no label". The drive number counts from 0 for A.
  std::string label;
  services_.VolumeLabel(drive, label);
  const char letter = static_cast<char>('A' + drive);
  if (label.empty()) {
    WriteLine(std::string(" Volume in drive ") + letter + " has no label");
  } else {
    WriteLine(std::string(" Volume in drive ") + letter + " is " + label);
  }
}

// Completes the argument to a pattern, resolves it for the header, lists it, then prints one line
// per entry or five names to a row. The header goes out before the listing is fetched, so "File
// not found" appears below it.
void CommandInterpreter::CmdDir(std::string_view args) {
  const Arguments parsed = ParseArguments(args);
  bool wide = false;
  bool pause = false;
  for (const std::string& s : parsed.switches) {
    if (s == "/W") {
      wide = true;
    } else if (s == "/P") {
      pause = true;
    } else {
      WriteLine("Invalid switch - " + s);
      return;
    }
  }
  if (parsed.values.size() > 1) {
    WriteLine("Too many parameters - " + parsed.values[1]);
    return;
  }
  std::string pattern = parsed.values.empty() ? std::string() : parsed.values[0];
  // The order of these tests matters. A directory must be recognized before the missing dot is
  // looked at, or DIR SUB would list SUB.* instead of the contents of SUB. A bare "*" has no dot
  // and ends up as "*.*"; no argument at all means "*.*" in the current directory.
  if (pattern.empty() || EndsAsDirectory(pattern)) {
    pattern += "*.*";
  } else if (!HasWildcards(pattern) && IsDirectory(pattern)) {
    pattern += "\\*.*";
  } else if (PathName(pattern).find('.') == std::string_view::npos) {
    pattern += ".*";  // DIR FOO lists FOO.*
  }
  const int drive = DriveOf(pattern).value_or(services_.CurrentDrive());
  std::string full;
  // DriveNotReady ends the command without a further message here; other errors are put down to
  // the drive specification.
  if (int error = WithRetry(drive, [&] { return services_.FullPath(pattern, full); }); error != 0) {
    if (error != DosError::DriveNotReady) WriteLine("Invalid drive specification");
    return;
  }
  std::string directory(PathDirectory(full));
  // Drops the trailing backslash for display: "C:\SUB\" becomes "C:\SUB". A root such as "C:\" is
  // exactly 3 characters long and keeps its backslash, without which it would name a drive and no
  // directory.
  if (directory.size() > 3) directory.pop_back();

  Write("\r\n");
  WriteVolumeLine(drive);
  WriteLine(" Directory of " + directory);
  WriteLine("");

  std::vector<ShellEntry> entries;
  const int error =
      WithRetry(drive, [&] { return services_.List(pattern, DosAttr::Directory, entries); });
  if (error == DosError::DriveNotReady) return;
  // A volume label is a directory entry too on a DOS disk. It has its own header line and must not
  // be listed or counted as a file.
  std::erase_if(entries, [](const ShellEntry& e) { return (e.attributes & DosAttr::Volume) != 0; });
  if (entries.empty()) {
    WriteLine("File not found");
    return;
  }

  // Two rows less than the screen has, so 25 rows give pages of 23 lines. The lower limit of 1
  // keeps the page size positive for very small row counts.
  const int pageLines = std::max(1, video_.Rows() - 2);
  int lines = 5;  // the header
  // The counter moves only with /P and output to the screen, since the tests before it stop the
  // expression early; redirected output must not wait for a key. On 25 rows the first pause comes
  // after 18 entries (5 + 18 = 23), later ones after 23 lines each.
  auto lineDone = [&] {
    if (pause && !output_ && ++lines >= pageLines) {
      PauseForKey();
      lines = 0;
    }
  };
  unsigned long long files = 0;
  unsigned long long bytes = 0;
  int column = 0;
  for (const ShellEntry& entry : entries) {
    // Ctrl-C is looked for before each entry, and a break leaves without printing the totals.
    if (CheckBreak()) return;
    const bool isDirectory = (entry.attributes & DosAttr::Directory) != 0;
    ++files;
    if (!isDirectory) bytes += entry.size;
    if (wide) {
      const std::string name = isDirectory ? "[" + entry.name + "]" : entry.name;
      // The last column is not padded: 80 characters would wrap at once and leave an empty
      // line under every row.
      Write(column == 4 ? name : PadRight(name, 16));
      if (++column == 5) {
        column = 0;
        Write("\r\n");
        lineDone();
      }
      continue;
    }
    std::string base = entry.name;
    std::string ext;
    // "." and ".." would split into an empty name and a leftover extension, so they stay whole in
    // the name column.
    if (entry.name != "." && entry.name != "..") {
      if (const std::size_t dot = entry.name.find('.'); dot != std::string::npos) {
        base = entry.name.substr(0, dot);
        ext = entry.name.substr(dot + 1);
      }
    }
    // Name, blank and extension take 12 columns. The size field and the <DIR> text are both 14
    // wide, which keeps the dates aligned: 12 + 14 + 1 + 8 + 8 = 43 columns in all.
    std::string line = PadRight(base, 8) + " " + PadRight(ext, 3);
    line += isDirectory ? std::string("    <DIR>     ") : PadLeft(WithThousands(entry.size), 14);
    line += " " + DateField(entry.date) + TimeField(entry.time);
    WriteLine(line);
    lineDone();
  }
  // Ends a last row of fewer than five names. When the count divides by five, the loop has already
  // ended the row and column is 0.
  if (wide && column != 0) Write("\r\n");
  // Directories count as files here but add nothing to the byte total.
  WriteLine(CountText(files) + " file(s) " + PadLeft(WithThousands(bytes), 14) + " bytes");
  std::uint64_t free = 0;
  services_.FreeSpace(drive, free);
  // The width matches the line above: 9 for the count, 9 for " file(s) " and 14 for the bytes make
  // 32, so both numbers end in the same column.
  WriteLine(PadLeft(WithThousands(free), 32) + " bytes free");
}

// ---------------------------------------------------------------------------------------------
// COPY

// COPY A+B+C D joins the sources into D; without D into the first source. Each part goes to
// D as it is read, so a join holds one file in memory, not all of them. A part that is D
// itself (other than the first, which D then extends) was overwritten before its turn.
void CommandInterpreter::CopyJoined(const std::vector<std::string>& sources,
                                    const std::string& destination) {
  // Resolved once for comparison with each source, so that two spellings of one file, such as a
  // bare name and its full path, are recognized as the same.
  std::string destinationFull;
  services_.FullPath(destination, destinationFull);
  // Set once a part has been written. Until then WriteFile starts the destination afresh;
  // afterwards it appends. It also switches on the check for a destroyed source.
  bool any = false;
  for (const std::string& source : sources) {
    const std::vector<ShellEntry> entries = ListFiles(source);
    const std::string directory(PathDirectory(source));
    for (const ShellEntry& entry : entries) {
      if (CheckBreak()) return;
      const std::string from = JoinPath(directory, entry.name);
      WriteLine(from);
      std::string fromFull;
      services_.FullPath(from, fromFull);
      // In COPY A+B B, writing A has already replaced B, so B is skipped with the message and the
      // join continues. In COPY A+B A the first part is read completely before it is written back,
      // and any is still false, so nothing is lost.
      if (any && fromFull == destinationFull) {
        WriteLine("Content of destination lost before copy");
        continue;
      }
      std::string bytes;
      // An unreadable part is reported and left out, and the remaining parts are still joined. A
      // failed write below ends the command instead.
      if (int error = services_.ReadFile(from, bytes); error != 0) {
        ReportDosError(error, DriveOf(from).value_or(-1));
        continue;
      }
      // Text as DOS joined it: each part up to its end-of-file mark.
      if (const std::size_t end = bytes.find('\x1a'); end != std::string::npos) bytes.resize(end);
      if (int error = services_.WriteFile(destination, bytes, any); error != 0) {
        ReportDosError(error, DriveOf(destination).value_or(-1));
        WriteLine(CountText(0) + " file(s) copied");
        return;
      }
      any = true;
    }
  }
  if (!any) {
    WriteLine("File not found - " + sources.front());
    WriteLine(CountText(0) + " file(s) copied");
    return;
  }
  // However many parts went in, one file came out.
  WriteLine(CountText(1) + " file(s) copied");
}

// Tells three kinds of copy apart: a "+" list goes to CopyJoined, several files onto one plain
// name also go there, and the rest is copied entry by entry in the loop at the end. That loop
// settles for each entry whether it goes to a device, into a directory or to a new name.
void CommandInterpreter::CmdCopy(std::string_view args) {
  Arguments parsed = ParseArguments(args);
  // "A + B", "A+ B" and "A +B" are all one joined source.
  std::vector<std::string> values;
  for (std::string& value : parsed.values) {
    // A value is glued to the previous one when either side of the gap has the "+". "A", "+", "B",
    // "C" become "A+B" and "C", so C remains the destination.
    if (!values.empty() && (value.front() == '+' || values.back().back() == '+')) {
      values.back() += value;
    } else {
      values.push_back(std::move(value));
    }
  }
  parsed.values = std::move(values);
  if (!parsed.values.empty() && parsed.values[0].find('+') != std::string::npos) {
    std::vector<std::string> sources;
    std::string_view rest = parsed.values[0];
    // Empty pieces are dropped: "A++B" gives A and B, and a lone "+" gives no source and falls to
    // the message below. The view points into parsed.values[0], which must stay unchanged during
    // the loop.
    while (!rest.empty()) {
      const std::size_t plus = rest.find('+');
      if (plus != 0) sources.push_back(Upper(rest.substr(0, plus)));
      if (plus == std::string_view::npos) break;
      rest.remove_prefix(plus + 1);
    }
    if (parsed.values.size() > 2) {
      WriteLine("Too many parameters - " + parsed.values[2]);
      return;
    }
    if (sources.empty()) {
      WriteLine("Required parameter missing");
      return;
    }
    CopyJoined(sources, parsed.values.size() > 1 ? Upper(parsed.values[1]) : sources.front());
    return;
  }
  // An unknown switch stops the command before any file is read or written.
  for (const std::string& s : parsed.switches) {
    if (s != "/A" && s != "/B" && s != "/V" && s != "/Y" && s != "/-Y") {
      WriteLine("Invalid switch - " + s);
      return;
    }
  }
  if (parsed.values.empty()) {
    WriteLine("Required parameter missing");
    return;
  }
  if (parsed.values.size() > 2) {
    WriteLine("Too many parameters - " + parsed.values[2]);
    return;
  }
  const std::string source = Upper(parsed.values[0]);
  const std::string destination = parsed.values.size() > 1 ? Upper(parsed.values[1]) : "";

  // Kept apart from source so that the "File not found" message names what was typed, not the
  // completed pattern.
  std::string pattern = source;
  if (EndsAsDirectory(pattern)) {
    pattern += "*.*";
  } else if (!HasWildcards(pattern) && IsDirectory(pattern)) {
    pattern += "\\*.*";
  }
  // Taken after the pattern is completed, so a directory given as the source counts as many files,
  // even if it holds just one.
  const bool many = HasWildcards(pattern);
  const std::vector<ShellEntry> entries = ListFiles(pattern);
  if (entries.empty()) {
    WriteLine("File not found - " + source);
    WriteLine(CountText(0) + " file(s) copied");
    return;
  }
  const std::string sourceDirectory(PathDirectory(pattern));

  // The destination is classified in a fixed order: device, directory, wildcard name, plain name.
  // Each test excludes the ones before it, so a device name is not looked up as a directory. No
  // destination means the current directory.
  const bool toPrinter = IsDevice(destination, "PRN") || IsDevice(destination, "LPT1");
  const bool toNul = IsDevice(destination, "NUL");
  const bool toConsole = IsDevice(destination, "CON");
  const bool toDevice = toPrinter || toNul || toConsole;
  const bool intoDirectory =
      !toDevice && (destination.empty() || EndsAsDirectory(destination) ||
                    (!HasWildcards(destination) && IsDirectory(destination)));
  const bool renaming = !toDevice && !intoDirectory && HasWildcards(destination);
  // Several files onto one file name: DOS joins them into it.
  if (many && !toDevice && !intoDirectory && !renaming) {
    CopyJoined({pattern}, destination);
    return;
  }

  unsigned long long copied = 0;
  for (const ShellEntry& entry : entries) {
    if (CheckBreak()) return;
    const std::string from = JoinPath(sourceDirectory, entry.name);
    // A single named file is not echoed; with a wildcard or directory source each name appears
    // before its copy.
    if (many) WriteLine(from);
    if (toDevice) {
      // The source is read even for NUL, so an unreadable file is still reported and not counted.
      // An error leaves the loop with break, and the summary then shows how many files were done;
      // a Ctrl-C returns without a summary.
      std::string bytes;
      if (int error = services_.ReadFile(from, bytes); error != 0) {
        ReportDosError(error);
        break;
      }
      int error = 0;
      if (toPrinter) error = services_.Print(bytes);
      if (toConsole) Write(bytes);
      if (error != 0) {
        ReportDosError(error);
        break;
      }
      ++copied;
      continue;
    }
    std::string to = destination;
    if (intoDirectory) to = JoinPath(destination, entry.name);
    if (renaming) {
      // Each entry's name is combined with the wildcard name, so COPY *.TXT *.BAK gives every file
      // a target of its own. The directory part comes from the destination.
      to = JoinPath(PathDirectory(destination),
                    ApplyWildcardName(entry.name, PathName(destination)));
    }
    std::string fromFull, toFull;
    services_.FullPath(from, fromFull);
    services_.FullPath(to, toFull);
    // This must come before CopyFile, since source and destination would be the same file.
    // Comparing resolved paths also catches COPY C:\SUB\A.TXT when C:\SUB is the current directory
    // and no destination is given.
    if (fromFull == toFull) {
      WriteLine("File cannot be copied onto itself");
      break;
    }
    if (int error = services_.CopyFile(from, to); error != 0) {
      // The source has just been listed, so a missing file or path at this point is taken to
      // concern the destination.
      if (error == DosError::PathNotFound || error == DosError::FileNotFound) {
        WriteLine("Invalid directory");
      } else if (error == DosError::AccessDenied) {
        WriteLine("Access denied");
      } else {
        ReportDosError(error);
      }
      break;
    }
    ++copied;
  }
  WriteLine(CountText(copied) + " file(s) copied");
}

// ---------------------------------------------------------------------------------------------
// DEL, MD, RD, REN, CD, TYPE

void CommandInterpreter::CmdDel(std::string_view args) {
  const Arguments parsed = ParseArguments(args);
  if (parsed.values.empty()) {
    WriteLine("Required parameter missing");
    return;
  }
  if (parsed.values.size() > 1) {
    WriteLine("Too many parameters - " + parsed.values[1]);
    return;
  }
  std::string pattern = Upper(parsed.values[0]);
  if (EndsAsDirectory(pattern)) {
    pattern += "*.*";
  } else if (!HasWildcards(pattern) && IsDirectory(pattern)) {
    pattern += "\\*.*";
  }
  // Tested on the completed pattern, so DEL SUB asks just as DEL SUB\*.* does. The warning goes to
  // the screen and stays visible when output is redirected. Any answer but Y leaves before a file
  // is touched.
  if (MatchesEverything(PathName(pattern))) {
    WriteToScreen("All files in directory will be deleted!\r\n");
    if (AskYesNo("Are you sure (Y/N)?", true) != 'Y') return;
  }
  // The whole list is fetched before the first deletion, so removing files cannot disturb the
  // search that finds them.
  const std::vector<ShellEntry> entries = ListFiles(pattern);
  if (entries.empty()) {
    WriteLine("File not found");
    return;
  }
  const std::string directory(PathDirectory(pattern));
  for (const ShellEntry& entry : entries) {
    const int error = services_.DeleteFile(JoinPath(directory, entry.name));
    // A wildcard leaves read-only files alone without a word, as DOS did.
    if (error == DosError::AccessDenied && !HasWildcards(pattern)) WriteLine("Access denied");
  }
}

void CommandInterpreter::CmdMd(std::string_view args) {
  const Arguments parsed = ParseArguments(args);
  if (parsed.values.empty()) {
    WriteLine("Required parameter missing");
    return;
  }
  if (services_.MakeDirectory(parsed.values[0]) != 0) WriteLine("Unable to create directory");
}

void CommandInterpreter::CmdRd(std::string_view args) {
  const Arguments parsed = ParseArguments(args);
  if (parsed.values.empty()) {
    WriteLine("Required parameter missing");
    return;
  }
  const int error = services_.RemoveDirectory(parsed.values[0]);
  // Two errors have their own message; the rest share the general one, because DOS did not say
  // which of its reasons applied.
  if (error == DosError::RemoveCurrentDirectory) {
    std::string full;
    services_.FullPath(parsed.values[0], full);
    // Shows the path without its drive: "C:\WORK" is printed as "\WORK".
    WriteLine("Attempt to remove current directory - " + (full.size() > 2 ? full.substr(2) : full));
  } else if (error == DosError::InvalidDrive) {
    WriteLine("Invalid drive specification");
  } else if (error != 0) {
    WriteLine("Invalid path, not directory,");
    WriteLine("or directory not empty");
  }
}

void CommandInterpreter::CmdRen(std::string_view args) {
  const Arguments parsed = ParseArguments(args);
  if (parsed.values.size() < 2) {
    WriteLine("Required parameter missing");
    return;
  }
  if (parsed.values.size() > 2) {
    WriteLine("Too many parameters - " + parsed.values[2]);
    return;
  }
  const std::string pattern = Upper(parsed.values[0]);
  const std::string newName = Upper(parsed.values[1]);
  // The new name may hold no drive or directory. The target is always built in the source's own
  // directory, so REN cannot move a file.
  if (newName.find_first_of("\\:") != std::string::npos) {
    WriteLine("Invalid parameter");
    return;
  }
  const std::vector<ShellEntry> entries = ListFiles(pattern);
  if (entries.empty()) {
    WriteLine("Duplicate file name or file not found");
    return;
  }
  const std::string directory(PathDirectory(pattern));
  for (const ShellEntry& entry : entries) {
    // A new name without wildcards is the target for every match. A rename that fails is reported
    // and the loop goes on with the next entry.
    const std::string target =
        HasWildcards(newName) ? ApplyWildcardName(entry.name, newName) : newName;
    if (services_.Rename(JoinPath(directory, entry.name), JoinPath(directory, target)) != 0) {
      WriteLine("Duplicate file name or file not found");
    }
  }
}

void CommandInterpreter::CmdCd(std::string_view args) {
  // The argument is taken as one piece, not through ParseArguments, so it is neither split at
  // blanks nor searched for switches.
  const std::string target(Trim(SkipSeparators(args)));
  // No argument or a bare drive such as "D:" asks for the directory to be shown; anything longer,
  // such as "D:\", changes it.
  if (target.empty() || (target.size() == 2 && target[1] == ':')) {
    const std::optional<int> named =
        target.empty() ? std::optional<int>(services_.CurrentDrive()) : DriveOf(target);
    if (!named) {
      WriteLine("Invalid drive specification");  // "CD 1:"
      return;
    }
    const int drive = *named;
    std::string text;
    if (int error = WithRetry(drive, [&] { return CurrentDirectoryText(drive, text); });
        error != 0) {
      if (error != DosError::DriveNotReady) WriteLine("Invalid drive specification");
      return;
    }
    WriteLine(text);
    return;
  }
  const int drive = DriveOf(target).value_or(services_.CurrentDrive());
  const int error = WithRetry(drive, [&] { return services_.ChangeDirectory(target); });
  // DriveNotReady gets no message here, as in the display branch above.
  if (error == DosError::InvalidDrive) {
    WriteLine("Invalid drive specification");
  } else if (error != 0 && error != DosError::DriveNotReady) {
    WriteLine("Invalid directory");
  }
}

void CommandInterpreter::CmdType(std::string_view args) {
  const Arguments parsed = ParseArguments(args);
  if (parsed.values.empty()) {
    WriteLine("Required parameter missing");
    return;
  }
  const std::string name = Upper(parsed.values[0]);
  if (HasWildcards(name)) {
    WriteLine("Invalid filename or file not found");
    return;
  }
  std::string bytes;
  const int error = services_.ReadFile(name, bytes);
  if (error == DosError::FileNotFound || error == DosError::PathNotFound) {
    WriteLine("File not found - " + name);
    return;
  }
  if (error != 0) {
    ReportDosError(error);
    return;
  }
  // Text ends at the first Ctrl-Z byte, on the screen and in redirected output alike.
  if (const std::size_t end = bytes.find('\x1a'); end != std::string::npos) bytes.resize(end);
  // Redirected output gets the bytes as they are in the file, without added carriage returns.
  if (output_) {
    Write(bytes);
    return;
  }
  // On the screen a host file's bare line feeds start a new line, not a staircase.
  constexpr std::size_t Chunk = 4096;
  // Output is gathered into pieces so that Ctrl-C is noticed between them in a long file. A piece
  // can reach 4097 bytes when a carriage return and its line feed are added together at the limit.
  std::string piece;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Looks back into bytes, not piece, so a carriage return that ended the previous piece still
    // counts. "a\nb\r\n" becomes "a\r\nb\r\n", and the pair already present is not doubled.
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) piece += '\r';
    piece += bytes[i];
    if (piece.size() >= Chunk) {
      WriteToScreen(piece);
      piece.clear();
      if (CheckBreak()) return;
    }
  }
  WriteToScreen(piece);
}

// ---------------------------------------------------------------------------------------------
// Environment and settings

void CommandInterpreter::CmdSet(std::string_view args) {
  const std::string_view text = Trim(SkipSeparators(args));
  if (text.empty()) {
    for (const auto& [name, value] : services_.Environment())
      WriteLine(name + "=" + value);
    return;
  }
  const std::size_t equals = text.find('=');
  // An "=" in first place leaves no name to set, so it is refused like a missing one.
  if (equals == std::string_view::npos || equals == 0) {
    WriteLine("Syntax error");
    return;
  }
  // Splits at the first "=", so SET X=A=B gives X the value "A=B". The name is put in upper case;
  // the value keeps its case and any blanks right after the "=".
  services_.SetEnv(Upper(text.substr(0, equals)), text.substr(equals + 1));
}

void CommandInterpreter::CmdPath(std::string_view args) {
  // "PATH ;" clears the path, so only blanks and an "=" may stand before it.
  std::string_view text = Trim(args);
  // Makes "PATH=C:\DOS" and "PATH C:\DOS" the same. A lone "=" leaves nothing behind it and shows
  // the path.
  if (!text.empty() && text.front() == '=') text = Trim(text.substr(1));
  if (text.empty()) {
    const std::optional<std::string> path = services_.GetEnv("PATH");
    WriteLine(path && !path->empty() ? "PATH=" + *path : std::string("No Path"));
    return;
  }
  // Clearing stores an empty string, which the display above treats like an unset variable and
  // reports as "No Path".
  services_.SetEnv("PATH", text == ";" ? std::string() : Upper(text));
}

void CommandInterpreter::CmdPrompt(std::string_view args) {
  // Unlike SET and PATH, PROMPT without an argument does not display anything; it stores an empty
  // value.
  services_.SetEnv("PROMPT", Trim(SkipSeparators(args)));
}

void CommandInterpreter::CmdVer(std::string_view) {
  WriteLine("");
  WriteLine("DOS Version 6.22");
}

void CommandInterpreter::CmdVol(std::string_view args) {
  const Arguments parsed = ParseArguments(args);
  int drive = services_.CurrentDrive();
  if (!parsed.values.empty()) {
    const std::optional<int> named = DriveOf(parsed.values[0]);
    if (!named) {
      WriteLine("Invalid drive specification");
      return;
    }
    drive = *named;
  }
  std::string full;
  // Resolving the root, "C:\" for drive 2, serves as a test that the drive can be used; the
  // resulting path is not needed. A drive that is not ready keeps its own error, and any other
  // failure is reported as an invalid drive.
  if (int error = services_.FullPath(std::string(1, static_cast<char>('A' + drive)) + ":\\", full);
      error != 0) {
    ReportDosError(error == DosError::DriveNotReady ? error : DosError::InvalidDrive, drive);
    return;
  }
  WriteLine("");
  WriteVolumeLine(drive);
}

std::string CommandInterpreter::DateText() {
  const ShellDateTime now = services_.Now();
  char text[32];
  // The remainder keeps the index inside the seven names. Unlike DIR's date field, the year has
  // four digits.
  std::snprintf(text, sizeof text, "%s %02d-%02d-%04d", WeekDays[now.weekday % 7], now.month,
                now.day, now.year);
  return text;
}

std::string CommandInterpreter::TimeText() {
  const ShellDateTime now = services_.Now();
  char text[32];
  // A 24-hour time with a blank for a leading zero in the hour, such as " 9:05:03.07"; CmdTime
  // formats its own 12-hour form.
  std::snprintf(text, sizeof text, "%2d:%02d:%02d.%02d", now.hour, now.minute, now.second,
                now.hundredths);
  return text;
}

void CommandInterpreter::CmdDate(std::string_view args) {
  if (!Trim(args).empty()) {
    WriteLine("Access denied");  // the host clock is not the machine's to set
    return;
  }
  WriteLine("Current date is " + DateText());
  // The question goes to the screen even when the date line is redirected. An empty answer keeps
  // the date; any other is refused just like a date on the command line.
  WriteToScreen("Enter new date (mm-dd-yy): ");
  if (!Trim(ReadInputLine()).empty()) WriteLine("Access denied");
}

void CommandInterpreter::CmdTime(std::string_view args) {
  if (!Trim(args).empty()) {
    WriteLine("Access denied");
    return;
  }
  // Read once, so all the fields belong to the same moment. Hour 0 shows as 12 with "a", and 15 as
  // 3 with "p".
  const ShellDateTime now = services_.Now();
  int hour12 = now.hour % 12;
  if (hour12 == 0) hour12 = 12;
  char text[48];
  std::snprintf(text, sizeof text, "Current time is %2d:%02d:%02d.%02d%c", hour12, now.minute,
                now.second, now.hundredths, now.hour < 12 ? 'a' : 'p');
  WriteLine(text);
  WriteToScreen("Enter new time: ");
  if (!Trim(ReadInputLine()).empty()) WriteLine("Access denied");
}

void CommandInterpreter::CmdCls(std::string_view) {
  const int page = video_.DrawPage();
  // A scroll by 0 lines blanks the whole window, as in the BIOS scroll call. It does not home the
  // cursor, so that is a step of its own, on the same page.
  video_.ScrollUp(page, 0, 0, 0, video_.Rows() - 1, VideoMemory::Columns - 1,
                  VideoMemory::BlankAttr);
  video_.SetCursor(page, 0, 0);
}

namespace {

// BREAK and VERIFY: show the switch, or set it ON or OFF.
template <typename Out>
void OnOffCommand(std::string_view args, const char* name, bool& flag, Out writeLine) {
  // The word is compared in upper case, so "on" works too. A word that is neither ON nor OFF
  // leaves the flag as it was. The line writer is passed in because this free function has no
  // access to the interpreter's WriteLine.
  const std::string word = Cp437UpperString(Trim(args));
  if (word.empty()) {
    writeLine(std::string(name) + (flag ? " is on" : " is off"));
  } else if (word == "ON") {
    flag = true;
  } else if (word == "OFF") {
    flag = false;
  } else {
    writeLine("Must specify ON or OFF");
  }
}

}  // namespace

void CommandInterpreter::CmdBreak(std::string_view args) {
  OnOffCommand(args, "BREAK", break_, [this](std::string_view t) { WriteLine(t); });
}

void CommandInterpreter::CmdVerify(std::string_view args) {
  OnOffCommand(args, "VERIFY", verify_, [this](std::string_view t) { WriteLine(t); });
}

void CommandInterpreter::CmdChcp(std::string_view args) {
  const std::string_view page = Trim(args);
  // 437 is the one page accepted; asking for it and giving no argument both print the same line.
  if (!page.empty() && page != "437") {
    WriteLine("Invalid code page");
    return;
  }
  WriteLine("Active code page: 437");
}

void CommandInterpreter::CmdCtty(std::string_view args) {
  const std::string_view device = Trim(args);
  if (device.empty()) {
    // CON, already the console, is accepted without a word.
    WriteLine("Required parameter missing");
  } else if (!IsDevice(device, "CON")) {
    WriteLine("Invalid device");
  }
}

void CommandInterpreter::CmdMode(std::string_view) {}

}  // namespace machine
