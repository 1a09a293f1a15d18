/*
 * Writes to VideoMemory by teletype, cell writes, fills, scrolls and page copies, then reads the
 * result back as single cells or as page dumps that Line cuts into rows. Each page has its own
 * cursor. The mode sets how many rows are used, while the storage reaches to row 49 in the 25-row
 * mode too. The version number tells whether anything changed, so calls without effect must leave
 * it alone.
 */
#include "machine/video/VideoMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace machine {
namespace {

// Row `row` of a page dump (one line per row).
std::string Line(const std::string& dump, int row) {
  std::size_t start = 0;
  // Steps over one newline per row. The row must exist in the dump: a failed find gives npos, and
  // npos + 1 wraps to 0, back to the top.
  for (int i = 0; i < row; ++i)
    start = dump.find('\n', start) + 1;
  return dump.substr(start, dump.find('\n', start) - start);
}

void Type(VideoMemory& video, int page, const std::string& text,
          std::optional<std::uint8_t> attr = std::nullopt) {
  for (char c : text)
    video.Teletype(page, static_cast<std::uint8_t>(c), attr);
}

TEST(VideoMemoryTest, TeletypeHandlesControlCharacters) {
  VideoMemory video;
  // CR LF leads to row 1, where BS puts the cursor on D and E replaces it, giving "CE". After CR
  // the two BS stay at column 0, so F replaces C and the cursor ends at column 1.
  Type(video, 0, "AB\r\nCD\bE\r\b\bF");
  EXPECT_EQ(Line(video.PageText(0), 0), "AB");
  // BS stepped back onto D, and twice more at column 0 did not go past it.
  EXPECT_EQ(Line(video.PageText(0), 1), "FE");
  EXPECT_EQ(video.CursorRow(0), 1);
  EXPECT_EQ(video.CursorCol(0), 1);

  // Code 7 changes no cell and no cursor, so the version stays; the return value true sets it
  // apart from a printed character such as 'x'.
  auto version = video.Version();
  EXPECT_TRUE(video.Teletype(0, 7, std::nullopt));
  EXPECT_EQ(video.Version(), version);
  EXPECT_FALSE(video.Teletype(0, 'x', std::nullopt));
}

TEST(VideoMemoryTest, TeletypeKeepsOrSetsTheAttribute) {
  VideoMemory video;
  // Leaves two blanks in 1Eh without moving the cursor from column 0. The 'a' lands on the first
  // and keeps its colour; the 'b' brings its own.
  video.WriteCharAttr(0, 0, 0, ' ', 0x1E, 2);
  video.Teletype(0, 'a', std::nullopt);
  video.Teletype(0, 'b', 0x4F);
  EXPECT_EQ(video.Read(0, 0, 0), (Cell{'a', 0x1E}));
  EXPECT_EQ(video.Read(0, 0, 1), (Cell{'b', 0x4F}));
}

TEST(VideoMemoryTest, TeletypeWrapsAtOnceAfterColumn80) {
  VideoMemory video;
  Type(video, 0, std::string(80, 'x'));
  // The wrap comes with the 80th character and does not wait for an 81st, so the cursor is on row
  // 1 before "y" is typed.
  EXPECT_EQ(video.CursorRow(0), 1);
  EXPECT_EQ(video.CursorCol(0), 0);
  Type(video, 0, "y");
  EXPECT_EQ(Line(video.PageText(0), 0), std::string(80, 'x'));
  EXPECT_EQ(Line(video.PageText(0), 1), "y");
}

TEST(VideoMemoryTest, TeletypeScrollsAtTheLastRowOfTheMode) {
  for (int rows : {25, 43, 50}) {
    VideoMemory video;
    video.SetRows(rows);
    // Fills all rows but the last without scrolling: with 25 rows, "0" to "23" stand on rows 0 to
    // 23 and the cursor waits on row 24. The one scroll caused by the wrap then brings "1" to the
    // top.
    for (int i = 0; i < rows - 1; ++i)
      Type(video, 0, std::to_string(i) + "\r\n");
    // The last row, written whole in 1Eh: the wrap scrolls and the new row takes the colour of
    // the cell the cursor stands on.
    Type(video, 0, std::string(80, 'z'), 0x1E);
    std::string text = video.PageText(0);
    EXPECT_EQ(Line(text, 0), "1") << rows;
    EXPECT_EQ(Line(text, rows - 2), std::string(80, 'z')) << rows;
    EXPECT_EQ(Line(text, rows - 1), "") << rows;
    std::string filled;
    for (int i = 0; i < 80; ++i)
      filled += "1E";
    EXPECT_EQ(Line(video.PageAttributes(0), rows - 1), filled) << rows;
    EXPECT_EQ(video.CursorRow(0), rows - 1);
    EXPECT_EQ(video.CursorCol(0), 0);
  }
}

TEST(VideoMemoryTest, WriteCharAttrRunsOnAndStopsAtTheEndOfTheMode) {
  VideoMemory video;
  video.SetCursor(0, 3, 4);
  // Four cells from column 78: two end row 0 and two go on at the start of row 1.
  video.WriteCharAttr(0, 0, 78, 'a', 0x21, 4);
  EXPECT_EQ(Line(video.PageText(0), 0), std::string(78, ' ') + "aa");
  EXPECT_EQ(Line(video.PageText(0), 1), "aa");
  EXPECT_EQ(video.Read(0, 1, 1).attr, 0x21);
  // Row 24 is the last of this mode, so two of the ten characters fit and eight are dropped. Row
  // 25 stays blank although it has storage.
  video.WriteCharAttr(0, 24, 78, 'b', 0x31, 10);
  EXPECT_EQ(Line(video.PageText(0), 24), std::string(78, ' ') + "bb");
  EXPECT_EQ(video.Read(0, 25, 0), Cell{});
  // WriteChar takes no attribute; both cells keep the 21h of the earlier write, also across the
  // row end. Neither kind of write moves the cursor from (3, 4).
  video.WriteChar(0, 0, 79, 'c', 2);
  EXPECT_EQ(video.Read(0, 0, 79), (Cell{'c', 0x21}));
  EXPECT_EQ(video.Read(0, 1, 0), (Cell{'c', 0x21}));
  EXPECT_EQ(video.CursorRow(0), 3);
  EXPECT_EQ(video.CursorCol(0), 4);
}

// One scroll of a window whose four bounds are inclusive, rows and columns counted from 0.
struct ScrollCase {
  bool up;
  int lines, top, left, bottom, right;
  // The first characters of rows 0-4 after the scroll of a page whose row r starts
  // "r" followed by 79 x; '.' is a blank.
  const char* expected[5];
};

TEST(VideoMemoryTest, ScrollWindows) {
  // Nine lines in a window of three rows just blank it. With left and right both 1, only the
  // second character moves: rows 0-2 go from "00", "11", "22" to "01", "12", "2.". A bottom of 99
  // is cut to the last row, and a top below the bottom changes nothing.
  const ScrollCase cases[] = {
      {true, 1, 0, 0, 24, 79, {"1x", "2x", "3x", "4x", "5x"}},
      {false, 2, 0, 0, 24, 79, {"..", "..", "0x", "1x", "2x"}},
      {true, 0, 1, 0, 3, 79, {"0x", "..", "..", "..", "4x"}},
      {true, 9, 1, 0, 3, 79, {"0x", "..", "..", "..", "4x"}},
      {true, 1, 0, 1, 2, 1, {"01", "12", "2.", "33", "44"}},
      {false, 1, 0, 0, 99, 0, {".x", "0x", "1x", "2x", "3x"}},
      {true, 1, 3, 0, 1, 79, {"0x", "1x", "2x", "3x", "4x"}},
  };
  for (const auto& c : cases) {
    VideoMemory video;
    for (int r = 0; r < 25; ++r) {
      video.WriteCharAttr(0, r, 0, static_cast<std::uint8_t>('0' + r % 10), 0x07, 1);
      video.WriteCharAttr(0, r, 1, 'x', 0x07, 79);
    }
    // Column 1 carries the row number too, for the one-column window.
    if (c.left == 1)
      for (int r = 0; r < 25; ++r)
        video.WriteCharAttr(0, r, 1, static_cast<std::uint8_t>('0' + r % 10), 0x07, 1);
    if (c.up)
      video.ScrollUp(0, c.lines, c.top, c.left, c.bottom, c.right, 0x5A);
    else
      video.ScrollDown(0, c.lines, c.top, c.left, c.bottom, c.right, 0x5A);
    for (int r = 0; r < 5; ++r) {
      std::string got;
      for (int col = 0; col < 2; ++col) {
        Cell cell = video.Read(0, r, col);
        got += cell.ch == ' ' ? '.' : static_cast<char>(cell.ch);
        // Cells opened by the scroll must carry the attribute passed to it, not the 07h of the old
        // text.
        if (cell.ch == ' ') {
          EXPECT_EQ(cell.attr, 0x5A);
        }
      }
      EXPECT_EQ(got, c.expected[r]) << "up " << c.up << " lines " << c.lines << " row " << r;
    }
  }
}

TEST(VideoMemoryTest, ScrollWindowIsClippedToTheMode) {
  VideoMemory video;
  video.FillPage(0, Cell{'q', 0x07});  // all 50 rows, also those beyond the 25-row mode
  // The 'p' marks the last row of the mode. With the bottom cut from 49 to 24, row 23's 'q' moves
  // onto row 24 and the 'p' drops out; without the cut it would turn up on row 25.
  video.WriteCharAttr(0, 24, 0, 'p', 0x07, 1);
  video.ScrollDown(0, 1, 0, 0, 49, 79, 0x07);
  EXPECT_EQ(video.Read(0, 0, 0).ch, ' ');
  EXPECT_EQ(video.Read(0, 24, 0).ch, 'q');
  EXPECT_EQ(video.Read(0, 25, 0).ch, 'q');
}

TEST(VideoMemoryTest, CopyPageCopiesAllFiftyRowsAndTheCursor) {
  VideoMemory video;  // the 25-row mode: rows 25-49 are copied all the same
  video.FillPage(1, Cell{'#', 0x70});
  video.WriteCharAttr(1, 0, 0, 'o', 0x1F, 1);
  // Row 40 is accepted in the 25-row mode, since the cursor is limited by the 50 stored rows.
  video.SetCursor(1, 40, 12);
  video.CopyPage(1, 2);
  EXPECT_EQ(video.Read(2, 0, 0), (Cell{'o', 0x1F}));
  EXPECT_EQ(video.Read(2, 49, 79), (Cell{'#', 0x70}));
  EXPECT_EQ(video.CursorRow(2), 40);
  EXPECT_EQ(video.CursorCol(2), 12);
  EXPECT_EQ(video.Read(0, 0, 0), Cell{});
}

TEST(VideoMemoryTest, ModeSetClearsOnlyTheShownPage) {
  VideoMemory video;
  for (int page = 0; page < VideoMemory::PageCount; ++page) {
    video.FillPage(page, Cell{'*', 0x1E});
    video.SetCursor(page, 5, 6);
  }
  video.SetShownPage(1);
  // The mode set blanks the shown page down to row 49, past the 43 rows of the new mode, and sends
  // its cursor home. Pages 0 and 2 keep their cells.
  ASSERT_TRUE(video.SetRows(43));
  EXPECT_EQ(video.Rows(), 43);
  EXPECT_EQ(video.Read(1, 42, 79), Cell{});
  EXPECT_EQ(video.Read(1, 49, 79), Cell{});
  EXPECT_EQ(video.CursorRow(1), 0);
  EXPECT_EQ(video.CursorCol(1), 0);
  EXPECT_EQ(video.Read(0, 0, 0), (Cell{'*', 0x1E}));
  EXPECT_EQ(video.Read(2, 49, 79), (Cell{'*', 0x1E}));
  EXPECT_EQ(video.CursorRow(0), 5);
  // 24 is no supported row count: the call returns false and must leave both the mode and the
  // cells as they were.
  EXPECT_FALSE(video.SetRows(24));
  EXPECT_EQ(video.Rows(), 43);
  EXPECT_EQ(video.Read(0, 0, 0), (Cell{'*', 0x1E}));
}

TEST(VideoMemoryTest, OutOfRangeIsIgnored) {
  VideoMemory video;
  auto version = video.Version();
  video.WriteCharAttr(8, 0, 0, 'a', 0x07, 1);
  video.WriteCharAttr(-1, 0, 0, 'a', 0x07, 1);
  video.WriteCharAttr(0, 25, 0, 'a', 0x07, 1);
  video.WriteCharAttr(0, 0, 80, 'a', 0x07, 1);
  video.WriteCharAttr(0, 0, 0, 'a', 0x07, 0);
  video.ScrollUp(9, 1, 0, 0, 24, 79, 0x07);
  video.CopyPage(0, 8);
  video.Teletype(8, 'a', std::nullopt);
  video.SetShownPage(8);
  // One comparison covers the whole series: had one of these calls changed something, the version
  // would differ.
  EXPECT_EQ(video.Version(), version);
  EXPECT_EQ(video.Read(0, -1, 0), Cell{});
  EXPECT_EQ(video.Read(0, 0, 200), Cell{});
  // Unlike the calls above, SetCursor does not ignore bad values but moves them to the nearest
  // valid ones: 99 becomes 49 and -3 becomes 0.
  video.SetCursor(0, 99, -3);
  EXPECT_EQ(video.CursorRow(0), 49);
  EXPECT_EQ(video.CursorCol(0), 0);
  EXPECT_EQ(video.PageText(9), "");
}

TEST(VideoMemoryTest, CursorShapeAndVisibility) {
  VideoMemory video;
  EXPECT_TRUE(video.CursorVisible());
  // A start value of 20h hides the cursor. Making it visible takes the 20h out again, leaving 00h,
  // and keeps the end value 07h.
  video.SetCursorShape(0x20, 0x07);
  EXPECT_FALSE(video.CursorVisible());
  video.SetCursorVisible(true);
  EXPECT_EQ(video.CursorShape(), (std::pair<std::uint8_t, std::uint8_t>{0x00, 0x07}));
  EXPECT_TRUE(video.CursorVisible());
}

TEST(VideoMemoryTest, DumpsGiveUtf8RowsAndHexAttributes) {
  VideoMemory video;
  video.WriteCharAttr(0, 0, 0, 0xC9, 0x1F, 1);
  video.WriteCharAttr(0, 0, 1, 0x01, 0x8E, 1);
  // Code 00h counts as a blank and trailing blanks are cut, so row 0 holds just two characters,
  // each written as UTF-8. The attribute dump is not cut: 80 cells give 160 hex digits.
  video.WriteCharAttr(0, 0, 2, 0x00, 0x07, 1);
  std::string text = video.PageText(0);
  EXPECT_EQ(Line(text, 0), "\u2554\u263A");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
  EXPECT_EQ(Line(video.PageAttributes(0), 0).substr(0, 6), "1F8E07");
  EXPECT_EQ(Line(video.PageAttributes(0), 0).size(), 160u);
}

}  // namespace
}  // namespace machine
