/*
 * Saves one Program's state to TAVIRO.CMD and loads it into another, then compares the two or
 * looks at the lines in between. Some tests edit, shorten or leave out the file to see which
 * values fall back, which keep what they had before the load, and which error line appears on row
 * 4 of the screen. Values are found by their position in the file, so the order of the lines is
 * part of what is tested. ReadEditorMaxLines reads line one on its own, ahead of the full load.
 */
#include "taviro/config/Configuration.h"

#include <gtest/gtest.h>

#include <vector>

#include "../startup/TaviroFixture.h"
#include "taviro/errors/ReportError.h"
#include "taviro/security/PasswordHash.h"

namespace taviro {
namespace {

class ConfigurationTest : public TaviroTest {
 protected:
  ConfigurationTest() { Boot(); }

  // A program as start-up leaves it before the load: home, directory and drive known.
  std::unique_ptr<Program> Fresh() {
    // Each call gives a separate Program, so a value set in one can reach another only through the
    // saved file.
    auto program = std::make_unique<Program>(*gateway);
    InstallErrorReporter(*program);
    program->session.HomeDir = "C:\\TAVIRO\\";
    program->session.CurrentDir = "C:\\";
    program->session.CurrentRoot = program->session.BootRoot = "C:\\";
    return program;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    const std::string text = Get("prog/taviro.cmd");
    // Each line must end in CR LF, as WriteLines and the saver leave it. The start moves past the
    // pair, so a closing CR LF does not add an empty line.
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = text.find("\r\n", start);
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }
  void WriteLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
      text += line + "\r\n";
    Put("prog/taviro.cmd", text);
  }
};

TEST_F(ConfigurationTest, WhatIsSavedLoadsBackWhole) {
  auto saved = Fresh();
  saved->settings.EditorMaxLines = 400;
  std::string typed = "Secret";
  saved->settings.Password = HashPassword(typed);
  saved->settings.PasswordActive = -1;  // negated while a timed event runs
  saved->settings.ScreenBlankDelay = 2.25f;
  saved->settings.HighlightText = " .TXT";
  saved->settings.PrinterSettings[18] = "a,b";
  saved->executor.LastCommand = "ECHO \"quoted, with a comma\"";
  saved->session.CurrentScreen = "r";
  saved->items.ItemCount = 3;
  // Items count from 1 and slot 0 stays empty. The texts hold a leading space, commas, quotes and
  // a byte above 7Fh, which must all come back unchanged.
  saved->items.ItemList = {"", " COPY A.TXT B:\\", "C:\\DOCS\\A,\"B\".TXT",
                           "*DIR \xFA"
                           "12:00"};
  // More than 32 bits can hold (4,294,967,295 at most), so a narrower type on the way would show.
  saved->items.SelectedBytes = 5'000'000'000;
  saved->session.FileCursorByDepth[3] = 17;
  saved->editor.TreeMode = 1;
  saved->editor.EditorColumn = 12;
  saved->editor.EditorWidth = 79;
  saved->settings.ViewerColors = {3, 5};
  saved->security.KeyboardLocked = 1;
  SaveConfiguration(*saved);

  auto loaded = Fresh();
  ReadEditorMaxLines(*loaded);
  LoadConfiguration(*loaded);
  EXPECT_EQ(loaded->session.ErrorFlag, 0);
  EXPECT_EQ(loaded->settings.Password, saved->settings.Password);
  // Saved as "Secret" and checked as "secret": the match ignores case.
  std::string check = "secret";
  EXPECT_TRUE(PasswordMatches(loaded->settings.Password, check));
  // The sign is only a mark of the running program: -1 goes into the save and 1 comes out of the
  // load.
  EXPECT_EQ(loaded->settings.PasswordActive, 1);
  EXPECT_EQ(loaded->settings.ScreenBlankDelay, 2.25f);
  EXPECT_EQ(loaded->settings.HighlightText, " .TXT");
  EXPECT_EQ(loaded->settings.PrinterSettings[18], "a,b");
  EXPECT_EQ(loaded->executor.LastCommand, saved->executor.LastCommand);
  EXPECT_EQ(loaded->session.CurrentScreen, "r");
  ASSERT_EQ(loaded->items.ItemCount, 3);
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(loaded->items.ItemList[static_cast<std::size_t>(i)],
              saved->items.ItemList[static_cast<std::size_t>(i)]);
  // The test never sets this count; the 2 has to be worked out from the three items between save
  // and load.
  EXPECT_EQ(loaded->items.AssignedCount, 2);
  EXPECT_EQ(loaded->items.SelectedBytes, 5'000'000'000);
  EXPECT_EQ(loaded->session.FileCursorByDepth[3], 17);
  EXPECT_EQ(loaded->editor.TreeMode, 1);
  EXPECT_EQ(loaded->editor.EditorColumn, 12);
  EXPECT_EQ(loaded->editor.EditorWidth, 79);
  EXPECT_EQ(loaded->settings.ViewerColors, (ColourPair{3, 5}));
  EXPECT_EQ(loaded->security.KeyboardLocked, 1);
  EXPECT_EQ(loaded->settings.EditorMaxLines, 400);
}

TEST_F(ConfigurationTest, LinesFollowTheFileLayout) {
  auto saved = Fresh();
  saved->items.ItemCount = 1;
  saved->items.ItemList = {"", " DEL X"};
  saved->editor.EditorRow = 6;
  saved->settings.WarningColors = {4, 7};
  SaveConfiguration(*saved);
  const auto lines = Lines();
  // 67 fixed lines, one line per item, 30 file cursors and 17 closing lines, 115 in all with one
  // item. Each further item moves what follows down by one: with three items ShowComments would be
  // at index 100, not 98.
  ASSERT_EQ(lines.size(), 67u + 1 + 30 + 17);
  EXPECT_EQ(lines[0], "300");
  EXPECT_EQ(lines[1], std::string(NoPasswordForm));
  // The style of a value is fixed as well as its place: plain numbers without a leading zero
  // (".5"), quoted texts, items as they are, and some numbers with a space on both sides (" 4 ").
  EXPECT_EQ(lines[10], "15");      // ScreenBlankDelay
  EXPECT_EQ(lines[18], ".5");      // AlarmDuration
  EXPECT_EQ(lines[19], "\"on\"");  // NextAlarmDisplay
  EXPECT_EQ(lines[31], "\"C:\"");  // SavedDrive
  EXPECT_EQ(lines[47], "\"D\"");   // PrinterSettings(1)
  EXPECT_EQ(lines[67], " DEL X");
  EXPECT_EQ(lines[68], "1");     // FileCursorByDepth(1)
  EXPECT_EQ(lines[98], "y");     // ShowComments
  EXPECT_EQ(lines[102], " 4 ");  // WarningColors
  EXPECT_EQ(lines[103], " 7 ");
  EXPECT_EQ(lines[106], "");     // the reserved line
  EXPECT_EQ(lines[109], " 6 ");  // EditorRow
}

TEST_F(ConfigurationTest, FallbacksReplaceUnusableValues) {
  auto saved = Fresh();
  // Two equal colours are replaced for messages (3, 3 becomes 1, 7) but kept for the upper editor
  // (5, 5). The pair 0, 0 is replaced by 7, 1 in both places that use it here.
  saved->settings.MessageColors = {3, 3};
  saved->settings.MainColors = {0, 0};
  saved->settings.UpperEditorColors = {5, 5};
  saved->settings.LowerEditorColors = {0, 0};
  saved->settings.CommentLine = 0;
  saved->settings.TabStops = 0;
  saved->settings.CommandMode = "x";
  saved->security.KeyboardLocked = 7;
  saved->editor.EditorWidth = -5;
  saved->session.FileCursorByDepth[2] = -4;
  saved->session.FileCursorByDepth[3] = 0;
  SaveConfiguration(*saved);
  auto loaded = Fresh();
  LoadConfiguration(*loaded);
  EXPECT_EQ(loaded->settings.MessageColors, (ColourPair{1, 7}));
  EXPECT_EQ(loaded->settings.MainColors, (ColourPair{7, 1}));
  EXPECT_EQ(loaded->settings.UpperEditorColors, (ColourPair{5, 5}));
  EXPECT_EQ(loaded->settings.LowerEditorColors, (ColourPair{7, 1}));
  EXPECT_EQ(loaded->settings.CommentLine, 5);
  EXPECT_EQ(loaded->settings.TabStops, 8);
  EXPECT_EQ(loaded->settings.CommandMode, "y");
  // The 7 does not come back as stored but as -1.
  EXPECT_EQ(loaded->security.KeyboardLocked, -1);
  EXPECT_EQ(loaded->editor.EditorWidth, 39);
  // File cursors start at 1, so both -4 and 0 are raised to it.
  EXPECT_EQ(loaded->session.FileCursorByDepth[2], 1);
  EXPECT_EQ(loaded->session.FileCursorByDepth[3], 1);

  // A second unusable value with another result: CommentLine 0 became 5 above, while 2 becomes 6.
  saved->settings.CommentLine = 2;
  SaveConfiguration(*saved);
  auto again = Fresh();
  LoadConfiguration(*again);
  EXPECT_EQ(again->settings.CommentLine, 6);
}

TEST_F(ConfigurationTest, EditorLineCountIsTrimmedToTheLastLineInUse) {
  auto saved = Fresh();
  for (int n = 1; n <= 30; ++n)
    saved->editor.EditorLines[static_cast<std::size_t>(n)] = "line";
  // Lines holding only spaces count as unused, so the 40 set below shrinks to 30.
  for (int n = 31; n <= 40; ++n)
    saved->editor.EditorLines[static_cast<std::size_t>(n)] = "   ";
  saved->editor.EditorLineCount = 40;
  SaveConfiguration(*saved);
  // Saving trims the count in the saved program itself, not just in the file.
  EXPECT_EQ(saved->editor.EditorLineCount, 30);
  EXPECT_EQ(Lines()[37], "30");
  auto loaded = Fresh();
  LoadConfiguration(*loaded);
  EXPECT_EQ(loaded->editor.EditorLineCount, 31);  // one more after loading
}

TEST_F(ConfigurationTest, AMissingFileGivesTheDefaultsSilently) {
  // Nothing has been saved in this test, so there is no file to open; that must not count as an
  // error.
  auto loaded = Fresh();
  LoadConfiguration(*loaded);
  EXPECT_EQ(loaded->session.ErrorFlag, 0);
  EXPECT_EQ(loaded->settings.ScreenRows, 25);
  EXPECT_TRUE(IsNoPassword(loaded->settings.Password));
  EXPECT_EQ(loaded->session.CurrentScreen, "");
}

TEST_F(ConfigurationTest, ADamagedValueIsReportedAndKeepsItsPreviousValue) {
  auto saved = Fresh();
  saved->settings.TabStops = 4;
  SaveConfiguration(*saved);
  auto lines = Lines();
  lines[11] = "four";                 // TabStops
  lines[1] = "\"" + lines[1] + "\"";  // a password line written in quoted style
  WriteLines(lines);
  auto loaded = Fresh();
  // 3 differs from the 4 that was saved and from the fallback 8, so finding 3 afterwards proves
  // that the old value was kept.
  loaded->settings.TabStops = 3;
  LoadConfiguration(*loaded);
  EXPECT_EQ(loaded->settings.TabStops, 3);
  // The quotes around the password line must be taken off before it is compared.
  EXPECT_TRUE(IsNoPassword(loaded->settings.Password));
  EXPECT_EQ(Cells(4, 1, 11), "Error  13 !");
}

TEST_F(ConfigurationTest, NumbersReadAsBasicReadsThemAndOverflowKeepsTheOldValue) {
  struct Case {
    std::string stored;
    float blankDelay;  // ScreenBlankDelay after the load; 3 is the value before it
    int tabStops;      // TabStops, stored as the same text; 4 before
    std::string error;
  };
  // Both settings get the same text but have different ranges. D works as an exponent, so 1.5D1 is
  // 15. 1E39 is beyond a float (about 3.4E38), so both keep their old values. 40000 fits the float
  // but not a 16-bit integer (32767 at most), so only TabStops stays at 4.
  for (const Case& c : std::vector<Case>{{"1.5D1", 15, 15, ""},
                                         {"2d0", 2, 2, ""},
                                         {"1E39", 3, 4, "Error  6 !"},
                                         {"40000", 40000, 4, "Error  6 !"}}) {
    auto saved = Fresh();
    SaveConfiguration(*saved);
    auto lines = Lines();
    lines[10] = lines[11] = c.stored;
    WriteLines(lines);
    // Removes the error line of the round before; otherwise the rounds that expect ten blanks
    // could find old text.
    gateway->ClearScreen();
    auto loaded = Fresh();
    loaded->settings.ScreenBlankDelay = 3;
    loaded->settings.TabStops = 4;
    LoadConfiguration(*loaded);
    EXPECT_EQ(loaded->settings.ScreenBlankDelay, c.blankDelay) << c.stored;
    EXPECT_EQ(loaded->settings.TabStops, c.tabStops) << c.stored;
    EXPECT_EQ(Cells(4, 1, 10), c.error.empty() ? std::string(10, ' ') : c.error) << c.stored;
  }
}

TEST_F(ConfigurationTest, ATruncatedFileIsReportedAndLoadedWithFallbacks) {
  auto saved = Fresh();
  saved->settings.ScreenRows = 50;
  SaveConfiguration(*saved);
  auto lines = Lines();
  // ScreenRows lies within the 20 lines kept, so its 50 still loads. Reading on past the end
  // raises error 62, and the load goes on to its fallbacks instead of stopping.
  lines.resize(20);
  WriteLines(lines);
  auto loaded = Fresh();
  LoadConfiguration(*loaded);
  EXPECT_EQ(loaded->settings.ScreenRows, 50);
  EXPECT_EQ(loaded->settings.CommentLine, 6);
  EXPECT_EQ(Cells(4, 1, 11), "Error  62 !");
}

TEST_F(ConfigurationTest, ASavedDriveThatCannotBeSelectedIsReportedOnceAndPassedOver) {
  booted->Disk().ChangeDirectory("E:\\");
  auto saved = Fresh();
  saved->session.CurrentDir = "E:\\";
  saved->settings.TabStops = 5;
  SaveConfiguration(*saved);
  auto loaded = Fresh();
  LoadConfiguration(*loaded);
  // Fresh starts every program on C:, so E: can only come from the saved file.
  EXPECT_EQ(loaded->session.CurrentRoot, "E:\\");
  EXPECT_EQ(loaded->session.CurrentDir, "E:\\");

  saved->session.CurrentDir = "D:\\";  // mounted nowhere: not ready
  SaveConfiguration(*saved);
  // The second load has to start from C:, the drive it must return to when D: is not ready.
  booted->Disk().SelectDrive('C');
  auto again = Fresh();
  host.After(std::chrono::milliseconds(50));
  host.PushText("x");  // any key but Esc: retry on the drive the run started on
  LoadConfiguration(*again);
  EXPECT_EQ(again->session.DiskRetryCount, 1);
  EXPECT_EQ(again->session.CurrentRoot, "C:\\");
  EXPECT_EQ(again->session.CurrentDir, "C:\\");
  // Shows that the values of the file were still loaded although its drive could not be selected.
  EXPECT_EQ(again->settings.TabStops, 5);
  EXPECT_EQ(again->session.ErrorFlag, 0);
  // Drives count from 0 for A, so 2 is C.
  EXPECT_EQ(gateway->CurrentDisk(), 2);
}

TEST_F(ConfigurationTest, TheEarlyReadTakesLineOneAtLeast300) {
  for (const auto& [stored, expected] :
       std::vector<std::pair<std::string, int>>{{"1000", 1000}, {"120", 300}, {"x", 300}}) {
    WriteLines({stored});
    auto program = Fresh();
    // Zero cannot pass for a result, so the 300 must come from the call even when the line is no
    // number.
    program->settings.EditorMaxLines = 0;
    ReadEditorMaxLines(*program);
    EXPECT_EQ(program->settings.EditorMaxLines, expected) << stored;
    // Editor lines are counted from 1, so a limit of 300 needs 301 slots.
    EXPECT_GE(program->editor.EditorLines.size(), static_cast<std::size_t>(expected) + 1);
  }
}

}  // namespace
}  // namespace taviro
