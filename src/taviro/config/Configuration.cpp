#include "taviro/config/Configuration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "machine/Cp437.h"
#include "taviro/errors/ReportError.h"
#include "taviro/screen/NumberText.h"
#include "taviro/startup/Helpers.h"

namespace taviro {
namespace {

constexpr int EditorMinLines = 300;
constexpr int ListDefaultCapacity = 300;
constexpr int CursorDepths = 30;

// The printer settings' defaults, index 1 to 20.
constexpr const char* PrinterDefaults[21] = {"",   "D",    "12", "y", "y", "n", "n",
                                             "n",  "Pica", "n",  "n", "n", "n", "0",
                                             "80", "1",    "58", "1", "",  "",  ""};

// A number as the field reader takes it: an optional sign, digits with an optional point, an
// optional exponent. The empty field reads as 0.
bool IsNumberToken(std::string_view token) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9')
      ++i;
    return i - start;
  };
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  std::size_t count = digits();
  if (i < token.size() && token[i] == '.') {
    ++i;
    count += digits();
  }
  // The digits before and after the point are counted together, so one side may be empty but not
  // both: "." and "+" are refused.
  if (count == 0) return false;
  if (i < token.size() &&
      (token[i] == 'E' || token[i] == 'e' || token[i] == 'D' || token[i] == 'd')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == token.size();
}

// Reads TAVIRO.CMD a line at a time with the field reader. A value that cannot be read is
// reported and leaves its variable as it was; the end of the file is reported once, and every
// read after it leaves its variable as it was.
class Reader {
 public:
  // `rest_` is a view into the caller's text, so that string must stay alive and unchanged as long
  // as the Reader is used.
  Reader(Program& program, std::string_view content) : program_(program), rest_(content) {}

  // The next line whole, up to CR LF (a lone CR or LF ends a line too).
  bool Whole(std::string& line) {
    // Whole takes the line as it stands, with its blanks, commas and quotes. The item list needs
    // this, since a leading blank there marks a queued operation.
    std::string_view text;
    if (!Next(text)) return false;
    line.assign(text);
    return true;
  }

  // A string field: in double quotes, everything between the first and the last quote of the
  // line (so a string holding a quote comes back whole); otherwise up to a comma, with blanks
  // at both ends removed.
  void String(std::string& value) {
    std::string_view text;
    if (!Next(text)) return;
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '"') {
      text.remove_prefix(1);
      // The opening quote is already gone, so this finds the last quote of the line: "say "hi""
      // gives say "hi". With no closing quote the rest of the line is taken.
      const std::size_t close = text.rfind('"');
      if (close != std::string_view::npos) text = text.substr(0, close);
      value.assign(text);
      return;
    }
    value.assign(TrimBlanks(text.substr(0, text.find(','))));
  }

  void Integer(int& value) {
    double number = 0;
    if (!Number(number)) return;
    // Rounding comes before the range check, with halves going to the even number in the default
    // rounding mode: 2.5 gives 2 and 3.5 gives 4. So 32767.4 is still accepted as 32767, while
    // 32767.5 becomes 32768 and is refused.
    number = std::nearbyint(number);
    // The program's integers are 16-bit, as its tables' sizes and counts assume.
    if (number < -32768 || number > 32767) {
      program_.ReportError(ErrorCode::Overflow);
      return;
    }
    value = static_cast<int>(number);
  }

  void Long(std::int64_t& value) {
    double number = 0;
    if (!Number(number)) return;
    number = std::nearbyint(number);
    // The limit lies below the largest 64-bit integer, about 9.22e18, so the cast that follows
    // stays in range.
    if (std::fabs(number) > 9.0e18) {
      program_.ReportError(ErrorCode::Overflow);
      return;
    }
    value = static_cast<std::int64_t>(number);
  }

  void Single(float& value) {
    double number = 0;
    if (!Number(number)) return;
    // Beyond single precision the value would save as a text no reader takes back.
    if (std::fabs(number) > std::numeric_limits<float>::max()) {
      program_.ReportError(ErrorCode::Overflow);
      return;
    }
    value = static_cast<float>(number);
  }

  // A pair takes two lines, foreground first. Each half is read by itself, so if one cannot be
  // read, the other is still taken.
  void Pair(ColourPair& pair) {
    Integer(pair.foreground);
    Integer(pair.background);
  }

  // Uses up one line without looking at its contents, which keeps the lines after it in step.
  void Skip() {
    std::string_view ignored;
    Next(ignored);
  }

 private:
  // Every read goes through here, and each call uses up one line even if its contents are refused
  // later. One bad value therefore does not shift the values after it.
  bool Next(std::string_view& line) {
    if (TakeLine(rest_, line)) return true;
    if (!pastEnd_) program_.ReportError(ErrorCode::InputPastEnd);
    pastEnd_ = true;
    return false;
  }

  bool Number(double& value) {
    std::string_view text;
    if (!Next(text)) return false;
    // For a line of blanks only the search finds nothing, and `min` then removes the whole text
    // instead of running past its end. The token is empty and reads as 0.
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    // Stopping at a blank lets the plain style through: " 7 " gives "7".
    const std::string_view token = text.substr(0, text.find_first_of(", "));
    if (token.empty()) {
      value = 0;
      return true;
    }
    if (!IsNumberToken(token)) {
      program_.ReportError(ErrorCode::TypeMismatch);
      return false;
    }
    // BASIC's double-precision exponent D reads as E.
    std::string number(token);
    for (char& c : number)
      if (c == 'D' || c == 'd') c = 'E';
    value = std::strtod(number.c_str(), nullptr);
    return true;
  }

  Program& program_;
  std::string_view rest_;
  bool pastEnd_ = false;
};

// The quoted style.
std::string Quoted(int value) {
  return std::to_string(value);
}
std::string Quoted(float value) {
  return NumberText(value);
}
// Quotes inside the value are not doubled; Reader::String copes because it looks for the last
// quote of the line.
std::string Quoted(const std::string& value) {
  return "\"" + value + "\"";
}
// The plain style.
std::string Plain(std::int64_t value) {
  return (value >= 0 ? " " : "") + std::to_string(value) + " ";
}
std::string Plain(const std::string& value) {
  return value;
}

// Reads the whole file into the program. With `selectDrive`, line 32 makes the saved drive
// current; false when that failed (nothing after line 32 has been read then).
bool ReadAll(Program& program, std::string_view content, bool selectDrive) {
  Settings& s = program.settings;
  SessionState& session = program.session;
  EditorState& editor = program.editor;
  ItemState& items = program.items;
  Reader in(program, content);

  in.Skip();  // line 1, taken by the early read
  std::string passwordLine;
  if (in.Whole(passwordLine)) {
    // The stored form may stand in double quotes, which make the line two characters longer; they
    // are removed before the test. A line that is not in the stored form is reported and leaves
    // the present value in place.
    if (passwordLine.size() == StoredPasswordLength + 2 && passwordLine.front() == '"')
      passwordLine = passwordLine.substr(1, StoredPasswordLength);
    if (IsStoredPasswordForm(passwordLine))
      s.Password = passwordLine;
    else
      program.ReportError(ErrorCode::TypeMismatch);
  }
  in.Integer(s.PasswordActive);
  // Makes a stored -1 into 1, the value that means active; SaveConfiguration does the same before
  // writing.
  s.PasswordActive = std::abs(s.PasswordActive);
  in.Integer(s.PasswordForExecute);
  in.Integer(s.PasswordForAllCommands);
  in.Integer(s.PasswordForDangerous);
  in.Integer(s.PasswordForExit);
  in.Integer(s.ScreenRows);
  in.Pair(s.MainColors);
  in.Single(s.ScreenBlankDelay);
  in.Integer(s.TabStops);
  in.Integer(editor.EditorWidth);
  in.Integer(s.ListCapacity);
  in.String(editor.EditorFileName);
  in.String(program.executor.LastCommand);
  // Must be read before the item lines further down, because it says how many there are and so
  // where the cursor lines after them begin.
  in.Integer(items.ItemCount);
  in.Integer(s.HourMode);
  in.Single(s.AlarmDuration);
  in.String(s.NextAlarmDisplay);
  in.Integer(program.security.KeyboardLocked);
  in.String(s.CommandMode);
  in.Pair(s.BigClockColors);
  in.Integer(editor.EditorFirstLine);
  in.Integer(editor.EditorLine);
  in.String(session.CurrentScreen);
  in.String(s.UseMouse);
  in.Integer(s.LeftMargin);
  in.Integer(s.RightMargin);
  in.String(s.WordWrap);

  std::string savedDrive = session.SavedDrive;
  in.String(savedDrive);
  if (selectDrive) {
    session.SavedDrive = savedDrive;
    if (savedDrive.size() >= 2 && savedDrive.back() == ':') {
      // Cleared first, so that a code found after the calls below comes from them and not from an
      // earlier value of the file.
      session.ErrorFlag = 0;
      const unsigned char letter = machine::Cp437Upper(static_cast<unsigned char>(savedDrive[0]));
      if (!program.services.ChangeDrive(static_cast<char>(letter)) || session.ErrorFlag > 0)
        return false;
      // The root is built from the saved text: "c:" becomes "C:\". If the next call fails, this
      // change stays, and LoadConfiguration puts the old root back.
      session.CurrentRoot = machine::Cp437UpperString(savedDrive) + "\\";
      const std::string current = program.services.CurrentDirectory(0);
      if (session.ErrorFlag > 0) return false;
      session.CurrentDir = WithFinalBackslash(current);
    }
  }

  in.Pair(s.UpperEditorColors);
  in.Pair(s.LowerEditorColors);
  in.Integer(s.SplitLine);
  in.Integer(editor.EditorLineCount);
  in.Pair(s.MessageColors);
  in.String(s.PrinterConfigName);
  in.String(s.HighlightText);
  in.String(s.CapitalizeFilenames);
  in.Pair(s.HighlightColors);
  in.Pair(s.SelectedColors);
  for (int i = 1; i <= 20; ++i)
    in.String(s.PrinterSettings[static_cast<std::size_t>(i)]);

  if (items.ItemCount < 0) items.ItemCount = 0;
  // The table must have room for ItemCount entries before the loop takes references into it.
  // Growing it inside the loop could move the strings and leave such a reference dangling.
  SizeTables(program);
  // Counted afresh from the entries, because the file does not store it. Timed items, which begin
  // with "*", are left out: two paths and one timed item give 2. Starting from 0 keeps a repeated
  // reading from adding to an old count.
  items.AssignedCount = 0;
  for (int i = 1; i <= items.ItemCount; ++i) {
    std::string& entry = items.ItemList[static_cast<std::size_t>(i)];
    in.Whole(entry);
    if (entry.empty() || entry[0] != '*') ++items.AssignedCount;
  }
  // A code left by the lines up to here is dropped; one from the lines below stays in ErrorFlag.
  session.ErrorFlag = 0;
  for (int depth = 1; depth <= CursorDepths; ++depth)
    in.Integer(session.FileCursorByDepth[static_cast<std::size_t>(depth)]);

  in.String(s.ShowComments);
  in.Integer(s.CommentLine);
  // A stored 0 becomes 5 here, before ApplySettingFallbacks sees it; its own rule, which turns
  // values below 4 into 6, then meets only 1 to 3 and negative ones.
  if (s.CommentLine == 0) s.CommentLine = 5;
  in.Pair(s.CommentColors);
  in.Pair(s.WarningColors);
  in.String(s.SwitchWindowsWithLeftKey);
  in.String(s.LogAllCommands);
  if (s.LogAllCommands.empty()) s.LogAllCommands = "y";
  in.Skip();  // reserved
  in.Integer(editor.TreeMode);
  // A byte total soon outgrows the 16-bit range that Integer enforces, hence the wide read.
  in.Long(items.SelectedBytes);
  in.Integer(editor.EditorRow);
  in.Integer(editor.EditorColumn);
  in.Pair(s.ViewerColors);
  in.Integer(editor.TreeFirstLine);
  in.Integer(editor.TextFirstLine);
  return true;
}

// "equal -> f, b": a pair that would be invisible; "both 0 -> f, b": only the pair of zeros.
void IfEqual(ColourPair& pair, ColourPair fallback) {
  if (pair.foreground == pair.background) pair = fallback;
}
void IfBothZero(ColourPair& pair, ColourPair fallback) {
  if (pair.foreground == 0 && pair.background == 0) pair = fallback;
}
void IfZero(int& value, int fallback) {
  if (value == 0) value = fallback;
}
void IfZero(float& value, float fallback) {
  if (value == 0) value = fallback;
}
void IfEmpty(std::string& value, const char* fallback) {
  if (value.empty()) value = fallback;
}

}  // namespace

// Overwrites entries 1 to 20 whatever they hold; the unused entry 0 is left alone.
void SetPrinterDefaults(Program& program) {
  for (std::size_t i = 1; i <= 20; ++i)
    program.settings.PrinterSettings[i] = PrinterDefaults[i];
}

// Only ever grows the tables and keeps what they hold. One element more than the count is needed
// because index 0 is unused: 300 lines need 301 elements. Growing can move the strings, so
// references into either table must not be kept across a call.
void SizeTables(Program& program) {
  auto atLeast = [](auto& table, int count) {
    if (static_cast<int>(table.size()) < count + 1)
      table.resize(static_cast<std::size_t>(count) + 1);
  };
  atLeast(program.editor.EditorLines, program.settings.EditorMaxLines);
  // A saved list may be longer than the capacity setting, so the larger number counts: a capacity
  // of 300 with 412 items gives 413 elements.
  atLeast(program.items.ItemList, std::max(program.settings.ListCapacity, program.items.ItemCount));
}

void ReadEditorMaxLines(Program& program) {
  const std::string path = program.session.HomeDir + ConfigurationFileName;
  if (FileExists(program, path) != "y") return;
  std::string content;
  if (!program.services.ReadFile(path, content)) return;
  Reader in(program, content);
  in.Integer(program.settings.EditorMaxLines);
  if (program.settings.EditorMaxLines < EditorMinLines)
    program.settings.EditorMaxLines = EditorMinLines;
  SizeTables(program);
}

void ApplySettingFallbacks(Program& program) {
  Settings& s = program.settings;
  EditorState& editor = program.editor;
  if (s.EditorMaxLines < EditorMinLines) s.EditorMaxLines = EditorMinLines;
  IfZero(s.ScreenRows, 25);
  IfEqual(s.MainColors, {7, 1});
  IfZero(s.ScreenBlankDelay, 15);
  IfZero(s.TabStops, 8);
  // The window is half or full screen; any other width (0, or a damaged file's) is the half.
  if (editor.EditorWidth != 79) editor.EditorWidth = 39;
  IfZero(s.ListCapacity, ListDefaultCapacity);
  IfZero(s.HourMode, 12);
  IfZero(s.AlarmDuration, 0.5f);
  IfEmpty(s.NextAlarmDisplay, "on");
  // Only an exact 1 counts as locked; 0 or any other number becomes -1, the value for not locked.
  if (program.security.KeyboardLocked != 1) program.security.KeyboardLocked = -1;
  if (s.CommandMode != "y" && s.CommandMode != "n") s.CommandMode = "y";
  IfEqual(s.BigClockColors, {15, 6});
  IfZero(editor.EditorFirstLine, 1);
  IfEmpty(s.UseMouse, "y");
  IfZero(s.RightMargin, 79);
  IfEmpty(s.WordWrap, "n");
  // The two editor pairs are replaced only when both halves are 0, so an equal pair such as 4 on 4
  // is kept here, unlike the colours handled by IfEqual.
  IfBothZero(s.UpperEditorColors, {14, 1});
  IfBothZero(s.LowerEditorColors, {7, 1});
  IfEqual(s.MessageColors, {1, 7});
  IfEmpty(s.CapitalizeFilenames, "n");
  IfEqual(s.HighlightColors, {11, 1});
  IfEqual(s.SelectedColors, {15, 4});
  // A remembered cursor indexes the file list from 1: a negative one (a damaged file) is
  // taken as 0 is.
  for (std::size_t depth = 1; depth <= CursorDepths; ++depth)
    if (program.session.FileCursorByDepth[depth] < 1) program.session.FileCursorByDepth[depth] = 1;
  IfEmpty(s.ShowComments, "y");
  if (s.CommentLine < 4) s.CommentLine = 6;
  IfEqual(s.CommentColors, {7, 1});
  IfEqual(s.WarningColors, {4, 7});
  IfEmpty(s.SwitchWindowsWithLeftKey, "y");
  IfEmpty(s.LogAllCommands, "y");
  IfZero(editor.TreeFirstLine, 1);
  IfZero(editor.TextFirstLine, 1);
  // Comes after the fallbacks for the line and list limits, so the tables match the final values.
  SizeTables(program);
}

void LoadConfiguration(Program& program) {
  SessionState& session = program.session;
  const std::string path = session.HomeDir + ConfigurationFileName;
  std::string content;
  if (FileExists(program, path) == "y" && program.services.ReadFile(path, content)) {
    // If the file ends before the line with the count, 0 is left to build on instead of an older
    // number.
    program.editor.EditorLineCount = 0;
    // These are copies because ReadAll changes CurrentRoot and CurrentDir while it tries the saved
    // drive. They are what the run goes back to if that fails.
    const std::string drive = session.CurrentDir.substr(0, 1);
    const std::string root = session.CurrentRoot;
    const std::string dir = session.CurrentDir;
    if (!ReadAll(program, content, true)) {
      // The saved drive cannot be selected: go on where the run started and read the file
      // once more, passing over the drive.
      if (!drive.empty()) program.services.SelectDisk(drive[0] - 'A');
      session.CurrentRoot = root;
      session.CurrentDir = dir;
      session.ErrorFlag = 0;
      ReadAll(program, content, false);
    }
    // Leaves one line beyond the stored count: 12 becomes 13. The search in SaveConfiguration
    // drops it again if it is still blank.
    ++program.editor.EditorLineCount;
  }
  // In tree mode the same buffer holds the directory tree, so the text is not loaded. The test
  // needs TreeMode from the file and so has to follow the reading.
  if (program.editor.TreeMode != 1 && program.hooks.LoadEditorFile)
    program.hooks.LoadEditorFile(EditorTextName);
  if (program.hooks.LoadCommentDirectory) program.hooks.LoadCommentDirectory();
  // Runs without a file too, so values that no line has set are checked in the same way.
  ApplySettingFallbacks(program);
}

void SaveConfiguration(Program& program) {
  Settings& s = program.settings;
  SessionState& session = program.session;
  EditorState& editor = program.editor;
  ItemState& items = program.items;
  session.ErrorFlag = 0;
  s.PasswordActive = std::abs(s.PasswordActive);

  // Looks backwards for the last line with something other than blanks and makes it the count:
  // with 12 lines of which 11 and 12 are blank, 10 is stored. Positions beyond the table are
  // passed over, so the index stays valid. This must happen before the count is written below.
  for (int n = editor.EditorLineCount; n >= 1; --n) {
    if (n >= static_cast<int>(editor.EditorLines.size())) continue;
    const std::string& line = editor.EditorLines[static_cast<std::size_t>(n)];
    if (line.find_first_not_of(' ') != std::string::npos) {
      editor.EditorLineCount = n;
      break;
    }
  }

  std::string out;
  auto line = [&out](const std::string& text) {
    out += text;
    out += "\r\n";
  };
  // Foreground first, then background, each on its own line, as Reader::Pair expects them.
  auto pair = [&](const ColourPair& p) {
    line(Quoted(p.foreground));
    line(Quoted(p.background));
  };
  auto plainPair = [&](const ColourPair& p) {
    line(Plain(p.foreground));
    line(Plain(p.background));
  };
  line(Quoted(s.EditorMaxLines));
  // Written without quotes; ReadAll accepts the stored form with or without them.
  line(Plain(s.Password));
  line(Quoted(s.PasswordActive));
  line(Quoted(s.PasswordForExecute));
  line(Quoted(s.PasswordForAllCommands));
  line(Quoted(s.PasswordForDangerous));
  line(Quoted(s.PasswordForExit));
  line(Quoted(s.ScreenRows));
  pair(s.MainColors);
  line(Quoted(s.ScreenBlankDelay));
  line(Quoted(s.TabStops));
  line(Quoted(editor.EditorWidth));
  line(Quoted(s.ListCapacity));
  line(Quoted(editor.EditorFileName));
  line(Quoted(program.executor.LastCommand));
  line(Quoted(items.ItemCount));
  line(Quoted(s.HourMode));
  line(Quoted(s.AlarmDuration));
  line(Quoted(s.NextAlarmDisplay));
  line(Quoted(program.security.KeyboardLocked));
  line(Quoted(s.CommandMode));
  pair(s.BigClockColors);
  line(Quoted(editor.EditorFirstLine));
  line(Quoted(editor.EditorLine));
  line(Quoted(session.CurrentScreen));
  line(Quoted(s.UseMouse));
  line(Quoted(s.LeftMargin));
  line(Quoted(s.RightMargin));
  line(Quoted(s.WordWrap));
  // The drive comes from the present directory, not from SavedDrive: "C:\DOS\" gives "C:", the
  // form that ReadAll needs to select it on the next load.
  line(Quoted(session.CurrentDir.substr(0, 2)));
  pair(s.UpperEditorColors);
  pair(s.LowerEditorColors);
  line(Quoted(s.SplitLine));
  line(Quoted(editor.EditorLineCount));
  pair(s.MessageColors);
  line(Quoted(s.PrinterConfigName));
  line(Quoted(s.HighlightText));
  line(Quoted(s.CapitalizeFilenames));
  pair(s.HighlightColors);
  pair(s.SelectedColors);
  for (std::size_t i = 1; i <= 20; ++i)
    line(Quoted(s.PrinterSettings[i]));
  // Writes exactly ItemCount lines, with an empty one for an entry beyond the table. A line too
  // few would make the next load take cursor values for items and shift everything after them.
  for (int i = 1; i <= items.ItemCount; ++i)
    line(i < static_cast<int>(items.ItemList.size()) ? items.ItemList[static_cast<std::size_t>(i)]
                                                     : std::string());
  for (std::size_t depth = 1; depth <= CursorDepths; ++depth)
    line(Quoted(session.FileCursorByDepth[depth]));
  // From here on the plain style is used. Strings stand without quotes, so the reader would cut
  // them at a comma and trim their outer blanks.
  line(Plain(s.ShowComments));
  line(Plain(s.CommentLine));
  plainPair(s.CommentColors);
  plainPair(s.WarningColors);
  line(Plain(s.SwitchWindowsWithLeftKey));
  line(Plain(s.LogAllCommands));
  // Holds the place of the reserved line that ReadAll skips; without it TreeMode and the values
  // after it would be read one line off.
  line("");
  line(Plain(editor.TreeMode));
  line(Plain(items.SelectedBytes));
  line(Plain(editor.EditorRow));
  line(Plain(editor.EditorColumn));
  plainPair(s.ViewerColors);
  line(Plain(editor.TreeFirstLine));
  line(Plain(editor.TextFirstLine));

  // The text is complete before the store is written, so the file goes out in a single call.
  program.services.WriteStore(session.HomeDir + ConfigurationFileName, out);

  // The editor's text is not part of TAVIRO.CMD; the hook saves it under the name EditorStoreName
  // gives, after the line count above has been trimmed.
  if (program.hooks.SaveEditorFile) program.hooks.SaveEditorFile(EditorStoreName(program));
}

}  // namespace taviro
