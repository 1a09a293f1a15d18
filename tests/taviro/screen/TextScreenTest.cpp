/*
 * Checks what the drawing code puts on the screen. A test sets fields of `program`, calls one
 * drawing function and reads characters and attributes back with Cells and Attr, whose rows and
 * columns count from one. Some of these functions also change the state they are given, such as
 * the time string, the weekday or the current directory, and the tests hold them to that as well.
 */
#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "taviro/screen/EditorWindow.h"
#include "taviro/screen/TextScreen.h"
#include "taviro/screen/TitleLine.h"

namespace taviro {
namespace {

struct TimeCase {
  int hourMode;
  std::string time;
  std::string shown;
};

// WithParamInterface adds the parameter without bringing in a second Test base. The class can
// therefore serve plain TEST_F cases too, but those must not call GetParam.
class FormatTimeTest : public ScreenTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(FormatTimeTest, ShowsTheTimeInTheHourMode) {
  program.settings.HourMode = GetParam().hourMode;
  // FormatTime may write to its argument, so it gets a copy; a time that is not empty must come
  // back unchanged.
  std::string time = GetParam().time;
  EXPECT_EQ(FormatTime(program, time), GetParam().shown);
  EXPECT_EQ(time, GetParam().time);
}

// Results are padded with blanks to at least 11 characters, and a longer one such as "11:59:59 pm
// " keeps its full length. In 12-hour mode hour 0 becomes 12 am, hour 12 stays 12 with pm, and a
// leading zero is dropped. Text after the time follows the am or pm.
INSTANTIATE_TEST_SUITE_P(Cases, FormatTimeTest,
                         ::testing::Values(TimeCase{12, "13:05:09", "1:05:09 pm "},
                                           TimeCase{12, "00:30", "12:30 am   "},
                                           TimeCase{12, "12:00", "12:00 pm   "},
                                           TimeCase{12, "23:59:59", "11:59:59 pm "},
                                           TimeCase{12, "07:15 Dentist", "7:15 am Dentist"},
                                           TimeCase{24, "13:05", "13:05      "},
                                           TimeCase{24, "13:05:09", "13:05:09   "}));

TEST_F(FormatTimeTest, AnEmptyTimeBecomesTheCurrentTime) {
  std::string time;
  program.settings.HourMode = 12;
  EXPECT_EQ(FormatTime(program, time), "9:00:00 am ");
  // The caller's string receives the time in 24-hour form with seconds, whatever form is returned
  // for display.
  EXPECT_EQ(time, "09:00:00");
}

TEST_F(ScreenTest, DayNameNamesTodayAndKeepsTheWeekday) {
  EXPECT_EQ(DayName(program), "Sat");  // the headless clock starts on Saturday 7 March 2026
  EXPECT_EQ(program.screen.TodayWeekday, 6);
}

TEST_F(ScreenTest, TitleLineShowsTheLabelInADriveRoot) {
  program.settings.CapitalizeFilenames = "y";
  program.session.CurrentDir = "C:\\";
  DrawTitleLine(program);
  // The name takes columns 1 to 6, the 0xFE character column 7, and the directory starts at column
  // 8.
  EXPECT_EQ(Cells(1, 1, 7), "TAVIRO\xFE");
  EXPECT_EQ(Cells(1, 8, 3), "C:\\");
  EXPECT_EQ(Cells(1, 13, 10), "{no label}");
  EXPECT_EQ(Cells(1, 41, 14), "Sat 03-07-2026");

  program.session.VolumeLabel = "WORK";
  DrawTitleLine(program);
  EXPECT_EQ(Cells(1, 13, 6), "{WORK}");
  EXPECT_EQ(Attr(1, 13), TextAttribute(7, 1));
}

TEST_F(ScreenTest, TitleLineInLowerCaseWithoutCapitalizedNames) {
  program.settings.CapitalizeFilenames = "n";
  program.session.CurrentDir = "C:\\WORK\\PROJECTS\\";
  program.editor.EditorLine = 12;
  program.editor.EditorColumn = 3;
  DrawTitleLine(program);
  EXPECT_EQ(Cells(1, 1, 7), "Taviro\xFE");
  // The directory is lowered in the session itself, not just on the screen.
  EXPECT_EQ(program.session.CurrentDir, "c:\\work\\projects\\");
  EXPECT_EQ(Cells(1, 8, 24), "c:\\work\\projects\\       ");  // blank up to column 31
  // Line and column are right-aligned in four cells each.
  EXPECT_EQ(Cells(1, 32, 8), "  12   3");
  // The path runs through the label's place here: c:\wo fills columns 8 to 12, so column 13 shows
  // the r of work.
  EXPECT_EQ(Cells(1, 13, 1), "r");  // no label outside a root
}

TEST_F(ScreenTest, ModeIndicatorShowsTreeAscOrTextAndTheMode) {
  DrawModeIndicator(program);
  EXPECT_EQ(Cells(2, 28, 12), "Text Command");
  EXPECT_EQ(Attr(2, 28), TextAttribute(15, 7));
  program.editor.AscMode = 1;
  program.settings.CommandMode = "n";
  DrawModeIndicator(program);
  // The kind takes five cells and the mode seven. The blanks after "Edit" are needed to wipe the
  // rest of "Command" from the draw before.
  EXPECT_EQ(Cells(2, 28, 12), "ASC  Edit   ");
  EXPECT_EQ(Attr(2, 28), TextAttribute(15, 2));
  // AscMode is still 1, so this also shows that the tree takes precedence.
  program.editor.TreeMode = 1;
  DrawModeIndicator(program);
  EXPECT_EQ(Cells(2, 28, 5), "Tree ");
}

class EditorWindowTest : public ScreenTest {
 protected:
  EditorWindowTest() {
    // Buffer lines count from one, so line n holds its own number as text.
    for (int n = 1; n <= 30; ++n)
      program.editor.EditorLines[n] = "line " + std::to_string(n);
    program.editor.EditorLineCount = 30;
  }
  int Upper() const { return TextAttribute(14, 1); }
  int Lower() const { return TextAttribute(7, 1); }
  int Marked() const { return TextAttribute(1, 7); }
};

TEST_F(EditorWindowTest, RegionColoursFollowTheBufferLineNotTheRow) {
  program.settings.SplitLine = 10;
  program.editor.EditorFirstLine = 5;
  RedrawEditorWindow(program, 1);
  EXPECT_EQ(Cells(4, 1, 7), "line 5 ");
  EXPECT_EQ(Attr(4 + 5, 1), Upper());  // line 10
  EXPECT_EQ(Attr(4 + 6, 1), Lower());  // line 11
  program.editor.TreeMode = 1;
  RedrawEditorWindow(program, 1);
  EXPECT_EQ(Attr(4, 1), Lower());
}

TEST_F(EditorWindowTest, ShowsLinesFromTheStartColumnAndBlanksBelowTheBuffer) {
  // The buffer holds 30 lines, but with a maximum of 6 the text ends in row 9 (4 + 6 - 1) and the
  // rows below must be blanked.
  program.settings.EditorMaxLines = 6;
  RedrawEditorWindow(program, 3);
  EXPECT_EQ(Cells(4, 1, 6), "ne 1  ");
  EXPECT_EQ(Cells(9, 1, 6), "ne 6  ");
  EXPECT_EQ(Cells(10, 1, 39), std::string(39, ' '));
  EXPECT_EQ(Cells(25, 1, 39), std::string(39, ' '));
}

TEST_F(EditorWindowTest, MarkedBlockIsDrawnTheSameEitherWayRound) {
  // Draws with the given mark and returns the attributes of rows 4 to 8, columns 1 to 10, so that
  // two whole pictures can be compared. A mark column counts the characters before it: a start of
  // 2 marks from character 3, and an end of 3 marks up to and including character 3.
  auto draw = [&](int startLine, int startCol, int endLine, int endCol) {
    program.editor.MarkStartLine = startLine;
    program.editor.MarkStartCol = startCol;
    program.editor.MarkEndLine = endLine;
    program.editor.MarkEndCol = endCol;
    RedrawEditorWindow(program, 1);
    std::vector<int> attributes;
    for (int row = 4; row <= 8; ++row)
      for (int col = 1; col <= 10; ++col)
        attributes.push_back(Attr(row, col));
    return attributes;
  };
  const auto forward = draw(2, 2, 4, 3);
  EXPECT_EQ(Attr(5, 2), Lower());   // line 2, before the start
  EXPECT_EQ(Attr(5, 3), Marked());  // line 2 from character 3
  EXPECT_EQ(Attr(6, 10), Marked());
  EXPECT_EQ(Attr(7, 3), Marked());  // line 4 up to character 3
  EXPECT_EQ(Attr(7, 4), Lower());
  EXPECT_EQ(draw(4, 3, 2, 2), forward);

  // On a single line both ends apply at once: columns 1 and 4 mark characters 2 to 4.
  const auto oneLine = draw(3, 1, 3, 4);
  EXPECT_EQ(Attr(6, 1), Lower());
  EXPECT_EQ(Attr(6, 2), Marked());
  EXPECT_EQ(Attr(6, 4), Marked());
  EXPECT_EQ(Attr(6, 5), Lower());
  EXPECT_EQ(draw(3, 4, 3, 1), oneLine);
}

TEST_F(EditorWindowTest, RedrawScreenStopsBeforeThePanelBehindAFullWidthEditor) {
  int panelRedraws = 0;
  program.hooks.RedrawFilePanel = [&] { ++panelRedraws; };
  program.editor.EditorWidth = 79;
  RedrawScreen(program);
  EXPECT_EQ(panelRedraws, 0);
  // On this screen the panel is redrawn even though the editor is still 79 wide.
  program.session.CurrentScreen = "r";
  RedrawScreen(program);
  EXPECT_EQ(panelRedraws, 1);
}

TEST_F(ScreenTest, BlankStripEndingInColumn80NeitherWrapsNorScrolls) {
  FillScreen();
  const std::string above = Cells(24, 1, 80);
  const std::string last = Cells(25, 1, 80);
  // The strip covers columns 71 to 80 of the last row, where ordinary printing would move past the
  // edge. The cursor must stay on column 80.
  BlankStrip(program, 25, 71, 10);
  EXPECT_EQ(Cells(25, 71, 10), std::string(10, ' '));
  EXPECT_EQ(Cells(25, 1, 70), last.substr(0, 70));
  EXPECT_EQ(Cells(24, 1, 80), above);  // nothing moved up
  EXPECT_EQ(services.CursorRow(), 25);
  EXPECT_EQ(services.CursorColumn(), 80);
}

}  // namespace
}  // namespace taviro
